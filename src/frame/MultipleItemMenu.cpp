/*
 * Builds and drives a bottom sheet menu. buildView makes the dimmed backdrop, the panel, the title
 * bar, the list and the cancel button, and pins the panel's bottom kPanelHeight below the menu's
 * bottom, so the panel starts off-screen. show adds the menu to the target view and animates that
 * constant to 0. dismiss animates it back to the panel's height and then removes the menu, unless
 * show ran again in the meantime. The menu is its table's data source and delegate: rows come from
 * items_, the check mark follows selectedIndex_, and a selection tells the delegate, reloads the
 * list and dismisses. The calls go init, then buildView, then show; show and dismiss do nothing
 * before buildView, because panelBottomConstraint_ is still null.
 */
#include "frame/MultipleItemMenu.h"

#include "core/CommonFunction.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableViewCell.h"

using namespace platform::ui;

namespace {

Color grey(int level) {
    return Color::rgb255(level, level, level);
}

std::shared_ptr<Layer> separator(Rect frame) {
    return CommonFunction::layerBorder(frame, grey(229));
}

} // namespace

// Detaches the menu from its table, so the table keeps no data source or delegate pointing at a
// menu being destroyed. The check covers a menu that was never built.
MultipleItemMenu::~MultipleItemMenu() {
    if (tb_items_) {
        tb_items_->setDataSource(nullptr);
        tb_items_->setDelegate(nullptr);
    }
}

std::shared_ptr<MultipleItemMenu> MultipleItemMenu::init(std::shared_ptr<View> targetView,
                                                         const std::string& title) {
    auto menu = View::make<MultipleItemMenu>();
    menu->targetView_ = std::move(targetView);
    menu->title_ = title;
    return menu;
}

void MultipleItemMenu::buildView(const std::vector<std::string>& items) {
    items_ = items;
    // A tap anywhere the recognizer receives dismisses the menu. Being the recognizer's delegate
    // limits that to touches on the backdrop, so taps on the panel, list or button keep their own
    // meaning.
    auto tap = TapGestureRecognizer::create(this, [this](GestureRecognizer&) { dismiss(); });
    tap->setDelegate(this);
    addGestureRecognizer(tap);

    double screenW = Screen::mainScreen().uprightWidth();
    // The menu covers the whole upright screen, and the 50% black is the dimmed backdrop around
    // the panel.
    setFrame(Rect(0, 0, screenW, Screen::mainScreen().uprightHeight()));
    setBackgroundColor(Color::rgba(0, 0, 0, 0.5));

    view_panel_ = View::newAutoLayoutView<View>();
    view_panel_->setBackgroundColor(Color::white());
    addSubview(view_panel_);

    view_title_ = View::newAutoLayoutView<View>();
    // A 0.6-point line at y 39 runs along the bottom of the 40-point title bar. It is screen-wide
    // because the panel spans the full width.
    view_title_->layer().addSublayer(separator(Rect(0, 39, screenW, 0.6)));
    lb_title_ = View::newAutoLayoutView<Label>();
    lb_title_->setFont(Font::systemFontOfSize(14));
    lb_title_->setTextColor(grey(68));
    lb_title_->setText(title_);
    view_title_->addSubview(lb_title_);

    tb_items_ = View::newAutoLayoutView<TableView>();
    tb_items_->setSeparatorColor(grey(229));
    tb_items_->setRowHeight(kRowHeight);
    tb_items_->setTableFooterView(View::make(Rect(0, 0, 0, 0)));
    tb_items_->setDataSource(this);
    tb_items_->setDelegate(this);

    btn_dismiss_ = View::newAutoLayoutView<Button>();
    btn_dismiss_->setTitle("取 消");
    btn_dismiss_->setTitleColor(grey(68));
    btn_dismiss_->titleLabel().setFont(Font::systemFontOfSize(15));
    // The same kind of line at y 0 divides the cancel button from the list above it.
    btn_dismiss_->layer().addSublayer(separator(Rect(0, 0, screenW, 0.6)));
    btn_dismiss_->addTarget(
        this, [this](Control&) { dismiss(); }, ControlEvent::TouchUpInside);

    view_panel_->addSubview(view_title_);
    view_panel_->addSubview(tb_items_);
    view_panel_->addSubview(btn_dismiss_);

    LayoutMetrics metrics{{"lb_height", kTitleHeight}, {"btn_height", kButtonHeight}};
    LayoutViews views{{"view_panel", view_panel_},
                      {"view_title", view_title_},
                      {"lb_title", lb_title_},
                      {"btn_dismiss", btn_dismiss_},
                      {"tb_items", tb_items_}};
    auto vfl = [&](const std::string& f, LayoutFormatOptions o = LayoutFormatNone) {
        return LayoutConstraint::constraintsWithVisualFormat(f, o, metrics, views);
    };
    addConstraints(vfl("|[view_panel]|"));
    addConstraint(LayoutConstraint::constraintWithItem(view_panel_, LayoutAttribute::Height,
                                                       LayoutRelation::Equal, LayoutItem(),
                                                       LayoutAttribute::NotAnAttribute, 1, kPanelHeight));
    // A constant of kPanelHeight puts the panel's bottom 260 points below the menu's bottom, which
    // is the panel's full height, so it is hidden below the screen. shared_from_this needs the
    // menu to be owned by a shared_ptr, which init gives.
    panelBottomConstraint_ =
        LayoutConstraint::constraintWithItem(view_panel_, LayoutAttribute::Bottom, LayoutRelation::Equal,
                                             shared_from_this(), LayoutAttribute::Bottom, 1, kPanelHeight);
    addConstraint(panelBottomConstraint_);
    // The stack is title 40, list, button 40, so the list gets 260 − 40 − 40 = 180 points, about
    // five 35-point rows. The alignment options give the list and the button the title's edges,
    // and those edges are fixed by the next line.
    view_panel_->addConstraints(vfl("V:|[view_title(==lb_height)][tb_items][btn_dismiss(==btn_height)]|",
                                    AlignAllLeading | AlignAllTrailing));
    view_panel_->addConstraints(vfl("|[view_title]|"));
    // The title text starts 15 points in and is centred vertically by the constraint below.
    view_title_->addConstraints(vfl("|-15-[lb_title]|"));
    view_title_->addConstraint(LayoutConstraint::constraintWithItem(lb_title_, LayoutAttribute::CenterY,
                                                                    LayoutRelation::Equal, view_title_,
                                                                    LayoutAttribute::CenterY, 1, 0));
}

