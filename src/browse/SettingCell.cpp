/*
 * Builds a settings row with a title and a switch. initWithStyle makes the cell, turns off
 * highlight and accessory, then calls cellsetup, which lays out a fixed-width title and a 60-wide
 * switch side by side, centred vertically in the content view. A flip of the switch reaches
 * event_change, which reports the new state and the stored index path to the delegate.
 */
#include "browse/SettingCell.h"

#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

std::shared_ptr<SettingCell> SettingCell::initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
    auto cell = View::make<SettingCell>(style, reuseIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setAccessoryType(TableViewCellAccessoryType::None);
    cell->cellsetup();
    return cell;
}

void SettingCell::cellsetup() {
    view_switch_ = View::newAutoLayoutView<Switch>();
    view_switch_->addTarget(
        this, [this](Control& c) { event_change(static_cast<Switch&>(c)); }, ControlEvent::ValueChanged);
    lb_title_ = View::newAutoLayoutView<Label>();
    contentView()->addSubview(lb_title_);
    contentView()->addSubview(view_switch_);
    const LayoutViews views{{"lb_title", lb_title_}, {"view_switch", view_switch_}};
    const LayoutMetrics metrics{{"view_h_space", 15},
                                {"title_w", Screen::mainScreen().uprightWidth() - 30 - 60 - 8}};
    contentView()->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-view_h_space-[lb_title(==title_w)]-[view_switch(==60)]-view_h_space-|", AlignAllCenterY, metrics,
        views));
    contentView()->addConstraint(LayoutConstraint::constraintWithItem(
        lb_title_, LayoutAttribute::CenterY, LayoutRelation::Equal, contentView(), LayoutAttribute::CenterY, 1, 0));
}

void SettingCell::valueForCell(bool on) {
    view_switch_->setOn(on, false);
}

void SettingCell::event_change(Switch& sender) {
    // The delegate is held weakly, so once it is gone a flip reports nothing. The index path sent
    // is whatever setIndexPath last stored, so a reused row needs it set again.
    if (auto delegate = delegate_.lock()) delegate->didSwitchChanged(sender.isOn(), indexPath_);
}
