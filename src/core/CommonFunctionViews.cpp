/*
 * View and image builders for the main thread. Table footers, separator layers and navigation
 * buttons are assembled from the UI library. Image work either crops through Image or repaints
 * into a new blank image with cairo via redraw. redraw scales the context so callers paint in
 * points while the surface holds pixels at the source image's scale.
 */
#include "core/CommonFunction.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

using namespace platform::ui;

void CommonFunction::setExtraCellLineHidden(TableView& tableView) {
    auto footer = View::make<View>();
    footer->setBackgroundColor(Color::clear());
    tableView.setTableFooterView(footer);
}

std::shared_ptr<Layer> CommonFunction::layerBorder(Rect rect, Color color) {
    auto layer = Layer::create();
    layer->setFrame(rect);
    layer->setBackgroundColor(color);
    return layer;
}

std::shared_ptr<Button> CommonFunction::navButton(const std::string& title) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setTitle(title, ControlStateNormal);
    button->titleLabel().setFont(Font::systemFontOfSize(16));
    button->setTitleColor(Color::rgba(0.01, 0.48, 0.98, 1), ControlStateNormal);
    button->setTitleColor(Color::rgba(0.01, 0.48, 0.98, 0.2), ControlStateHighlighted);
    button->sizeToFit();
    return button;
}

std::shared_ptr<Image> CommonFunction::clipImage(const std::shared_ptr<Image>& image, Rect rect) {
    if (!image) return nullptr;
    return image->croppedToPixels(rect, 1);
}

Rect CommonFunction::compressForWidth(Size size, double targetWidth) {
    // A zero width also returns the zero rectangle, which avoids a division by zero. For example,
    // 200x100 scaled to width 100 gives (0,0,100,50).
    if (size.width == targetWidth || size.width == 0) return Rect();
    return Rect(0, 0, targetWidth, size.height * targetWidth / size.width);
}

std::shared_ptr<Image> CommonFunction::createImageFromColor(Color color, Size size) {
    return Image::withColor(color, size);
}

namespace {

// A new image of `size` points at the image's scale, drawn by `paint` in point coordinates.
std::shared_ptr<Image> redraw(Size size, double scale, const std::function<void(cairo_t*)>& paint) {
    // If a blank image cannot be made, the caller gets nothing and paint is never called.
    auto out = Image::blank(size, scale);
    if (!out) return nullptr;
    cairo_t* cr = cairo_create(out->surface());
    // Scaling before paint maps points to pixels. For example, at scale 2 a 100-point image is
    // drawn on 200 pixels.
    cairo_scale(cr, scale, scale);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(out->surface());
    return out;
}

} // namespace

std::shared_ptr<Image> CommonFunction::drawText(const std::string& text, const std::shared_ptr<Image>& image,
                                                Point point, const Font& font, Color color) {
    if (!image) return nullptr;
    const Size size = image->size();
    return redraw(size, image->scale(), [&](cairo_t* cr) {
        image->drawInRect(cr, Rect(0, 0, size.width, size.height));
        TextStyle style;
        style.font = font;
        style.numberOfLines = 0;
        style.lineBreak = LineBreakMode::WordWrap;
        // Text width is limited to the room right of point.x, and words wrap over as many lines as
        // needed. The measured height then sets the draw rectangle.
        const Size textSize = TextMeasure::measure(text, style, size.width - point.x);
        TextMeasure::draw(cr, text, style, Rect(point.x, point.y, textSize.width, textSize.height), color);
    });
}

std::shared_ptr<Image> CommonFunction::imageCompress(const std::shared_ptr<Image>& image, double maxSize) {
    if (!image) return nullptr;
    const Size size = image->size();
    const double shorter = std::min(size.width, size.height);
    const bool square = size.width == size.height;
    // For example, 300x200 with maxSize 100 has a shorter side of 200, so the factor is 0.5 and
    // the result is 150x100. A 100x100 image is kept, but a 100x150 image is redrawn at its own
    // size, since 100<100 is false.
    if (square ? shorter <= maxSize : shorter < maxSize) return image;
    const double factor = maxSize / shorter;
    // Target sides are rounded to whole points.
    const Size target{std::round(size.width * factor), std::round(size.height * factor)};
    return redraw(target, image->scale(),
                  [&](cairo_t* cr) { image->drawInRect(cr, Rect(0, 0, target.width, target.height)); });
}