void MultipleItemMenu::show() {
    // Without a target view, or before buildView made the constraint, there is nothing to show.
    if (!targetView_ || !panelBottomConstraint_) return;
    // The new count makes any slide-down still running from an earlier dismiss leave the menu in
    // place.
    ++showCount_;
    targetView_->addSubview(shared_from_this());
    // Laying out first settles the off-screen start, so that the animation slides the panel up
    // from below rather than from wherever unsettled layout would put it.
    view_panel_->layoutIfNeeded();
    layoutIfNeeded();
    View::animate(kSlideDuration, [this] {
        panelBottomConstraint_->setConstant(0);
        layoutIfNeeded();
    });
}

void MultipleItemMenu::dismiss() {
    if (!panelBottomConstraint_) return;
    // The panel's current height, 260 once laid out, becomes the constant, which moves its top
    // just under the menu's bottom.
    double h = view_panel_->frame().height();
    view_panel_->layoutIfNeeded();
    // The completion holds the menu weakly and only compares counts, so a pending slide-down does
    // not keep the menu alive.
    std::weak_ptr<View> weak = weak_from_this();
    unsigned shown = showCount_;
    View::animate(
        kSlideDuration,
        [this, h] {
            panelBottomConstraint_->setConstant(h);
            layoutIfNeeded();
        },
        [weak, shown](bool) {
            auto self = std::static_pointer_cast<MultipleItemMenu>(weak.lock());
            // Example: a dismiss starts at count 1 and show runs before it ends, making the count
            // 2. The completion then sees 2 ≠ 1 and leaves the shown menu up.
            if (self && self->showCount_ == shown) self->removeFromSuperview();
        });
}

// The section is ignored; the rows are the item texts, one per row.
int MultipleItemMenu::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(items_.size());
}

std::optional<double> MultipleItemMenu::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return kRowHeight;
}

std::shared_ptr<TableViewCell> MultipleItemMenu::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                IndexPath p) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = View::make<TableViewCell>(TableViewCellStyle::Default, std::string(kCellIdentifier));
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->textLabel()->setFont(Font::systemFontOfSize(14));
        cell->textLabel()->setTextColor(grey(102));
    }
    // The text is set only for indices inside items_.
    if (p.row >= 0 && p.row < static_cast<int>(items_.size())) cell->textLabel()->setText(items_[p.row]);
    // Example: with selectedIndex_ 2, row 2 gets the check mark and every other row gets None.
    // Setting None also clears a mark left on a reused cell.
    cell->setAccessoryType(static_cast<unsigned>(p.row) == selectedIndex_
                               ? TableViewCellAccessoryType::Checkmark
                               : TableViewCellAccessoryType::None);
    return cell;
}

void MultipleItemMenu::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath p) {
    // The index is stored before the delegate runs, so selectedIndex() already gives the new
    // choice inside menuItemDidClick.
    selectedIndex_ = static_cast<unsigned>(p.row);
    // The delegate may drop the menu: keep it alive until this selection is handled.
    auto keep = shared_from_this();
    if (auto d = delegate_) d->menuItemDidClick(*this, selectedIndex_);
    // Reloading moves the check mark to the new row before the menu slides away.
    table.reloadData();
    dismiss();
}

bool MultipleItemMenu::gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
    // This is true only when the touch landed on the menu view itself, which is the backdrop. If
    // that view is gone, the lock yields null and the touch is refused.
    return touch.view.lock().get() == this;
}
