// A one-line label whose text stays centred on its frame even where the font's line is taller
// than the frame (the grid's titles and section headers are laid out tighter than the line).
#pragma once
#include "platform/ui/Label.h"

class LineLabel : public platform::ui::Label {
  public:
    std::string className() const override { return "Label"; }
    void draw(cairo_t* cr) override;

  protected:
    LineLabel() = default;
    explicit LineLabel(platform::ui::Rect frame) : Label(frame) {}
    friend class platform::ui::View;
};
