// A modal alert over the key window: title, message, a cancel button and other buttons, a tag,
// and a delegate told which button was pressed.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class AlertView;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, long /*buttonIndex*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
};

class AlertView : public View {
  public:
    // The cancel button, when given, has index 0; the others follow in order. The delegate is
    // not retained.
    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                             AlertViewDelegate* delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "AlertView"; }

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* d) { delegate_ = d; }
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return long(buttons_.size()); }
    long cancelButtonIndex() const { return cancelIndex_; }
    std::string buttonTitleAtIndex(long i) const;

    // Shows the alert over the key window (or keeps it among the visible alerts without one).
    void show();
    bool isVisible() const { return visible_; }
    // Hides the alert; the delegate hears will- and did-dismiss but no click.
    void dismissWithClickedButtonIndex(long index, bool animated);
    // What a tap on a button does: the click, then the dismissal.
    void clickButtonAtIndex(long index);
    std::shared_ptr<Button> buttonAtIndex(long i) const;

    // Alerts on screen now, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    void layoutSubviews() override;

  protected:
    AlertView() = default;
    friend class View;

  private:
    void rebuild();
    std::string title_, message_;
    AlertViewDelegate* delegate_ = nullptr;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

} // namespace platform::ui
