/*
 * Builds an action sheet from its button titles and shows it as a full-size overlay of the target
 * view, whose panel of title and buttons slides up from the bottom edge over a dimming backdrop.
 * layoutSubviews places the panel by panelDown_, so each slide is an animated relayout. A button
 * tap, or a tap above the panel, goes through clickButtonAtIndex, which tells the delegate of the
 * click and then dismisses, telling it of the dismissal as the panel slides down. shows_ keeps a
 * late slide-down from removing a sheet that was shown again.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Label.h"

namespace platform::ui {

namespace {
constexpr double kRowHeight = 44;
constexpr double kMargin = 8;
const Color kDimmed = Color::rgba(0, 0, 0, 0.4);
} // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title, ActionSheetDelegate* delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::optional<std::string> destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    // E.g. destructive "Delete", others "A" and "B" and cancel "Cancel" give indices 0 to 3, with
    // cancelIndex_ 3.
    auto s = View::make<ActionSheet>();
    s->title_ = title;
    s->delegate_ = delegate;
    if (destructiveButtonTitle) {
        s->destructiveIndex_ = 0;
        s->buttons_.push_back(*destructiveButtonTitle);
    }
    for (auto& t : otherButtonTitles)
        s->buttons_.push_back(t);
    if (cancelButtonTitle) {
        s->cancelIndex_ = long(s->buttons_.size());
        s->buttons_.push_back(*cancelButtonTitle);
    }
    return s;
}

long ActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return long(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(long i) const {
    return i >= 0 && i < long(buttons_.size()) ? buttons_[size_t(i)] : std::string();
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(long i) const {
    // Button views exist only after showInView, so before the first show every index gives
    // nullptr.
    return i >= 0 && i < long(buttonViews_.size()) ? buttonViews_[size_t(i)] : nullptr;
}

void ActionSheet::showInView(View& v) {
    // Each show rebuilds the panel from the current titles, so entries added or changed later
    // appear at the next show.
    if (panel_) panel_->removeFromSuperview();
    panel_ = View::make<View>();
    panel_->setBackgroundColor(Color::white(0.97, 1));
    addSubview(panel_);
    buttonViews_.clear();
    titleLabel_.reset();
    if (!title_.empty()) {
        titleLabel_ = View::make<Label>();
        titleLabel_->setText(title_);
        titleLabel_->setFont(Font::systemFontOfSize(13));
        titleLabel_->setTextColor(Color::white(0.56, 1));
        titleLabel_->setTextAlignment(TextAlignment::Center);
        panel_->addSubview(titleLabel_);
    }
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto b = Button::buttonWithType(ButtonType::System);
        b->setTitle(buttons_[i]);
        b->titleLabel().setFont(long(i) == cancelIndex_ ? Font::boldSystemFontOfSize(20)
                                                        : Font::systemFontOfSize(20));
        if (long(i) == destructiveIndex_) b->setTitleColor(Color::rgba(1, 0.23, 0.19));
        long index = long(i);
        // The button captures the sheet weakly, since the sheet's own subtree holds the button.
        std::weak_ptr<View> weak = shared_from_this();
        b->addTarget(
            this,
            [weak, index](Control&) {
                if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock()))
                    self->clickButtonAtIndex(index);
            },
            ControlEvent::TouchUpInside);
        panel_->addSubview(b);
        buttonViews_.push_back(b);
    }
    ++shows_;
    closing_ = false;
    setUserInteractionEnabled(true);
    // Stops a slide-down still running from an earlier dismissal, after touches were turned back
    // on.
    Animator::removeAnimations(*this);
    setBackgroundColor(Color::clear());
    setFrame(Rect(0, 0, v.bounds().width(), v.bounds().height()));
    v.addSubview(shared_from_this());
    // Laid out below the bottom edge first, then slid up to where it rests.
    panelDown_ = true;
    setNeedsLayout();
    layoutIfNeeded();
    View::animate(kSlideDuration, [this] {
        panelDown_ = false;
        setBackgroundColor(kDimmed);
        setNeedsLayout();
        layoutIfNeeded();
    });
}

void ActionSheet::layoutSubviews() {
    View::layoutSubviews();
    if (!panel_) return;
    Rect b = bounds();
    double titleHeight = title_.empty() ? 0 : kRowHeight;
    if (titleLabel_) titleLabel_->setFrame(Rect(0, 0, b.width(), titleHeight));
    double y = titleHeight;
    for (size_t i = 0; i < buttonViews_.size(); ++i) {
        if (long(i) == cancelIndex_) continue;
        buttonViews_[i]->setFrame(Rect(0, y, b.width(), kRowHeight));
        y += kRowHeight;
    }
    if (auto cancel = buttonAtIndex(cancelIndex_)) {
        // The cancel button sits below the others after an 8-point gap; e.g. a title, two buttons
        // and cancel give a 44+88+8+44 = 184-point panel, resting 184 points above the bottom
        // edge, or starting at it while down.
        y += kMargin;
        cancel->setFrame(Rect(0, y, b.width(), kRowHeight));
        y += kRowHeight;
    }
    panel_->setFrame(Rect(0, panelDown_ ? b.height() : b.height() - y, b.width(), y));
}

void ActionSheet::dismissWithClickedButtonIndex(long index, bool animated) {
    // A sheet already closing or not shown is ignored, so the delegate hears of one dismissal
    // only.
    if (!isVisible()) return;
    // Holds the sheet while it leaves its superview, which may drop the last reference.
    auto self = shared_from_this();
    closing_ = true;
    setUserInteractionEnabled(false); // touches reach what it uncovers while it slides away
    if (animated) {
        std::weak_ptr<View> weak = weak_from_this();
        const unsigned shown = shows_;
        View::animate(
            kSlideDuration,
            [this] {
                panelDown_ = true;
                setBackgroundColor(Color::clear());
                setNeedsLayout();
                layoutIfNeeded();
            },
            [weak, shown](bool) {
                auto sheet = std::static_pointer_cast<ActionSheet>(weak.lock());
                // Removes the sheet only if it is still closing and was not shown again since this
                // slide began.
                if (sheet && sheet->closing_ && sheet->shows_ == shown) sheet->removeFromSuperview();
            });
    } else {
        removeFromSuperview();
    }
    if (delegate_) delegate_->actionSheetDidDismissWithButtonIndex(*this, index);
}

void ActionSheet::touchesEnded(const std::vector<Touch>& touches) {
    // Only a sheet with a cancel button closes on a backdrop tap.
    if (touches.empty() || !panel_ || cancelIndex_ < 0 || !isVisible()) return;
    const Point p = touches.front().locationIn(this);
    // A tap above the panel; one between its buttons does nothing.
    if (pointInside(p) && p.y < panel_->frame().y()) clickButtonAtIndex(cancelIndex_);
}

void ActionSheet::clickButtonAtIndex(long index) {
    // Keeps the sheet alive through the delegate call, which may release it, and then dismisses
    // with the same index.
    auto self = shared_from_this();
    if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

} // namespace platform::ui
