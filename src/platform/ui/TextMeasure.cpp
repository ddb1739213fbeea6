#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <map>
#include <pango/pangocairo.h>
#include <tuple>

namespace platform::ui {

namespace {

// One Pango context on a small image surface serves every measurement (main thread only).
PangoContext* measureContext() {
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(c, opts);
        cairo_font_options_destroy(opts);
        return c;
    }();
    return ctx;
}

// The contexts that lay text out for drawing, one for each way of drawing: the scale and turn of
// the drawing (its offset does not change a layout) and the kind of surface, whose font options
// join the measuring ones. Layouts made in them stay valid wherever they are drawn.
constexpr std::size_t kKeptContexts = 16;
constexpr std::size_t kKnownLineHeights = 64;

PangoContext* drawingContext(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    using Key = std::tuple<double, double, double, double, int>;
    static std::map<Key, PangoContext*> contexts;
    const Key key{m.xx, m.yx, m.xy, m.yy, int(cairo_surface_get_type(cairo_get_target(cr)))};
    if (auto it = contexts.find(key); it != contexts.end()) return it->second;
    PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_font_options(ctx, pango_cairo_context_get_font_options(measureContext()));
    pango_cairo_update_context(cr, ctx);
    PangoMatrix linear = PANGO_MATRIX_INIT;
    linear.xx = m.xx;
    linear.yx = m.yx;
    linear.xy = m.xy;
    linear.yy = m.yy;
    pango_context_set_matrix(ctx, &linear);
    // A handful of contexts for the life of the program (screen and snapshot scales); past that,
    // drawings make their own.
    if (contexts.size() >= kKeptContexts) {
        g_object_unref(ctx);
        return nullptr;
    }
    contexts.emplace(key, ctx);
    return ctx;
}

PangoEllipsizeMode ellipsizeFor(LineBreakMode m) {
    switch (m) {
    case LineBreakMode::TruncatingHead:
        return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncatingMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncatingTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

void configure(PangoLayout* layout, const std::string& text, const TextStyle& style, double width,
               double height) {
    PangoFontDescription* d = style.font.newPangoDescription();
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                             : PANGO_WRAP_WORD_CHAR);
    if (width > 0) pango_layout_set_width(layout, int(width * PANGO_SCALE));
    bool single = style.numberOfLines == 1;
    if (single) {
        // One line: never wrap; truncate at the width when asked to.
        pango_layout_set_ellipsize(layout, width > 0 ? ellipsizeFor(style.lineBreak) : PANGO_ELLIPSIZE_NONE);
        if (width > 0 && ellipsizeFor(style.lineBreak) == PANGO_ELLIPSIZE_NONE)
            pango_layout_set_width(layout, -1);
        pango_layout_set_height(layout, 0);
    } else if (style.numberOfLines > 1) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, -style.numberOfLines);
    } else if (height > 0 && ellipsizeFor(style.lineBreak) != PANGO_ELLIPSIZE_NONE) {
        pango_layout_set_ellipsize(layout, ellipsizeFor(style.lineBreak));
        pango_layout_set_height(layout, int(height * PANGO_SCALE));
    }
    PangoAlignment a = style.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                       : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, a);
    pango_layout_set_spacing(layout, int(std::max(0.0, style.lineSpacing) * PANGO_SCALE));
}

// The style's colour runs as Pango attributes over the text's bytes.
void applyColorRuns(PangoLayout* layout, const std::string& text, const std::vector<ColorRun>& runs) {
    if (runs.empty()) return;
    const glong characters = g_utf8_strlen(text.c_str(), glong(text.size()));
    auto byteAt = [&](std::size_t character) {
        const glong at = std::min<glong>(glong(character), characters);
        return guint(g_utf8_offset_to_pointer(text.c_str(), at) - text.c_str());
    };
    auto channel = [](double v) { return guint16(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); };
    PangoAttrList* list = pango_attr_list_new();
    for (const auto& run : runs) {
        if (run.length == 0 || glong(run.start) >= characters) continue;
        const guint from = byteAt(run.start);
        const guint to = byteAt(run.start + run.length);
        PangoAttribute* fg =
            pango_attr_foreground_new(channel(run.color.r), channel(run.color.g), channel(run.color.b));
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(channel(run.color.a));
        for (PangoAttribute* attr : {fg, alpha}) {
            attr->start_index = from;
            attr->end_index = to;
            pango_attr_list_insert(list, attr);
        }
    }
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
}

} // namespace

