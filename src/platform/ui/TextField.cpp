/*
 * Implements a single-line UTF-8 text field. Character counts and offsets are in code points,
 * found by skipping continuation bytes. The setters only store a value and mark the field for
 * redisplay or layout; textRect, placeholderRect and caretRect work out the geometry from bounds,
 * padding, the left view and the clear button. Every edit by the user goes through
 * replaceCharactersInRange, which clamps the range, asks the delegate, splices bytes and then
 * sends EditingChanged before calling textDidChange. Focus changes pass through the delegate's
 * should-begin and should-end questions, and editing_ drives the caret and the view modes.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"

namespace platform::ui {

namespace {

// Bytes of the form 10xxxxxx continue a code point and every other byte starts one. For example,
// "é" is 0xC3 0xA9, so it counts as one character.
bool isContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

size_t TextField::characterCount(const std::string& s) {
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return !isContinuationByte(static_cast<unsigned char>(c)); }));
}

// Returns the byte index where the character numbered `characters` (counting from 0) starts, or
// s.size() when there is no such character. For "aéb" and 2: 'a' is n=0, the lead byte of "é" is
// n=1, 0xA9 is skipped, and 'b' at byte 3 is n=2, so it returns 3.
size_t TextField::byteOffset(const std::string& s, size_t characters) {
    size_t i = 0;
    for (size_t n = 0; i < s.size(); ++i) {
        if (isContinuationByte(static_cast<unsigned char>(s[i]))) continue;
        if (n++ == characters) return i;
    }
    return s.size();
}

TextField::TextField() = default;

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setText(const std::string& t) {
    // An unchanged text returns early, so no redraw is requested.
    if (t == text_) return;
    text_ = t;
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& p) {
    placeholder_ = p;
    setNeedsDisplay();
}

void TextField::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

void TextField::setTextColor(Color c) {
    textColor_ = c;
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(Color c) {
    placeholderColor_ = c;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    // The border style sets the padding, which moves textRect and the left view, so layout is
    // needed as well as display.
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setFieldColor(Color c) {
    fieldColor_ = c;
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode m) {
    clearMode_ = m;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool on) {
    secure_ = on;
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> v) {
    // The old left view leaves the hierarchy before it is replaced, so only one left view is ever
    // a subview.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) {
        leftView_->setUserInteractionEnabled(false);
        addSubview(leftView_);
    }
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode m) {
    leftMode_ = m;
    setNeedsLayout();
}

bool TextField::showsFor(TextFieldViewMode m) const {
    switch (m) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return editing_;
    case TextFieldViewMode::UnlessEditing:
        return !editing_;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

bool TextField::clearButtonShown() const {
    return !text_.empty() && showsFor(clearMode_);
}

double TextField::horizontalPadding() const {
    return borderStyle_ == TextBorderStyle::None ? 0 : 7;
}

Rect TextField::clearButtonRect() const {
    Rect b = bounds();
    return {b.maxX() - kClearButtonWidth, b.minY(), kClearButtonWidth, b.height()};
}

// For a 200-point-wide RoundedRect field with the clear button shown: left is 7, right is 200 - 28
// = 172, and the width is 165. A shown left view moves the left edge to its own right edge
// instead.
Rect TextField::textRect() const {
    Rect b = bounds();
    double left = b.minX() + horizontalPadding();
    if (leftView_ && showsFor(leftMode_)) left = b.minX() + leftView_->frame().maxX();
    double right = clearButtonShown() ? clearButtonRect().minX() : b.maxX() - horizontalPadding();
    return {left, b.minY(), std::max(0.0, right - left), b.height()};
}

namespace {
constexpr double kCaretWidth = 2;
// Room kept for the caret before an empty field's placeholder: the caret and a point of air.
constexpr double kCaretRoom = kCaretWidth + 2;
} // namespace

// Only left-aligned placeholders shift. An empty left-aligned caret spans tr.minX+1 to +3, so a
// placeholder starting at +4 leaves a point of space.
Rect TextField::placeholderRect() const {
    const Rect tr = textRect();
    if (alignment_ != TextAlignment::Left) return tr;
    return {tr.x() + kCaretRoom, tr.y(), std::max(0.0, tr.width() - kCaretRoom), tr.height()};
}

Rect TextField::caretRect() const {
    const Rect tr = textRect();
    double x;
    // For a text rect from 0 to 100 with a 40-point placeholder: x = max(0, 50 - 20 - 4) = 26. The
    // caret covers 26 to 28, and the centred placeholder starts at 30.
    if (text_.empty() && alignment_ == TextAlignment::Center && !placeholder_.empty()) {
        // Before the centred placeholder.
        const double w = std::min(TextMeasure::measure(placeholder_, font_).width, tr.width());
        x = std::max(tr.minX(), tr.midX() - w / 2 - kCaretRoom);
    } else {
        // After the last character.
        const double w = text_.empty() ? 0 : TextMeasure::measure(displayedText(), font_).width;
        x = alignment_ == TextAlignment::Left    ? tr.minX() + w
            : alignment_ == TextAlignment::Right ? tr.maxX()
                                                 : tr.midX() + w / 2;
        // The caret is held to the text rect's right edge and then moved one point right.
        x = std::min(x, tr.maxX()) + 1;
    }
    const double lh = TextMeasure::lineHeight(font_);
    return {x, tr.midY() - lh / 2, kCaretWidth, lh};
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    // The left view keeps its own size. It is only hidden or shown by its mode, placed at the
    // padding, and centred vertically.
    if (!leftView_) return;
    leftView_->setHidden(!showsFor(leftMode_));
    Rect f = leftView_->frame();
    leftView_->setFrame({horizontalPadding(), (bounds().height() - f.height()) / 2, f.width(), f.height()});
}

Size TextField::intrinsicContentSize() const {
    // Bordered fields add 14 points to the line height, and the result is rounded up to a whole
    // point.
    double h = TextMeasure::lineHeight(font_) + (borderStyle_ == TextBorderStyle::None ? 0 : 14);
    return {-1, std::ceil(h)};
}

// Clamping happens before the delegate sees the range. With a 5-character text, {7,3} becomes
// {5,0} and {3,10} becomes {3,2}. Because location never exceeds count, count - location cannot
// wrap.
bool TextField::replaceCharactersInRange(TextRange range, const std::string& replacement) {
    size_t count = characterCount(text_);
    range.location = std::min(range.location, count);
    range.length = std::min(range.length, count - range.location);
    if (delegate_ && !delegate_->textFieldShouldChangeCharactersInRange(*this, range, replacement))
        return false;
    // Character positions are turned into byte offsets only after the delegate agrees, so a
    // refusal leaves text_ untouched.
    size_t from = byteOffset(text_, range.location);
    size_t to = byteOffset(text_, range.location + range.length);
    text_.replace(from, to - from, replacement);
    setNeedsLayout();
    setNeedsDisplay();
    // EditingChanged is sent first and textDidChange is called after it, the order promised in the
    // header.
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    textDidChange();
    return true;
}

bool TextField::clear() {
    // The delegate is asked even when the text is already empty. An empty field then returns true
    // without sending any event.
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return false;
    if (text_.empty()) return true;
    text_.clear();
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    textDidChange();
    return true;
}

void TextField::insertText(const std::string& text) {
    // A return key is passed to the delegate and never inserted. The delegate's answer is not
    // used.
    if (text == "\n" || text == "\r") {
        if (delegate_) delegate_->textFieldShouldReturn(*this);
        return;
    }
    if (text.empty()) return;
    replaceCharactersInRange({characterCount(text_), 0}, text);
}

void TextField::deleteBackward() {
    size_t count = characterCount(text_);
    if (count == 0) return;
    // Removes the last code point, so a base letter followed by a combining mark takes two presses
    // to remove.
    replaceCharactersInRange({count - 1, 1}, "");
}

bool TextField::becomeFirstResponder() {
    // A field that is already first responder reports success without asking the delegate again.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // editing_ becomes true only after the base class accepts focus. After that the delegate hears
    // about it, and then EditingDidBegin is sent.
    editing_ = true;
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    // A field that is not editing skips the delegate and just defers to the base class.
    if (!editing_) return Control::resignFirstResponder();
    if (delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
    Control::resignFirstResponder();
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    return true;
}

void TextField::touchesEnded(const std::vector<Touch>& touches) {
    // Read before the base call, which may change the tracking state.
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    if (!wasTracking || touches.empty() || !isEnabled()) return;
    Point p = touches.front().locationIn(this);
    if (!bounds().contains(p)) return;
    // A tap on the shown clear button clears the text without taking focus, and any other tap
    // inside the bounds starts editing.
    if (clearButtonShown() && clearButtonRect().contains(p)) {
        clear();
        return;
    }
    becomeFirstResponder();
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string dots;
    // One bullet per code point, so measuring and the caret follow the masked text.
    for (size_t i = characterCount(text_); i > 0; --i)
        dots += "\u2022";
    return dots;
}

void TextField::draw(cairo_t* cr) {
    Rect b = bounds();
    switch (borderStyle_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        // Line and Bezel look the same. The half-point offset puts the 1-point stroke on whole
        // pixels.
        cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
        setSourceColor(cr, Color::black());
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case TextBorderStyle::RoundedRect:
        roundedRectPath(cr, {b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1}, 5);
        setSourceColor(cr, fieldColor_);
        cairo_fill_preserve(cr);
        setSourceColor(cr, Color::rgb255(204, 204, 204));
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
        break;
    }
    Rect tr = textRect();
    TextStyle style;
    style.font = font_;
    style.alignment = alignment_;
    style.lineBreak = LineBreakMode::Clip;
    if (text_.empty()) {
        if (!placeholder_.empty())
            TextMeasure::draw(cr, placeholder_, style, placeholderRect(), placeholderColor_);
    } else {
        // Text in a disabled field is drawn in a light grey instead of textColor_.
        TextMeasure::draw(cr, displayedText(), style, tr, isEnabled() ? textColor_ : Color::white(0.6));
    }
    if (editing_) {
        const Rect caret = caretRect();
        setSourceColor(cr, Color::rgba(0, 0.478, 1));
        cairo_rectangle(cr, caret.x(), caret.y(), caret.width(), caret.height());
        cairo_fill(cr);
    }
    if (clearButtonShown()) {
        Rect c = clearButtonRect();
        double cx = c.midX(), cy = c.midY();
        // A grey circle of radius 7 is drawn with a white cross six points across.
        cairo_arc(cr, cx, cy, 7, 0, 2 * M_PI);
        setSourceColor(cr, Color::rgb255(178, 178, 178));
        cairo_fill(cr);
        setSourceColor(cr, Color::white());
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, cx - 3, cy - 3);
        cairo_line_to(cr, cx + 3, cy + 3);
        cairo_move_to(cr, cx + 3, cy - 3);
        cairo_line_to(cr, cx - 3, cy + 3);
        cairo_stroke(cr);
    }
}

} // namespace platform::ui
