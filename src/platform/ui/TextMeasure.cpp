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

// Where Chinese text may wrap. Pango may break between any two ideographs; a word in quotation
// marks ("请在“本地”中查看") is kept whole, and a text of clauses breaks after a clause's
// punctuation rather than inside the clause, as long as that takes no more lines and every line
// still fits.
namespace breaks {

constexpr std::size_t kLongestQuotedWord = 12; // characters; a longer quotation may wrap inside

bool isOpeningQuote(gunichar c) {
    return c == 0x201C || c == 0x2018 || c == 0x300C || c == 0x300E || c == 0x300A || c == 0x3008;
}

gunichar closingQuoteOf(gunichar c) {
    switch (c) {
    case 0x201C:
        return 0x201D; // “ ”
    case 0x2018:
        return 0x2019; // ‘ ’
    case 0x300C:
        return 0x300D; // 「 」
    case 0x300E:
        return 0x300F; // 『 』
    case 0x300A:
        return 0x300B; // 《 》
    default:
        return 0x3009; // 〈 〉
    }
}

// Punctuation that ends a clause: a line may end after it.
bool endsClause(gunichar c) {
    switch (c) {
    case 0xFF0C:
    case 0x3002:
    case 0x3001:
    case 0xFF1B:
    case 0xFF1A:
    case 0xFF01:
    case 0xFF1F: // ，。、；：！？
    case 0xFF0E:
    case 0x2026:
    case 0xFF09:
    case 0x3011: // ．…）】
        return true;
    default:
        return false;
    }
}

struct Span {
    guint start, end; // bytes
};

void forbidInside(PangoAttrList* list, const std::vector<Span>& spans) {
    for (const auto& s : spans) {
        if (s.end <= s.start) continue;
        PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
        a->start_index = s.start;
        a->end_index = s.end;
        pango_attr_list_insert(list, a);
    }
}

// Opening mark to closing mark, both included, for short quotations on one line.
std::vector<Span> quotedWords(const std::string& text) {
    std::vector<Span> out;
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (!isOpeningQuote(c)) continue;
        const gunichar close = closingQuoteOf(c);
        std::size_t n = 0;
        for (const char* q = g_utf8_next_char(p); q < end && n <= kLongestQuotedWord;
             q = g_utf8_next_char(q), ++n) {
            const gunichar d = g_utf8_get_char(q);
            if (d == '\n') break;
            if (d == close) {
                out.push_back({guint(p - begin), guint(g_utf8_next_char(q) - begin)});
                p = q;
                break;
            }
        }
    }
    return out;
}

// The stretches between the places after clause punctuation; empty when the text has no such
// place before its end.
std::vector<Span> clauses(const std::string& text) {
    std::vector<Span> out;
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    guint start = 0;
    for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
        if (!endsClause(g_utf8_get_char(p))) continue;
        const guint after = guint(g_utf8_next_char(p) - begin);
        if (after >= text.size()) break;
        out.push_back({start, after});
        start = after;
    }
    if (out.empty()) return out;
    out.push_back({start, guint(text.size())});
    return out;
}

// Whether every line fits the width, nothing was cut short and there are at most `lines`.
bool fits(PangoLayout* layout, int lines, double width) {
    if (pango_layout_get_line_count(layout) > lines || pango_layout_is_ellipsized(layout)) return false;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        PangoRectangle logical;
        pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(l->data), nullptr, &logical);
        if (logical.width > int(width * PANGO_SCALE)) return false;
    }
    return true;
}

void apply(PangoLayout* layout, const std::string& text, const TextStyle& style, double width) {
    if (style.numberOfLines == 1 || style.lineBreak == LineBreakMode::CharWrap) return;
    const auto quoted = quotedWords(text);
    const auto parts = width > 0 ? clauses(text) : std::vector<Span>{};
    if (quoted.empty() && parts.empty()) return;
    PangoAttrList* list = pango_attr_list_new();
    forbidInside(list, quoted);
    pango_layout_set_attributes(layout, list);
    if (!parts.empty() && pango_layout_get_line_count(layout) > 1 && !pango_layout_is_ellipsized(layout)) {
        const int lines = pango_layout_get_line_count(layout);
        PangoAttrList* atClauses = pango_attr_list_copy(list);
        forbidInside(atClauses, parts);
        pango_layout_set_attributes(layout, atClauses);
        if (!fits(layout, lines, width)) pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(atClauses);
    }
    pango_attr_list_unref(list);
}

} // namespace breaks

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
    breaks::apply(layout, text, style, width);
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
    PangoAttrList* kept = pango_layout_get_attributes(layout);
    PangoAttrList* list = kept ? pango_attr_list_copy(kept) : pango_attr_list_new();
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

std::vector<std::string> TextMeasure::lineTexts(const std::string& text, const TextStyle& style,
                                                double maxWidth) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    PangoLayout* layout = pango_layout_new(measureContext());
    configure(layout, text, style, maxWidth, 0);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto* line = static_cast<PangoLayoutLine*>(l->data);
        out.push_back(text.substr(std::size_t(line->start_index), std::size_t(line->length)));
    }
    g_object_unref(layout);
    return out;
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
