/*
 * Builds and shows a modal alert. create stores the title, the message and the button titles (the
 * cancel title first when given) and sets a dimmed backdrop. show marks the alert visible, builds
 * its box of labels and buttons, keeps it in a process-wide list and adds it over the key window.
 * A button tap goes through clickButtonAtIndex, which tells the delegate of the click and then
 * dismisses; dismissal sends will-dismiss, removes the view and its list entry, then sends
 * did-dismiss.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;

// The list holds each shown alert strongly, so a visible alert stays alive with no other owner,
// even when no key window takes it as a subview.
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static std::vector<std::shared_ptr<AlertView>> list;
    return list;
}
} // namespace

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             AlertViewDelegate* delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    auto a = View::make<AlertView>();
    a->title_ = title;
    a->message_ = message;
    a->delegate_ = delegate;
    // Without a cancel title, cancelIndex_ stays -1, so no button gets the bold font.
    if (cancelButtonTitle) {
        a->buttons_.push_back(*cancelButtonTitle);
        a->cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles)
        a->buttons_.push_back(t);
    a->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
    return a;
}

long AlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    // Before show, the buttons are built later by show's rebuild; while shown, the whole box is
    // rebuilt so the new button appears.
    if (visible_) rebuild();
    // The new button's index: with a cancel and two other titles, this call returns 3.
    return long(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long i) const {
    return i >= 0 && i < long(buttons_.size()) ? buttons_[size_t(i)] : std::string();
}

std::shared_ptr<Button> AlertView::buttonAtIndex(long i) const {
    return i >= 0 && i < long(buttonViews_.size()) ? buttonViews_[size_t(i)] : nullptr;
}

void AlertView::rebuild() {
    // Drops the previous box so repeated rebuilds do not stack boxes; its old buttons go with
    // buttonViews_.clear() below.
    if (box_) box_->removeFromSuperview();
    box_ = View::make<View>();
    box_->setBackgroundColor(Color::white(0.97, 1));
    box_->layer().setCornerRadius(7);
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = View::make<Label>();
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    box_->addSubview(titleLabel_);
    messageLabel_ = View::make<Label>();
    messageLabel_->setFont(Font::systemFontOfSize(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    box_->addSubview(messageLabel_);
    buttonViews_.clear();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto b = Button::buttonWithType(ButtonType::System);
        b->setTitle(buttons_[i]);
        b->titleLabel().setFont(long(i) == cancelIndex_ ? Font::boldSystemFontOfSize(17)
                                                        : Font::systemFontOfSize(17));
        long index = long(i);
        // The action captures only a weak reference, so a button owned by the alert's box does not
        // keep the alert alive; a tap after the alert is gone does nothing.
        std::weak_ptr<View> weak = shared_from_this();
        b->addTarget(
            this,
            [weak, index](Control&) {
                if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                    self->clickButtonAtIndex(index);
            },
            ControlEvent::TouchUpInside);
        box_->addSubview(b);
        buttonViews_.push_back(b);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    View::layoutSubviews();
    if (!box_) return;
    // A 16-point margin on each side leaves 238 points of width for the text.
    double inner = kBoxWidth - 32;
    Size t = titleLabel_->sizeThatFits({inner, 0});
    Size m = messageLabel_->sizeThatFits({inner, 0});
    double y = 20;
    titleLabel_->setFrame(Rect(16, y, inner, t.height));
    // The 4-point gap between title and message is added only when the message has height.
    y += t.height + (m.height > 0 ? 4 : 0);
    messageLabel_->setFrame(Rect(16, y, inner, m.height));
    // With a title 21 high and a message 16 high, y = 20 + 21 + 4 + 16 + 20 = 81; two buttons then
    // make the box 125 high.
    y += m.height + 20;
    // Two buttons share a row (cancel on the left); more stack one per row.
    size_t n = buttonViews_.size();
    if (n == 2) {
        buttonViews_[0]->setFrame(Rect(0, y, kBoxWidth / 2, kButtonHeight));
        buttonViews_[1]->setFrame(Rect(kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        for (auto& b : buttonViews_) {
            b->setFrame(Rect(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    Rect b = bounds();
    // y has become the box's full height, so the box is centred in the alert's bounds both ways.
    box_->setFrame(Rect((b.width() - kBoxWidth) / 2, (b.height() - y) / 2, kBoxWidth, y));
}

void AlertView::show() {
    // A second show does nothing, so the list never holds the same alert twice.
    if (visible_) return;
    visible_ = true;
    rebuild();
    shownAlerts().push_back(std::static_pointer_cast<AlertView>(shared_from_this()));
    // Without a key window, the alert still counts as visible and stays in the list, but it is in
    // no view tree.
    if (Window* w = Window::keyWindow()) {
        setFrame(w->bounds());
        w->addSubview(shared_from_this());
        layoutIfNeeded();
    }
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
    if (!visible_) return;
    // Keeps the alert alive through removeFromSuperview and the list erase, which may drop its
    // other references, until the did-dismiss call has run.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (delegate_) delegate_->alertViewWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    removeFromSuperview();
    auto& list = shownAlerts();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, index);
}

void AlertView::clickButtonAtIndex(long index) {
    // Holds the alert across the delegate call, in case the delegate lets go of its own reference.
    auto self = shared_from_this();
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    // Returns a copy, so a caller can dismiss alerts while walking the result.
    return shownAlerts();
}

} // namespace platform::ui
