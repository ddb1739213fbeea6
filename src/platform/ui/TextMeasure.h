// Text measurement and drawing with Pango, shared by every view that shows text (labels, buttons,
// text fields, table rows) so that intrinsic sizes and drawn text agree.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncatingHead, TruncatingTail, TruncatingMiddle };

// A stretch of the text, in characters (not bytes), drawn in its own colour.
struct ColorRun {
    std::size_t start = 0;
    std::size_t length = 0;
    Color color;
    bool operator==(const ColorRun&) const = default;
};

struct TextStyle {
    Font font;
    int numberOfLines = 1; // 0: as many as needed
    LineBreakMode lineBreak = LineBreakMode::TruncatingTail;
    TextAlignment alignment = TextAlignment::Left;
    double lineSpacing = 0;          // extra points between lines; measured sizes count it
    std::vector<ColorRun> colorRuns; // over the drawing colour; runs past the text's end are cut
};

class TextMeasure {
  public:
    // The size the text takes when laid out no wider than `maxWidth` (<= 0: no limit), rounded
    // up to whole points. An empty text has zero size.
    static Size measure(const std::string& text, const TextStyle& style, double maxWidth = 0);
    static Size measure(const std::string& text, const Font& font, double maxWidth = 0, int lines = 1);
    // The height of one line of the font.
    static double lineHeight(const Font& font);

    // Draws the text in `rect` (top-left origin), vertically centred, with the style's alignment,
    // lines and truncation.
    static void draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect rect, Color color);
};

} // namespace platform::ui
