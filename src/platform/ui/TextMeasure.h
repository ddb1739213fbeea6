// Text measurement and drawing with Pango, shared by every view that shows text (labels, buttons,
// text fields, table rows) so that intrinsic sizes and drawn text agree.
#pragma once
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncatingHead, TruncatingTail, TruncatingMiddle };

struct TextStyle {
    Font font;
    int numberOfLines = 1; // 0: as many as needed
    LineBreakMode lineBreak = LineBreakMode::TruncatingTail;
    TextAlignment alignment = TextAlignment::Left;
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
