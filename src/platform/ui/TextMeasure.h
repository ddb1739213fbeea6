// Text measurement and drawing with Pango, shared by every view that shows text (labels, buttons,
// text fields, table rows) so that intrinsic sizes and drawn text agree.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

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
    bool operator==(const TextStyle&) const = default;
};

// A text laid out for drawing, kept by the view that draws it so that an unchanged text is not
// shaped again on every frame: it is laid out anew only when its text, style or the size of its
// rectangle changes, or when it is drawn at another scale. A copy starts empty.
class TextLayout {
  public:
    TextLayout() = default;
    ~TextLayout();
    TextLayout(const TextLayout&) {}
    TextLayout& operator=(const TextLayout&);
    // Forgets the kept layout (the next drawing lays the text out again).
    void reset();
    bool isEmpty() const { return layout_ == nullptr; }
    // How many times the text was laid out for this holder.
    int layoutsMade() const { return made_; }

  private:
    friend class TextMeasure;
    PangoLayout* layout_ = nullptr;
    PangoContext* context_ = nullptr; // not owned: the shared context it was made in
    std::string text_;
    TextStyle style_;
    Size size_;
    int made_ = 0;
};

class TextMeasure {
  public:
    // The size the text takes when laid out no wider than `maxWidth` (<= 0: no limit), rounded
    // up to whole points. An empty text has zero size.
    static Size measure(const std::string& text, const TextStyle& style, double maxWidth = 0);
    static Size measure(const std::string& text, const Font& font, double maxWidth = 0, int lines = 1);
    // The text of each line as it wraps at `maxWidth` (one line when it does not wrap).
    static std::vector<std::string> lineTexts(const std::string& text, const TextStyle& style,
                                              double maxWidth);
    // The height of one line of the font.
    static double lineHeight(const Font& font);

    // Draws the text in `rect` (top-left origin), vertically centred, with the style's alignment,
    // lines and truncation.
    static void draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect rect, Color color);
    // The same, reusing the layout kept in `kept` while it still fits.
    static void draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect rect, Color color,
                     TextLayout& kept);
};

} // namespace platform::ui
