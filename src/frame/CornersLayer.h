// A downward-pointing triangle as wide as the layer: filled from (0, 0) to (width / 2, height)
// to (width, 0). The colours are the owner's; the layer keeps only their values.
#pragma once
#include <memory>

#include "platform/ui/Layer.h"

class CornersLayer : public platform::ui::Layer {
  public:
    static std::shared_ptr<CornersLayer> create() {
        return std::shared_ptr<CornersLayer>(new CornersLayer());
    }

    platform::ui::Color storkeColor() const { return storkeColor_; }
    void setStorkeColor(platform::ui::Color c) { storkeColor_ = c; }
    platform::ui::Color fillColor() const { return fillColor_; }
    void setFillColor(platform::ui::Color c) { fillColor_ = c; }

    void drawInContext(cairo_t* cr) override;

  protected:
    CornersLayer() = default;

  private:
    platform::ui::Color storkeColor_ = platform::ui::Color::clear();
    platform::ui::Color fillColor_ = platform::ui::Color::clear();
};