Size TextMeasure::measure(const std::string& text, const TextStyle& style, double maxWidth) {
    if (text.empty()) return {0, 0};
    PangoLayout* layout = pango_layout_new(measureContext());
    configure(layout, text, style, maxWidth, 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    double w = std::ceil(double(logical.width) / PANGO_SCALE);
    double h = std::ceil(double(logical.height) / PANGO_SCALE);
    if (maxWidth > 0) w = std::min(w, std::ceil(maxWidth));
    return {w, h};
}

Size TextMeasure::measure(const std::string& text, const Font& font, double maxWidth, int lines) {
    TextStyle style;
    style.font = font;
    style.numberOfLines = lines;
    style.lineBreak = lines == 1 ? LineBreakMode::TruncatingTail : LineBreakMode::WordWrap;
    return measure(text, style, maxWidth);
}

double TextMeasure::lineHeight(const Font& font) {
    // Rows ask for it on every layout pass: each font is measured once.
    static std::vector<std::pair<Font, double>> known;
    for (const auto& [f, height] : known)
        if (f == font) return height;
    const double height = measure("Ag", font).height;
    if (known.size() < kKnownLineHeights) known.emplace_back(font, height);
    return height;
}

namespace {

PangoLayout* newDrawingLayout(PangoContext* ctx, const std::string& text, const TextStyle& style, Rect rect) {
    PangoLayout* layout = pango_layout_new(ctx);
    configure(layout, text, style, rect.width(), rect.height());
    applyColorRuns(layout, text, style.colorRuns);
    return layout;
}

void showLayout(cairo_t* cr, PangoLayout* layout, const TextStyle& style, Rect rect, Color color) {
    cairo_save(cr);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double h = double(logical.height) / PANGO_SCALE;
    // The text block is centred on the rectangle, also when it is taller: a line whose font is
    // taller than the frame loses as much at its top as at its bottom. Only an unlimited number of
    // lines that overflows starts at the top, so that its first lines show.
    bool overflowingLines = style.numberOfLines == 0 && pango_layout_get_line_count(layout) > 1;
    double y = rect.y() + (rect.height() - h) / 2;
    if (overflowingLines) y = std::max(y, rect.y());
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_move_to(cr, rect.x(), y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

} // namespace

void TextMeasure::draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect rect, Color color) {
    TextLayout once;
    draw(cr, text, style, rect, color, once);
}

void TextMeasure::draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect rect, Color color,
                       TextLayout& kept) {
    if (text.empty() || rect.isEmpty()) return;
    PangoContext* ctx = drawingContext(cr);
    if (!ctx) {
        // More ways of drawing than are kept: a context for this drawing only.
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout),
                                             pango_cairo_context_get_font_options(measureContext()));
        pango_layout_context_changed(layout);
        configure(layout, text, style, rect.width(), rect.height());
        applyColorRuns(layout, text, style.colorRuns);
        showLayout(cr, layout, style, rect, color);
        g_object_unref(layout);
        return;
    }
    if (!kept.layout_ || kept.context_ != ctx || kept.size_ != rect.size || kept.text_ != text ||
        !(kept.style_ == style)) {
        kept.reset();
        kept.layout_ = newDrawingLayout(ctx, text, style, rect);
        ++kept.made_;
        kept.context_ = ctx;
        kept.text_ = text;
        kept.style_ = style;
        kept.size_ = rect.size;
    }
    showLayout(cr, kept.layout_, style, rect, color);
}

TextLayout::~TextLayout() {
    reset();
}

TextLayout& TextLayout::operator=(const TextLayout& other) {
    if (this != &other) reset();
    return *this;
}

void TextLayout::reset() {
    if (layout_) g_object_unref(layout_);
    layout_ = nullptr;
    context_ = nullptr;
    text_.clear();
}

} // namespace platform::ui
