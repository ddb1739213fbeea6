/*
 * Paints view and layer trees with cairo. drawView and drawLayer each translate to their node's
 * frame and describe the node as a Box. drawBox then paints its shadow and background, then the
 * clipped content, then its border. The content is the node's own drawing, its sublayers and, for
 * views, its subviews, drawn recursively. Below full alpha the whole node is drawn into a group
 * and faded as one. Bitmap wraps an ARGB32 image surface for snapshots and PNG files, and
 * install() hooks drawView into Image's view rendering.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace platform::render {

using ui::Color;
using ui::Layer;
using ui::Rect;
using ui::View;

Bitmap::Bitmap(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1))) {}

Bitmap::~Bitmap() {
    cairo_surface_destroy(surface_);
}

int Bitmap::width() const {
    return cairo_image_surface_get_width(surface_);
}
int Bitmap::height() const {
    return cairo_image_surface_get_height(surface_);
}

Color Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return Color::clear();
    // Pending drawing is flushed before the raw bytes are read.
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    // ARGB32 keeps alpha in the top byte, and colour is premultiplied, so each channel is divided
    // by alpha. For 0x80400000, alpha is 128/255 ≈ 0.502 and red is 64/255/0.502 ≈ 0.5.
    uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
    double a = ((px >> 24) & 0xff) / 255.0;
    if (a <= 0) return Color::clear();
    // The min keeps rounding from giving a channel above 1.
    auto chan = [&](int shift) { return std::min(1.0, ((px >> shift) & 0xff) / 255.0 / a); };
    return Color::rgba(chan(16), chan(8), chan(0), a);
}

bool Bitmap::writePng(const std::string& path, std::string* error) const {
    cairo_status_t st = cairo_surface_write_to_png(surface_, path.c_str());
    if (st == CAIRO_STATUS_SUCCESS) return true;
    if (error) *error = std::string("cannot write ") + path + ": " + cairo_status_to_string(st);
    return false;
}

namespace {

// What one node of the tree (a view with its layer, or a free layer) looks like.
struct Box {
    Rect size; // (0, 0, width, height)
    Color background;
    const Layer* layer;
    bool clips;
};

// A soft shadow: the shape repeated with growing outsets and falling strength.
void drawShadow(cairo_t* cr, const Box& b) {
    const Layer& l = *b.layer;
    // A shadow is drawn only under a filled shape; a clear background casts none.
    if (l.shadowOpacity() <= 0 || l.shadowColor().isClear() || b.background.isClear()) return;
    Color c = l.shadowColor();
    double radius = std::max(0.0, l.shadowRadius());
    // One ring per unit of radius, at least one. Radius 2.5 gives 3 rings with outsets 2.5, 1.67
    // and 0.83, plus the shape itself. Each of the 4 fills is painted at a quarter of the shadow's
    // strength.
    int steps = std::max(1, static_cast<int>(std::ceil(radius)));
    cairo_save(cr);
    cairo_translate(cr, l.shadowOffset().width, l.shadowOffset().height);
    // Widest first, so the narrower rings stack on top and darken toward the shape.
    for (int i = steps; i >= 1; --i) {
        double grow = radius * i / steps;
        Rect r(-grow, -grow, b.size.width() + 2 * grow, b.size.height() + 2 * grow);
        ui::roundedRectPath(cr, r, l.cornerRadius() + grow);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * l.shadowOpacity() / (steps + 1));
        cairo_fill(cr);
    }
    ui::roundedRectPath(cr, b.size, l.cornerRadius());
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * l.shadowOpacity() / (steps + 1));
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawBorder(cairo_t* cr, const Box& b) {
    const Layer& l = *b.layer;
    if (l.borderWidth() <= 0 || l.borderColor().isClear()) return;
    double w = l.borderWidth();
    // The border lies inside the bounds.
    Rect r(w / 2, w / 2, b.size.width() - w, b.size.height() - w);
    ui::roundedRectPath(cr, r, std::max(0.0, l.cornerRadius() - w / 2));
    cairo_set_line_width(cr, w);
    ui::setSourceColor(cr, l.borderColor());
    cairo_stroke(cr);
}

// Draws one node at the current origin; `content` draws what lies inside the clip.
template <class Content> void drawBox(cairo_t* cr, const Box& b, double alpha, Content&& content) {
    // Grouping makes overlapping children inside the node blend with each other at full strength
    // before the node's alpha applies once.
    bool group = alpha < 1;
    if (group) cairo_push_group(cr);
    drawShadow(cr, b);
    if (!b.background.isClear()) {
        ui::roundedRectPath(cr, b.size, b.layer->cornerRadius());
        ui::setSourceColor(cr, b.background);
        cairo_fill(cr);
    }
    // The clip is undone before the border is drawn, so the border is never clipped.
    cairo_save(cr);
    if (b.clips) {
        ui::roundedRectPath(cr, b.size, b.layer->cornerRadius());
        cairo_clip(cr);
    }
    content();
    cairo_restore(cr);
    drawBorder(cr, b);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
}

bool clipEmpty(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // Callers skip all drawing when the clip has no area.
    return x2 <= x1 || y2 <= y1;
}

void drawSublayers(cairo_t* cr, const Layer& layer) {
    // Copy: a drawer may change the tree while we walk it.
    auto subs = layer.sublayers();
    for (auto& s : subs)
        Renderer::drawLayer(cr, *s);
}

} // namespace

void Renderer::drawLayer(cairo_t* cr, Layer& layer) {
    // A hidden or fully transparent layer is skipped together with all its sublayers.
    if (layer.hidden() || layer.opacity() <= 0) return;
    Rect f = layer.frame();
    cairo_save(cr);
    cairo_translate(cr, f.x(), f.y());
    Box b{Rect(0, 0, f.width(), f.height()), layer.backgroundColor(), &layer, layer.masksToBounds()};
    drawBox(cr, b, layer.opacity(), [&] {
        cairo_save(cr);
        // Saving around the layer's own drawing keeps its state changes from reaching the
        // sublayers.
        layer.drawInContext(cr);
        cairo_restore(cr);
        drawSublayers(cr, layer);
    });
    cairo_restore(cr);
}

void Renderer::drawView(cairo_t* cr, View& view) {
    Layer& layer = view.layer();
    // What is on screen: an animation draws its values between their start and their end.
    double alpha = view.presentationAlpha();
    if (view.hidden() || layer.hidden() || alpha <= 0) return;
    Rect f = view.presentationFrame();
    Rect bounds = view.presentationBounds();
    cairo_save(cr);
    cairo_translate(cr, f.x(), f.y());
    Color shown = view.presentationBackgroundColor();
    // A clear presentation colour falls back to the layer's background.
    Color bg = shown.isClear() ? layer.backgroundColor() : shown;
    Box b{Rect(0, 0, f.width(), f.height()), bg, &layer, view.clipsToBounds() || layer.masksToBounds()};
    drawBox(cr, b, alpha, [&] {
        if (b.clips && clipEmpty(cr)) return;
        // Each drawing starts on an empty path: a point left over by the drawing before (text
        // leaves one) would join the first arc or line with a stray stroke.
        cairo_save(cr);
        cairo_new_path(cr);
        layer.drawInContext(cr);
        cairo_restore(cr);
        // The view's own drawing, its sublayers and its subviews are placed by the bounds origin;
        // the layer's drawing above is not. A bounds origin of (0, 30) moves them up 30.
        cairo_translate(cr, -bounds.x(), -bounds.y());
        cairo_save(cr);
        cairo_new_path(cr);
        view.draw(cr);
        cairo_restore(cr);
        drawSublayers(cr, layer);
        // A copy of the subviews, as for sublayers.
        auto subs = view.subviews();
        for (auto& s : subs)
            drawView(cr, *s);
    });
    cairo_restore(cr);
}

std::unique_ptr<Bitmap> Renderer::snapshot(View& view, double scale) {
    Rect f = view.frame();
    // Rounded up so a fractional edge is kept: a width of 100.5 at scale 2 gives 201 pixels.
    auto bmp = std::make_unique<Bitmap>(static_cast<int>(std::ceil(f.width() * scale)),
                                        static_cast<int>(std::ceil(f.height() * scale)));
    cairo_t* cr = cairo_create(bmp->surface());
    cairo_scale(cr, scale, scale);
    // drawView translates by the frame origin again, so this places the view at the bitmap's
    // top-left corner.
    cairo_translate(cr, -f.x(), -f.y());
    drawView(cr, view);
    cairo_destroy(cr);
    cairo_surface_flush(bmp->surface());
    return bmp;
}

void Renderer::install() {
    ui::Image::setViewRenderer([](cairo_t* cr, View& v) {
        // The picture of a view starts at its own top-left corner.
        cairo_translate(cr, -v.frame().x(), -v.frame().y());
        drawView(cr, v);
    });
}

namespace {
// Runs install() during this file's static initialisation, so linking the renderer is enough to
// set the view renderer.
[[maybe_unused]] const bool installed = (Renderer::install(), true);
} // namespace

bool Renderer::writePng(View& view, const std::string& path, double scale, std::string* error) {
    // snapshot always returns a bitmap, so the call has a target.
    return snapshot(view, scale)->writePng(path, error);
}

} // namespace platform::render
