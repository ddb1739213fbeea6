/*
 * A horizontally scrolling row of FilterItem buttons, one per choice record, with one of them
 * marked as active. buildSelf lays the buttons out left to right and marks the first. A tap goes
 * through btnAddActive, which records the value and title and tells the delegate. chooseValue does
 * the same without telling the delegate, to restore a remembered choice.
 */
#include "browse/FilterScrollView.h"

#include <limits>

using namespace platform::ui;
using json = platform::Json;

namespace {

// Only string values count, so a numeric val or title reads as none.
std::optional<std::string> textAt(const json& choice, const char* key) {
    if (!choice.is_object()) return std::nullopt;
    auto it = choice.find(key);
    if (it == choice.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::shared_ptr<FilterScrollView> FilterScrollView::initWithFilters(const json& filters, bool isOrder) {
    auto row = View::make<FilterScrollView>();
    // Anything but an array gives a row without buttons.
    row->filters_ = filters.is_array() ? filters : json::array();
    row->isOrder_ = isOrder;
    row->buildSelf();
    return row;
}

void FilterScrollView::buildSelf() {
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    float x = kSpacing;
    for (size_t i = 0; i < filters_.size(); ++i) {
        const json& choice = filters_[i];
        auto item = View::make<FilterItem>();
        item->setVal(textAt(choice, "val"));
        item->setTitle(textAt(choice, "title").value_or(""));
        item->titleLabel().setFont(Font::systemFontOfSize(13));
        std::weak_ptr<FilterItem> weakItem = item;
        item->addTarget(
            this,
            [this, weakItem](Control&) {
                if (auto it = weakItem.lock()) btnAddActive(it);
            },
            ControlEvent::TouchUpInside);
        addSubview(item);
        items_.push_back(item);
        if (i == 0) {
            activeButton(item);
            // Only an order row copies its first choice's value and title at build time; a filter
            // row's first choice carries no value anyway.
            if (isOrder_) {
                val_ = item->val();
                valTitle_ = item->titleForState(ControlStateNormal);
            }
        } else {
            normalButton(*item);
        }
        // Each button starts kSpacing after the previous one; x advances by the width plus
        // kSpacing, and the final x becomes the content width.
        x += buttonPosition(*item, x) + kSpacing;
    }
    setContentSize(Size{x, kRowHeight});
}

float FilterScrollView::buttonPosition(Button& button, float x) {
    const double fitting = button.sizeThatFits(Size{std::numeric_limits<double>::max(), kItemHeight}).width;
    // The title's fitted width plus 20 points of padding.
    const float width = static_cast<float>(fitting + 20);
    button.setFrame(Rect(x, (kRowHeight - kItemHeight) / 2, width, kItemHeight));
    return width;
}

void FilterScrollView::activeButton(const std::shared_ptr<FilterItem>& button) {
    // Unmarks the previous button; marking the same button again keeps it marked.
    if (currentBtn_ && currentBtn_ != button) normalButton(*currentBtn_);
    const Color red = Color::rgb255(220, 85, 76);
    button->setTitleColor(red);
    button->layer().setBorderWidth(0.8);
    button->layer().setBorderColor(red);
    button->layer().setCornerRadius(10);
    button->setSelected(true);
    currentBtn_ = button;
}

void FilterScrollView::normalButton(Button& button) {
    button.setTitleColor(Color::rgb255(96, 96, 96));
    button.layer().setBorderWidth(0);
    button.setSelected(false);
}

void FilterScrollView::btnAddActive(const std::shared_ptr<FilterItem>& button) {
    activeButton(button);
    val_ = button->val();
    valTitle_ = button->titleForState(ControlStateNormal);
    scrollRectToVisible(button->frame(), true);
    // The delegate is held weakly; once it has gone, a tap only changes the row itself.
    if (auto delegate = filterItemDelegate_.lock()) delegate->filterItemDidClick(*this);
}

bool FilterScrollView::chooseValue(const std::string& value) {
    for (const auto& item : items_) {
        // Compares against the optional value, so choices without a value never match.
        if (item->val() != value) continue;
        activeButton(item);
        val_ = item->val();
        valTitle_ = item->titleForState(ControlStateNormal);
        return true;
    }
    return false;
}
