/*
 * Builds a search bar from a rounded text field and a cancel button that starts hidden, and passes
 * the field's editing callbacks and control events on to the bar's delegate as search-bar
 * callbacks. The colours depend on whether the direct superview is a NavigationBar. applyLook
 * re-checks this when the bar is created, when its tint changes and each time it moves to a
 * superview. layoutSubviews puts the cancel button at the right edge when it is shown and gives
 * the field the remaining width.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/NavigationBar.h"

#include <cairo.h>
#include <cmath>

namespace platform::ui {

const char* const SearchBar::kCancelTitle = "取消";

namespace {
constexpr double kMargin = 8;
constexpr double kFieldHeight = 28;
// The field's fill on a navigation bar's light background.
const Color kFieldInBarColor = Color::rgb255(227, 227, 232);

// The magnifying glass at the left of the search field.
class SearchIcon : public View {
  public:
    std::string className() const override { return "SearchIcon"; }
    // Strokes a lens circle of radius 4.5 centred at (7, 7) and a round-capped handle from (10.5,
    // 10.5) to (14, 14), in gray, inside the icon's 20×16 frame.
    void draw(cairo_t* cr) override {
        cairo_set_source_rgba(cr, 142 / 255.0, 142 / 255.0, 147 / 255.0, 1);
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, 7, 7, 4.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 10.5, 10.5);
        cairo_line_to(cr, 14, 14);
        cairo_stroke(cr);
    }

  protected:
    SearchIcon() : View(Rect{0, 0, 20, 16}) {}
    friend class View;
};
} // namespace

SearchBar::SearchBar() : SearchBar(Rect{0, 0, 320, kHeight}) {}

SearchBar::SearchBar(Rect frame) : View(frame) {}

void SearchBar::didCreate() {
    field_ = View::make<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setLeftView(View::make<SearchIcon>());
    field_->setLeftViewMode(TextFieldViewMode::Always);
    field_->setDelegate(this);
    // The targets hold only a weak pointer, so they do not keep the bar alive; once it is gone, a
    // callback finds nothing and does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    field_->addTarget(
        this,
        [weak](Control& c) {
            auto self = std::static_pointer_cast<SearchBar>(weak.lock());
            if (self && self->delegate_)
                self->delegate_->searchBarTextDidChange(*self, static_cast<TextField&>(c).text());
        },
        ControlEvent::EditingChanged);
    addSubview(field_);

    cancel_ = Button::buttonWithType(ButtonType::System);
    cancel_->setTitle(kCancelTitle);
    cancel_->titleLabel().setFont(Font::systemFontOfSize(15));
    cancel_->setHidden(true);
    cancel_->addTarget(
        this,
        [weak](Control&) {
            auto self = std::static_pointer_cast<SearchBar>(weak.lock());
            if (self && self->delegate_) self->delegate_->searchBarCancelButtonClicked(*self);
        },
        ControlEvent::TouchUpInside);
    addSubview(cancel_);
    // If there is no NavigationBar superview yet, the bar uses barTint_ and the white field until
    // didMoveToSuperview runs applyLook again.
    applyLook();
}

void SearchBar::setBarTintColor(Color c) {
    barTint_ = c;
    applyLook();
}

bool SearchBar::isInNavigationBar() const {
    // Checks only the direct superview, so a bar nested deeper inside a navigation bar gets the
    // standalone look.
    return dynamic_cast<const NavigationBar*>(superview()) != nullptr;
}

void SearchBar::didMoveToSuperview() {
    View::didMoveToSuperview();
    applyLook();
}

void SearchBar::applyLook() {
    const bool inBar = isInNavigationBar();
    setBackgroundColor(inBar ? Color::clear() : barTint_);
    field_->setFieldColor(inBar ? kFieldInBarColor : Color::white());
}

// The second (animated) argument is ignored: the button shows or hides at once and layout is
// requested.
void SearchBar::setShowsCancelButton(bool on, bool) {
    showsCancel_ = on;
    cancel_->setHidden(!on);
    setNeedsLayout();
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double right = b.width() - kMargin;
    if (showsCancel_) {
        // Example: with a bounds width of 320 and a title 30 wide, w = max(44, 38) = 44. The
        // button sits at x = 268, right becomes 260, and the field spans from x = 8 with width
        // 252. Both are centred vertically.
        double w = std::max(44.0, cancel_->intrinsicContentSize().width + 8);
        cancel_->setFrame({right - w, (b.height() - kFieldHeight) / 2, w, kFieldHeight});
        right -= w + kMargin;
    }
    field_->setFrame(
        {kMargin, (b.height() - kFieldHeight) / 2, std::max(0.0, right - kMargin), kFieldHeight});
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
    // With no delegate, editing is allowed; the other should-callbacks below follow the same rule.
    return !delegate_ || delegate_->searchBarShouldBeginEditing(*this);
}

void SearchBar::textFieldDidBeginEditing(TextField&) {
    if (delegate_) delegate_->searchBarTextDidBeginEditing(*this);
}

bool SearchBar::textFieldShouldEndEditing(TextField&) {
    return !delegate_ || delegate_->searchBarShouldEndEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField&) {
    if (delegate_) delegate_->searchBarTextDidEndEditing(*this);
}

bool SearchBar::textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) {
    return !delegate_ || delegate_->searchBarShouldChangeTextInRange(*this, range, text);
}

// Return always reports the search button to the delegate and lets the field handle the key.
bool SearchBar::textFieldShouldReturn(TextField&) {
    if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
    return true;
}

} // namespace platform::ui
