// A text view: font, colour, alignment, number of lines and truncation. Its intrinsic size is the
// measured text.
#pragma once
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Label : public View {
  public:
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    Font font() const { return style_.font; }
    void setFont(const Font& f);
    Color textColor() const { return color_; }
    void setTextColor(Color c);
    Color highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(Color c) { highlightedColor_ = c; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    // A copy of the text drawn under it, offset; a clear colour draws none.
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment a);
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return style_.lineBreak; }
    void setLineBreakMode(LineBreakMode m);
    // The width at which a multi-line label wraps when asked for its intrinsic size (0: none).
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double w);
    const TextStyle& textStyle() const { return style_; }
    // Extra points between lines, counted by the measured sizes.
    double lineSpacing() const { return style_.lineSpacing; }
    void setLineSpacing(double points);
    // Stretches of the text in their own colours; setText() drops them, as they belong to a text.
    const std::vector<ColorRun>& colorRuns() const { return style_.colorRuns; }
    void setColorRuns(std::vector<ColorRun> runs);

    Size intrinsicContentSize() const override;
    // A multi-line label without a preferred width wraps at the width it is given.
    double heightForWidth(double width) const override;
    Size sizeThatFits(Size s) const override;
    void draw(cairo_t* cr) override;

  protected:
    Label();
    explicit Label(Rect frame);
    friend class View;

  private:
    void changed();
    Size measuredAt(double wrap) const;
    std::string text_;
    TextStyle style_;
    Color color_ = Color::black();
    Color highlightedColor_ = Color::clear();
    bool highlighted_ = false;
    Color shadowColor_ = Color::clear();
    Size shadowOffset_{0, -1};
    double preferredMaxWidth_ = 0;
    // The last measurement and the wrapping width it was made for.
    mutable double measuredWidth_ = -1;
    mutable Size measured_;
    // The text as last drawn, and its shadow.
    TextLayout drawn_, shadowDrawn_;
};

} // namespace platform::ui
