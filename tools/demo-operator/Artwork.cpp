/*
 * Renders a demo poster as PNG bytes with cairo and pango. The background is a vertical gradient
 * whose hue comes from the seed, with three translucent circles over it, then a bold title and an
 * optional caption. drawPoster holds gDrawMutex for its whole run, so posters from different
 * threads are drawn one at a time.
 */
#include "demo-operator/Artwork.h"

#include <cairo.h>
#include <cmath>
#include <mutex>
#include <pango/pangocairo.h>

namespace demo {

namespace {

// Pango's font set-up is not meant to be shared between threads; the server draws from several.
std::mutex gDrawMutex;

// Standard HSV to RGB, with h in [0,360) and s, v in [0,1], choosing the 60-degree sector. For
// example, seed 135 gives hue 225: c = .396, x = .099 and m = .324, giving r .324, g .423, b .72.
void hsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    const double m = v - c;
    double rr = 0, gg = 0, bb = 0;
    if (h < 60)
        rr = c, gg = x;
    else if (h < 120)
        rr = x, gg = c;
    else if (h < 180)
        gg = c, bb = x;
    else if (h < 240)
        gg = x, bb = c;
    else if (h < 300)
        rr = x, bb = c;
    else
        rr = c, bb = x;
    r = rr + m, g = gg + m, b = bb + m;
}

// The layout is width - 24 pixels wide, starts at x 12 and centres the text, wrapping at words and
// then at characters. y is the top of the text block and size is in pixels.
void drawText(cairo_t* cr, const std::string& text, double size, int width, double y, bool bold) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, (width - 24) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 12, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Cairo's PNG stream callback appends each chunk to the std::string passed as closure and always
// reports success.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::string drawPoster(const std::string& title, const std::string& caption, unsigned seed, int width,
                       int height) {
    std::lock_guard lock(gDrawMutex);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);

    double r, g, b;
    // hue = seed*47 mod 360; the unsigned product wraps for very large seeds before the modulo.
    hsvToRgb((seed * 47) % 360, 0.55, 0.72, r, g, b);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(fill, 0, r, g, b);
    // The bottom stop is the same colour at 45% brightness, so the poster darkens downward.
    cairo_pattern_add_color_stop_rgb(fill, 1, r * 0.45, g * 0.45, b * 0.45);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);

    // A few soft circles so that posters do not look like flat swatches.
    for (int i = 0; i < 3; ++i) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.08 + 0.04 * i);
        // Circle centres are derived from the seed modulo 100, with y kept in the top 60%. The
        // radii are 18%, 26% and 34% of the width, with alpha .08, .12 and .16.
        const double cx = ((seed * (i + 3) * 37) % 100) / 100.0 * width;
        const double cy = ((seed * (i + 5) * 53) % 100) / 100.0 * height * 0.6;
        cairo_arc(cr, cx, cy, width * (0.18 + 0.08 * i), 0, 2 * M_PI);
        cairo_fill(cr);
    }

    cairo_set_source_rgb(cr, 1, 1, 1);
    // The title height is 1/11 of the poster height, placed at 42% down; the caption is half that
    // size, at 78%.
    drawText(cr, title, height / 11.0, width, height * 0.42, true);
    if (!caption.empty()) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        drawText(cr, caption, height / 22.0, width, height * 0.78, false);
    }

    // The context can go before the PNG is written, since the pixels live in the surface.
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    cairo_surface_destroy(surface);
    return png;
}

} // namespace demo
