/*
 * Holds a label's text and style, measures it with TextMeasure for layout, and draws it,
 * optionally over a one-colour shadow. The last measurement is kept together with the wrap width
 * it was made at. Setters that can change the size call changed(), which drops that measurement
 * and asks for layout and redraw, while purely visual setters only ask for a redraw.
 */
#include "platform/ui/Label.h"

#include <cmath>

namespace platform::ui {

Label::Label() {
    style_.font = Font::systemFontOfSize(17);
}

Label::Label(Rect frame) : View(frame) {
    style_.font = Font::systemFontOfSize(17);
}

void Label::changed() {
    // Resetting the stored width makes the next measuredAt call measure again.
    measuredWidth_ = -1;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::setText(const std::string& t) {
    if (t == text_) return;
    text_ = t;
    // Colour runs do not survive a text change and must be set again after setText.
    style_.colorRuns.clear();
    changed();
}

void Label::setLineSpacing(double points) {
    style_.lineSpacing = points;
    changed();
}

void Label::setColorRuns(std::vector<ColorRun> runs) {
    style_.colorRuns = std::move(runs);
    // Colours do not change the size, so layout is left alone.
    setNeedsDisplay();
}

void Label::setFont(const Font& f) {
    style_.font = f;
    changed();
}

void Label::setTextColor(Color c) {
    color_ = c;
    setNeedsDisplay();
}

void Label::setShadowColor(Color c) {
    shadowColor_ = c;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size s) {
    shadowOffset_ = s;
    setNeedsDisplay();
}

void Label::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
    style_.alignment = a;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
    style_.numberOfLines = n;
    changed();
}

void Label::setLineBreakMode(LineBreakMode m) {
    style_.lineBreak = m;
    changed();
}

void Label::setPreferredMaxLayoutWidth(double w) {
    preferredMaxWidth_ = w;
    changed();
}

Size Label::measuredAt(double wrap) const {
    // Only one width is remembered, so alternating between two widths measures every time.
    if (wrap != measuredWidth_) {
        measured_ = TextMeasure::measure(text_, style_, wrap);
        measuredWidth_ = wrap;
    }
    return measured_;
}

Size Label::intrinsicContentSize() const {
    // Without a preferred width, a multi-line label wraps at the width it has now.
    double wrap = 0;
    // A single-line label measures unwrapped (wrap 0); a two-line label with no preferred width in
    // a 120-point frame wraps at 120.
    if (style_.numberOfLines != 1) wrap = preferredMaxWidth_ > 0 ? preferredMaxWidth_ : frame().width();
    return measuredAt(wrap);
}

double Label::heightForWidth(double width) const {
    // Returns -1 for single-line labels and for those with a preferred width, whose size does not
    // follow the width offered.
    if (style_.numberOfLines == 1 || preferredMaxWidth_ > 0) return -1;
    return measuredAt(width).height;
}

Size Label::sizeThatFits(Size s) const {
    double wrap = style_.numberOfLines == 1 ? 0 : s.width;
    // Measures afresh and leaves the stored measurement untouched.
    return TextMeasure::measure(text_, style_, wrap);
}

void Label::draw(cairo_t* cr) {
    // The highlighted colour applies only while highlighted and only when that colour is not
    // clear.
    Color c = highlighted_ && !highlightedColor_.isClear() ? highlightedColor_ : color_;
    Rect b = bounds();
    if (!shadowColor_.isClear()) {
        // The shadow is one colour throughout.
        TextStyle shadowStyle = style_;
        shadowStyle.colorRuns.clear();
        // Drawn first and shifted by the shadow offset so the text paints over it; the shadow
        // keeps its own drawn state, separate from the text's.
        TextMeasure::draw(cr, text_, shadowStyle,
                          Rect(shadowOffset_.width, shadowOffset_.height, b.width(), b.height()),
                          shadowColor_, shadowDrawn_);
    }
    TextMeasure::draw(cr, text_, style_, Rect(0, 0, b.width(), b.height()), c, drawn_);
}

} // namespace platform::ui
