// A sheet of choices that rises from the bottom of a view: a title, an optional destructive
// button first, the other buttons, and a cancel button drawn last. Its panel slides up over a
// dimming backdrop and slides back down when it closes; a tap on the backdrop is the cancel button.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ActionSheet;

class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, long /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) {}
};

class ActionSheet : public View {
  public:
    // Indices: the destructive button (when given) is 0, the others follow, the cancel button is
    // last. The delegate is not retained.
    static std::shared_ptr<ActionSheet> create(const std::string& title, ActionSheetDelegate* delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::optional<std::string> destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "ActionSheet"; }
    static constexpr double kSlideDuration = 0.3;

    const std::string& title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionSheetDelegate* d) { delegate_ = d; }
    long numberOfButtons() const { return long(buttons_.size()); }
    long cancelButtonIndex() const { return cancelIndex_; }
    long destructiveButtonIndex() const { return destructiveIndex_; }
    // Any entry may be the destructive one (-1: none); set before showing.
    void setDestructiveButtonIndex(long index) { destructiveIndex_ = index; }
    // Appends an entry after every existing one (the cancel entry included) and returns its
    // index; the cancel entry is still drawn at the bottom.
    long addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(long i) const;
    std::shared_ptr<Button> buttonAtIndex(long i) const;

    void showInView(View& v);
    // False as soon as it starts to close, while its panel still slides away.
    bool isVisible() const { return superview() != nullptr && !closing_; }
    // Tells the delegate at once, as the panel starts down; the sheet leaves the view when down.
    void dismissWithClickedButtonIndex(long index, bool animated);
    void clickButtonAtIndex(long index);
    // The panel that holds the title and buttons.
    std::shared_ptr<View> panel() const { return panel_; }

    void layoutSubviews() override;
    // The backdrop keeps its touches from the screen below.
    void touchesBegan(const std::vector<Touch>&) override {}
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>&) override {}

  protected:
    ActionSheet() = default;
    friend class View;

  private:
    std::string title_;
    ActionSheetDelegate* delegate_ = nullptr;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    long destructiveIndex_ = -1;
    bool closing_ = false;
    bool panelDown_ = false; // laid out below the bottom edge
    unsigned shows_ = 0;     // a slide down ends the sheet only if it was not shown again meanwhile
    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

} // namespace platform::ui
