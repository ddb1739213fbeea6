/*
 * Shows one image, or its highlighted alternative while highlighted, placed inside the view's
 * bounds by the content mode; intrinsic and fitting sizes come from the image in points. Setters
 * mark the view for redraw and ask for re-measuring only when the image's size changes. draw finds
 * the landing rectangle with imageRect and hands it to Image::drawInRect.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace platform::ui {

ImageView::ImageView() = default;

ImageView::ImageView(std::shared_ptr<Image> img) : image_(std::move(img)) {
    // The frame starts at the origin with the image's size in points.
    if (image_) setFrame(Rect(0, 0, image_->size().width, image_->size().height));
}

ImageView::ImageView(Rect frame) : View(frame) {}

void ImageView::setImage(std::shared_ptr<Image> img) {
    if (img == image_) return;
    Size before = image_ ? image_->size() : Size{-1, -1};
    image_ = std::move(img);
    Size after = image_ ? image_->size() : Size{-1, -1};
    // Layout is redone only when the size changes, with -1 by -1 standing for no image, so
    // swapping two same-size images only redraws.
    if (before != after) invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> img) {
    highlightedImage_ = std::move(img);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

Size ImageView::intrinsicContentSize() const {
    return image_ ? image_->size() : Size{-1, -1};
}

Size ImageView::sizeThatFits(Size s) const {
    // With an image, its size wins whatever size is offered; without one, the offer comes back
    // unchanged.
    return image_ ? image_->size() : s;
}

Rect ImageView::imageRect(ContentMode mode, Size img, Rect b) {
    double w = img.width, h = img.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A zero-sized image cannot be scaled, so it fills the bounds.
        if (w <= 0 || h <= 0) return b;
        double sx = b.width() / w, sy = b.height() / h;
        // For example, a 100 by 50 image in 200 by 200 bounds: fit scales by 2 to 200 by 100 at y
        // 50, and fill scales by 4 to 400 by 200 at x -100.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        w *= s;
        h *= s;
        return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
    }
    case ContentMode::Center:
        // The remaining modes keep the image's size and only position it, so it may overhang the
        // bounds.
        return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
    case ContentMode::Top:
        return Rect(b.x() + (b.width() - w) / 2, b.y(), w, h);
    case ContentMode::Bottom:
        return Rect(b.x() + (b.width() - w) / 2, b.maxY() - h, w, h);
    case ContentMode::Left:
        return Rect(b.x(), b.y() + (b.height() - h) / 2, w, h);
    case ContentMode::Right:
        return Rect(b.maxX() - w, b.y() + (b.height() - h) / 2, w, h);
    }
    return b;
}

void ImageView::draw(cairo_t* cr) {
    auto img = displayedImage();
    if (!img) return;
    // Only the bounds' size is used, and the image is placed from (0, 0).
    Rect b(0, 0, bounds().width(), bounds().height());
    // Like any view, an image view spills over its bounds unless it clips to them.
    img->drawInRect(cr, imageRect(contentMode(), img->size(), b));
}

} // namespace platform::ui
