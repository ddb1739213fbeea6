// A search field in a grey bar with an optional cancel button. Typing, the return key (the
// keyboard's search button) and the cancel button reach the SearchBarDelegate. Put in a navigation
// bar (a screen's title view) it has no grey bar of its own: the navigation bar shows through and
// only the rounded field is grey.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform::ui {

class SearchBar;

// Questions default to yes; the pattern is described in TableView.h.
class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar&, TextRange, const std::string&) { return true; }
    virtual void searchBarTextDidChange(SearchBar&, const std::string&) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View, private TextFieldDelegate {
  public:
    std::string className() const override { return "SearchBar"; }
    static constexpr double kHeight = 44;
    static const char* const kCancelTitle; // "取消"

    // Not retained.
    SearchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchBarDelegate* d) { delegate_ = d; }

    const std::string& text() const { return field_->text(); }
    // Sets the text from code: no delegate call.
    void setText(const std::string& t) { field_->setText(t); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on) { setShowsCancelButton(on, false); }
    void setShowsCancelButton(bool on, bool animated);
    // The grey bar behind the field where the search bar stands on its own.
    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color c);
    bool isInNavigationBar() const;

    std::shared_ptr<TextField> searchField() const { return field_; }
    // The cancel button is a subview even while hidden, so that its title can be restyled.
    std::shared_ptr<Button> cancelButton() const { return cancel_; }

    // Keyboard focus is the search field's.
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isEditing(); }

    Size intrinsicContentSize() const override { return {-1, kHeight}; }
    Size sizeThatFits(Size s) const override { return {s.width, kHeight}; }
    void layoutSubviews() override;
    void didMoveToSuperview() override;

  protected:
    SearchBar();
    explicit SearchBar(Rect frame);
    friend class View;
    void didCreate() override;

  private:
    bool textFieldShouldBeginEditing(TextField&) override;
    void textFieldDidBeginEditing(TextField&) override;
    bool textFieldShouldEndEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange, const std::string&) override;
    bool textFieldShouldReturn(TextField&) override;
    // The look of a bar on its own, or of a field in a navigation bar.
    void applyLook();

    SearchBarDelegate* delegate_ = nullptr;
    Color barTint_ = Color::rgb255(201, 201, 206);
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    bool showsCancel_ = false;
};

} // namespace platform::ui
