/*
 * Builds a cell whose content view fills its bounds, with an optional background view and an
 * optional selection-background view layered beneath it. Each setter takes the old view out of the
 * hierarchy before inserting the new one at a fixed depth. Selection and highlight changes only
 * toggle whether the selection background is shown, and layout stretches all three views to the
 * bounds.
 */
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect{}) {}

CollectionViewCell::CollectionViewCell(Rect frame) : View(frame) {
    contentView_ = View::make<View>();
    contentView_->setFrame(bounds());
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 puts the background under the content view, which the constructor added first.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    // Index 1 places the selection background above the background view but still under the
    // content view; with no background view it takes the bottom slot.
    if (selectedBackgroundView_) insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    updateSelectionBackground();
    setNeedsLayout();
}

void CollectionViewCell::updateSelectionBackground() {
    // Shown while either flag is set, so a highlighted cell that is not selected still shows it.
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::setSelected(bool on) {
    selected_ = on;
    updateSelectionBackground();
}

void CollectionViewCell::setHighlighted(bool on) {
    highlighted_ = on;
    updateSelectionBackground();
}

// Goes through the virtual setters, so subclass overrides also see the reset.
void CollectionViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}

} // namespace platform::ui
