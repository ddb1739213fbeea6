/*
 * Builds a navigation bar whose contents come from its top NavigationItem. Bar button items create
 * their views on demand, and an item asks its bar to refresh whenever it changes. The bar then
 * rebuilds its subviews and lays them out at once. Items are held as raw pointers, and each one's
 * bar_ back-pointer is set while it is listed and cleared when it leaves. refresh chooses what to
 * show; layoutSubviews places the back button and left items from the left edge, right items from
 * the right edge and the title between them; draw paints the background and a bottom line.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/SearchBar.h"

#include <algorithm>
#include <cairo.h>

namespace platform::ui {

// --- bar button items

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> v) {
    // The item is owned by a shared_ptr from creation, which weak_from_this in barView relies on.
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->customView_ = std::move(v);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, BarButtonItemStyle style,
                                                        Action action) {
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->title_ = title;
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> img, BarButtonItemStyle style,
                                                        Action action) {
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->image_ = std::move(img);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

// A spacer of the given width that ignores touches; the fixed-space flag makes layout count it as
// the whole gap between its neighbours.
std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto spacer = View::make<View>();
    spacer->setFrame(Rect(0, 0, width, 1));
    spacer->setUserInteractionEnabled(false);
    auto item = withCustomView(spacer);
    item->fixedSpace_ = true;
    return item;
}

void BarButtonItem::setEnabled(bool on) {
    enabled_ = on;
    // Reaches both a custom view that is a Control and the button barView built, whichever exists.
    if (auto* c = dynamic_cast<Control*>(customView_.get())) c->setEnabled(on);
    if (button_) button_->setEnabled(on);
}

void BarButtonItem::trigger() {
    if (enabled_ && action_) action_(*this);
}

// Returns the custom view if there is one. Otherwise it builds a system button once from the
// title, image, style (Done gets the bold font) and enabled state held at that moment, and keeps
// it.
std::shared_ptr<View> BarButtonItem::barView() {
    if (customView_) return customView_;
    if (!button_) {
        button_ = Button::buttonWithType(ButtonType::System);
        button_->titleLabel().setFont(style_ == BarButtonItemStyle::Done ? Font::boldSystemFontOfSize(17)
                                                                         : Font::systemFontOfSize(17));
        if (!title_.empty()) button_->setTitle(title_);
        if (image_) button_->setImage(image_);
        button_->setEnabled(enabled_);
        // Captured weakly because the item owns the button that holds this closure; a strong
        // capture would keep both alive for good.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button_->addTarget(
            this,
            [weak](Control&) {
                if (auto self = weak.lock()) self->trigger();
            },
            ControlEvent::TouchUpInside);
        Size s = button_->intrinsicContentSize();
        // At least 30 wide, and 14 shorter than the bar.
        button_->setFrame(Rect(0, 0, std::max(s.width, 30.0), NavigationBar::kHeight - 14));
    }
    return button_;
}

// --- navigation items

void NavigationItem::changed() {
    // Every setter ends here, so each change rebuilds the bar's contents at once; an item on no
    // bar just stores the value.
    if (bar_) bar_->refresh();
}

void NavigationItem::setTitle(const std::string& t) {
    title_ = t;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_[0];
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    // A null item clears the list. The animated flag is not used by the list setters.
    setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_[0];
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    setRightBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{},
                           animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    right_ = std::move(items);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool on) {
    hidesBack_ = on;
    changed();
}

// --- the bar

NavigationBar::NavigationBar() = default;

// The title label and back button are created once and kept for the bar's life, while refresh only
// swaps the item views; a tap on the back button calls onBack, if set.
void NavigationBar::didCreate() {
    titleLabel_ = View::make<Label>();
    titleLabel_->setFont(titleFont_);
    titleLabel_->setTextColor(titleColor_);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    backButton_ = Button::buttonWithType(ButtonType::System);
    backButton_->titleLabel().setFont(Font::systemFontOfSize(17));
    backButton_->addTarget(
        this,
        [this](Control&) {
            if (onBack) onBack();
        },
        ControlEvent::TouchUpInside);
    addSubview(backButton_);
    refresh();
}

void NavigationBar::setBarTintColor(Color c) {
    barTint_ = c;
    setNeedsDisplay();
}

void NavigationBar::setTintColor(Color c) {
    tint_ = c;
    // Only the back button's title colour follows the tint here.
    backButton_->setTitleColor(c);
    setNeedsDisplay();
}

void NavigationBar::setTitleColor(Color c) {
    titleColor_ = c;
    titleLabel_->setTextColor(c);
}

void NavigationBar::setTitleFont(const Font& f) {
    titleFont_ = f;
    titleLabel_->setFont(f);
    // A new font changes the label's intrinsic size, which layout uses for the title's width.
    setNeedsLayout();
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> img) {
    background_ = std::move(img);
    setNeedsDisplay();
}

void NavigationBar::setShadowImage(std::shared_ptr<Image> img) {
    shadow_ = std::move(img);
    setNeedsDisplay();
}

void NavigationBar::setItems(std::vector<NavigationItem*> items) {
    // Old items lose their back-pointer first, so later changes to them no longer refresh this
    // bar.
    for (auto* i : items_)
        i->bar_ = nullptr;
    items_ = std::move(items);
    for (auto* i : items_)
        i->bar_ = this;
    refresh();
}

void NavigationBar::detachItems() {
    // Releases the items without a refresh, so the bar keeps the views it last placed.
    for (auto* i : items_)
        i->bar_ = nullptr;
    items_.clear();
}

void NavigationBar::refresh() {
    // Views that another parent has taken in the meantime are left where they are.
    for (auto& v : itemViews_)
        if (v->superview() == this) v->removeFromSuperview();
    itemViews_.clear();
    NavigationItem* top = topItem();
    titleLabel_->setText(top ? top->title() : "");
    // A custom title view replaces the label.
    titleLabel_->setHidden(top && top->titleView());
    if (top) {
        if (top->titleView()) itemViews_.push_back(top->titleView());
        for (auto& i : top->leftBarButtonItems())
            itemViews_.push_back(i->barView());
        for (auto& i : top->rightBarButtonItems())
            itemViews_.push_back(i->barView());
    }
    for (auto& v : itemViews_)
        addSubview(v);
    NavigationItem* back = backItem();
    // The back button shows only when there is a previous item and the top item neither has left
    // items nor hides it.
    bool showBack = top && back && top->leftBarButtonItems().empty() && !top->hidesBackButton();
    backButton_->setHidden(!showBack);
    if (showBack) {
        // The previous screen's back item decides the look: its picture (and title, possibly
        // none), else an arrow with that screen's title.
        auto item = back->backBarButtonItem();
        auto picture =
            item ? (item->backButtonBackgroundImage() ? item->backButtonBackgroundImage() : item->image())
                 : nullptr;
        backButton_->setBackgroundImage(picture);
        if (picture) {
            backButton_->setTitle(item->title());
        } else {
            std::string t = item ? item->title() : back->title();
            // Example: with no back item and a previous screen titled Inbox, the button reads "<
            // Inbox"; an empty title gets a fixed fallback label.
            backButton_->setTitle("< " + (t.empty() ? std::string("返回") : t));
        }
    }
    // Laid out at once, so the new views have frames before the next draw.
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    NavigationItem* top = topItem();
    // Cursors: left moves right past each placed view and right moves left, each ending one margin
    // beyond its last item.
    double left = kItemMargin, right = b.width() - kItemMargin;
    auto centreY = [&](View& v) { return (b.height() - v.frame().height()) / 2; };
    if (!backButton_->hidden()) {
        Size s = backButton_->intrinsicContentSize();
        // The back button keeps its natural width, with its height capped at the bar's and
        // centred.
        s.height = std::min(s.height, b.height());
        backButton_->setFrame(Rect(left, (b.height() - s.height) / 2, s.width, s.height));
        left += s.width + kItemMargin;
    }
    if (top) {
        // Items sit kItemMargin apart, except that a fixed space is the whole gap it stands in.
        bool spacerBefore = false;
        for (auto& i : top->leftBarButtonItems()) {
            auto v = i->barView();
            // Example with margin 8: A (30 wide), a 20-wide spacer, then B. A goes at 8 and the
            // cursor to 46; the spacer is pulled back to 38; B goes to 58. Exactly the spacer's 20
            // lies between A and B.
            if (i->isFixedSpace() || spacerBefore) left -= kItemMargin;
            v->setFrame(Rect(left, centreY(*v), v->frame().width(), v->frame().height()));
            left += v->frame().width() + kItemMargin;
            spacerBefore = i->isFixedSpace();
        }
        spacerBefore = false;
        for (auto& i : top->rightBarButtonItems()) {
            auto v = i->barView();
            // Mirror of the left side: the cursor moves past each view before placing it, so the
            // first right item sits at the right edge.
            if (i->isFixedSpace() || spacerBefore) right += kItemMargin;
            right -= v->frame().width();
            v->setFrame(Rect(right, centreY(*v), v->frame().width(), v->frame().height()));
            right -= kItemMargin;
            spacerBefore = i->isFixedSpace();
        }
    }
    View* title = top && top->titleView() ? top->titleView().get() : titleLabel_.get();
    // A search bar fills all the room between the items up to their edges (its own margins keep
    // the field clear of them), as a search field in a bar does.
    if (dynamic_cast<SearchBar*>(title)) {
        // Undoes each cursor's trailing margin, so the search bar spans from the last left item's
        // edge to the first right item's edge.
        const double from = left - kItemMargin, to = right + kItemMargin;
        const double h = std::min(title->frame().height(), b.height());
        title->setFrame(Rect(from, (b.height() - h) / 2, std::max(0.0, to - from), h));
        return;
    }
    // Other titles are centred on the bar, narrowed to stay clear of the items.
    Size s = title == titleLabel_.get() ? titleLabel_->intrinsicContentSize() : title->frame().size;
    // The half-width is the smallest of the natural half-width and the room on either side of the
    // centre. Example: bar 320, left cursor 100, right cursor 280, title 200 wide: min(100, 60,
    // 120) = 60, so the title is 120 wide at x 100. Crossed cursors give width 0.
    double half = std::min({s.width / 2, b.width() / 2 - left, right - b.width() / 2});
    half = std::max(0.0, half);
    title->setFrame(Rect(b.width() / 2 - half, (b.height() - s.height) / 2, half * 2, s.height));
}

void NavigationBar::draw(cairo_t* cr) {
    Rect b = bounds();
    // The background image is stretched over the bounds; without one, the bar tint fills them.
    if (background_) {
        background_->drawInRect(cr, Rect(0, 0, b.width(), b.height()));
    } else {
        cairo_set_source_rgba(cr, barTint_.r, barTint_.g, barTint_.b, barTint_.a);
        cairo_rectangle(cr, 0, 0, b.width(), b.height());
        cairo_fill(cr);
    }
    if (shadow_) {
        // A shadow image is drawn just below the bounds at its own height; without one, a
        // half-point line of 30% black runs along the bar's bottom edge inside them.
        shadow_->drawInRect(cr, Rect(0, b.height(), b.width(), shadow_->size().height));
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_rectangle(cr, 0, b.height() - 0.5, b.width(), 0.5);
        cairo_fill(cr);
    }
}

} // namespace platform::ui
