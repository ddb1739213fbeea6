// A view that shows an image by its content mode; its intrinsic size is the image's size.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ImageView : public View {
  public:
    std::string className() const override { return "ImageView"; }

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> img);
    std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> img);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    // The image shown now (the highlighted one when highlighted and set).
    std::shared_ptr<Image> displayedImage() const;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size s) const override;
    void draw(cairo_t* cr) override;

    // Where an image of `imageSize` lands in `bounds` under `mode`.
    static Rect imageRect(ContentMode mode, Size imageSize, Rect bounds);

  protected:
    ImageView();
    explicit ImageView(std::shared_ptr<Image> img);
    explicit ImageView(Rect frame);
    friend class View;

  private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
};

} // namespace platform::ui
