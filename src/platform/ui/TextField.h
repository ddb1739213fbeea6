// A one-line text field: text or a grey placeholder, keyboard focus as the window's first
// responder, a clear button, and a delegate that may refuse to start or end editing, refuse a change
// of characters, or handle the return key. Typed text arrives through TextInput.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/TextMeasure.h"

namespace platform::ui {

class TextField;

// A span of characters (Unicode code points, not bytes) of a text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// What the desktop shell sends to the first responder while it edits text.
class TextInput {
  public:
    virtual ~TextInput() = default;
    // Typed characters at the end of the text; "\n" is the return key.
    virtual void insertText(const std::string& text) = 0;
    // The backspace key: removes the last character.
    virtual void deleteBackward() = 0;
};

// Every question defaults to yes; the pattern is described in TableView.h.
class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, TextRange, const std::string&) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control, public TextInput {
  public:
    std::string className() const override { return "TextField"; }
    static constexpr double kClearButtonWidth = 28;

    // Not retained.
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }

    const std::string& text() const { return text_; }
    // Sets the text from code: no delegate question, no event.
    void setText(const std::string& t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    Font font() const { return font_; }
    void setFont(const Font& f);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c);
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    // What fills a rounded-rect field inside its border (white unless set).
    Color fieldColor() const { return fieldColor_; }
    void setFieldColor(Color c);
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on);
    // A view at the left of the text (an icon, or padding), shown by its mode.
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode m);

    bool isEditing() const { return editing_; }
    bool clearButtonShown() const;
    // Where the text goes, in the field's coordinates.
    Rect textRect() const;
    // Where the caret (while editing) and the placeholder are drawn. In an empty field the caret
    // stands just before the placeholder, never over its first character.
    Rect caretRect() const;
    Rect placeholderRect() const;
    Rect clearButtonRect() const;

    // The path of every edit by the user: asks the delegate, applies the change, sends
    // EditingChanged. Returns whether the change was made. Ranges are clamped to the text.
    bool replaceCharactersInRange(TextRange range, const std::string& replacement);
    // Clears the text when the delegate agrees, as the clear button does.
    bool clear();

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

    // Character count and byte offsets of UTF-8 text.
    static size_t characterCount(const std::string& s);
    static size_t byteOffset(const std::string& s, size_t characters);

  protected:
    TextField();
    explicit TextField(Rect frame);
    friend class View;

    // Called after every change of the text by the user (after EditingChanged).
    virtual void textDidChange() {}

  private:
    bool showsFor(TextFieldViewMode m) const;
    std::string displayedText() const;
    double horizontalPadding() const;

    TextFieldDelegate* delegate_ = nullptr;
    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFontOfSize(14);
    Color textColor_ = Color::black();
    Color placeholderColor_ = Color::rgb255(199, 199, 205);
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    Color fieldColor_ = Color::white();
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    bool secure_ = false;
    bool editing_ = false;
};

} // namespace platform::ui
