/*
 * Builds one table row: a content view holding lazily created text, detail and image views, an
 * overlay that paints the edit control and the built-in accessory, an optional delete button, and
 * a hairline separator. Layout hangs on two pieces of state: the edit-control width on the left,
 * and revealed_, how much of the delete button shows, which moves the content, accessory and edit
 * control left by that amount. setEditingControls changes revealed_ and either lays out at once or
 * animates the move. Each layout pass brings the overlay, then the delete button, then the
 * separator to the front, so that stacking order holds whatever was inserted since. partAtPoint
 * tells a caller which of these parts a point falls on.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"

namespace platform::ui {

const char* const TableViewCell::kDeleteTitle = "删除";

namespace {
const Color kSelectedGrey = Color::rgb255(217, 217, 217);
const Color kDetailGrey = Color::rgb255(142, 142, 147);
const Color kTint = Color::rgb255(0, 122, 255);
const Color kChevronGrey = Color::rgb255(199, 199, 204);
const Color kDeleteRed = Color::rgb255(255, 59, 48);
const Color kInsertGreen = Color::rgb255(76, 217, 100);
constexpr double kChevronWidth = 8, kChevronHeight = 13;
constexpr double kCheckWidth = 14, kCheckHeight = 11;
constexpr double kDetailButtonSide = 22;
constexpr double kAccessoryGap = 10;
constexpr double kSeparatorHeight = 0.5;
constexpr double kValue2TitleWidth = 67;

} // namespace

// Draws the cell's accessory and editing control above its content and selection background.
class TableViewCellControlsOverlay : public View {
  public:
    std::string className() const override { return "TableViewCellControlsOverlay"; }
    void draw(cairo_t* cr) override {
        // The cell does the painting; an overlay placed in anything other than a TableViewCell
        // draws nothing.
        if (auto* cell = dynamic_cast<TableViewCell*>(superview())) cell->drawControls(cr);
    }

  protected:
    // The overlay only paints, so it must not take touches meant for the cell.
    TableViewCellControlsOverlay() { setUserInteractionEnabled(false); }
    friend class View;
};

TableViewCell::TableViewCell() : TableViewCell(TableViewCellStyle::Default, "") {}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, kDefaultWidth, kDefaultHeight}), style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    // Clipping keeps the delete button hidden while it sits past the right edge, and hides content
    // pushed off the left.
    setClipsToBounds(true);
    contentView_ = View::make<View>();
    contentView_->setFrame(bounds());
    separatorView_ = View::make<View>();
    separatorView_->setHidden(true);
    separatorView_->setUserInteractionEnabled(false);
    controlsOverlay_ = View::make<TableViewCellControlsOverlay>();
    // Content goes in first and the overlay above it; backgrounds are later inserted beneath both
    // at the low indices.
    addSubview(contentView_);
    addSubview(controlsOverlay_);
    addSubview(separatorView_);
}

// Created on first use, so a cell that never touches its label has none. setNeedsLayout lets the
// next pass place it.
std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = View::make<Label>();
        // Value2 uses this label as a small, right-aligned, tinted title column.
        bool small = style_ == TableViewCellStyle::Value2;
        textLabel_->setFont(small ? Font::boldSystemFontOfSize(12) : Font::systemFontOfSize(17));
        if (small) {
            textLabel_->setTextColor(kTint);
            textLabel_->setTextAlignment(TextAlignment::Right);
        }
        textLabel_->setUserInteractionEnabled(false);
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // A Default-style cell never has a detail label, so callers must handle nullptr here.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = View::make<Label>();
        switch (style_) {
        case TableViewCellStyle::Value1:
            detailTextLabel_->setFont(Font::systemFontOfSize(17));
            detailTextLabel_->setTextColor(kDetailGrey);
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            detailTextLabel_->setFont(Font::systemFontOfSize(12));
            break;
        // Covers Subtitle and any other style.
        default:
            detailTextLabel_->setFont(Font::systemFontOfSize(12));
            break;
        }
        detailTextLabel_->setUserInteractionEnabled(false);
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = View::make<ImageView>();
        imageView_->setUserInteractionEnabled(false);
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        // Index 0 puts the image behind the labels within the content view.
        contentView_->insertSubview(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // A non-null accessory view replaces accessoryType for width, placement and drawing; passing
    // nullptr goes back to the drawn accessory.
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle s) {
    selectionStyle_ = s;
    updateSelectionBackground();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 keeps the background below every other subview.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

std::shared_ptr<View> TableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = View::make<View>();
        selectedBackgroundView_->setBackgroundColor(kSelectedGrey);
        selectedBackgroundView_->setHidden(true);
        // Sits above the background view when there is one, otherwise at the very bottom.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
        updateSelectionBackground();
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    if (selectedBackgroundView_) insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    updateSelectionBackground();
    setNeedsLayout();
}

void TableViewCell::updateSelectionBackground() {
    // Selected or highlighted both show the grey background, unless the selection style is None.
    bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // The getter creates the default view and calls back into this method once; the view then
    // exists, so this does not loop.
    if (show && !selectedBackgroundView_) selectedBackgroundView(); // makes the default one
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setHidden(!show);
        selectedBackgroundView_->setFrame(bounds());
    }
    for (auto& label : {textLabel_, detailTextLabel_})
        if (label) label->setHighlighted(show);
    if (imageView_) imageView_->setHighlighted(show);
}

// The animated flag is ignored, and an unchanged value does nothing.
void TableViewCell::setSelected(bool on, bool) {
    if (selected_ == on) return;
    selected_ = on;
    updateSelectionBackground();
}

void TableViewCell::setHighlighted(bool on, bool) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    updateSelectionBackground();
}

void TableViewCell::setEditing(bool on, bool) {
    if (editing_ == on) return;
    editing_ = on;
    // Leaving edit mode drops any delete confirmation at once, without a slide.
    if (!on) {
        showingDelete_ = false;
        revealed_ = 0;
        if (deleteButton_) deleteButton_->setHidden(true);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setEditingControls(TableViewCellEditingStyle style, bool showsDelete,
                                       const std::string& deleteTitle, std::optional<double> reveal,
                                       bool animated) {
    editingStyle_ = style;
    showingDelete_ = showsDelete;
    const double was = revealed_;
    // A missing reveal means fully open when showsDelete, closed otherwise; a swipe passes partial
    // amounts. Any value is clamped, so -5 becomes 0 and anything wider than the button becomes
    // its full width.
    revealed_ = std::clamp(reveal.value_or(showsDelete ? kDeleteButtonWidth : 0), 0.0, kDeleteButtonWidth);
    // Built on first reveal and placed just past the right edge, where clipping hides it. Its
    // title label is its first subview, which the lookup below relies on.
    if (revealed_ > 0 && !deleteButton_) {
        deleteButton_ = View::make<View>();
        deleteButton_->setBackgroundColor(kDeleteRed);
        auto title = View::make<Label>();
        title->setTextColor(Color::white());
        title->setFont(Font::systemFontOfSize(15));
        title->setTextAlignment(TextAlignment::Center);
        title->setUserInteractionEnabled(false);
        deleteButton_->addSubview(title);
        addSubview(deleteButton_);
        deleteButton_->setFrame({bounds().width(), 0, kDeleteButtonWidth, bounds().height()});
    }
    if (deleteButton_) {
        if (revealed_ > 0) deleteButton_->setHidden(false);
        // The title changes only while something shows, so a closing button keeps its old text
        // while it slides away.
        if (auto title = std::dynamic_pointer_cast<Label>(deleteButton_->subviews().front()))
            if (revealed_ > 0) title->setText(deleteTitle);
    }
    setNeedsLayout();
    setNeedsDisplay();
    // Layout was still requested above, so a changed editing style is drawn even when the reveal
    // stays put.
    if (was == revealed_) return;
    if (!animated) {
        if (revealed_ <= 0 && deleteButton_) deleteButton_->setHidden(true);
        layoutIfNeeded(); // a finger moves it: the content follows at once
        return;
    }
    // The button stays until it has slid away, unless it was opened again meanwhile.
    std::weak_ptr<View> weak = weak_from_this();
    // Layout inside the animation block makes the frames move over kRevealDuration. The completion
    // hides the button only if it is still closed, and the weak pointer lets it skip a cell that
    // no longer exists.
    View::animate(
        kRevealDuration, [this] { layoutIfNeeded(); },
        [weak](bool) {
            auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
            if (self && self->revealed_ <= 0 && self->deleteButton_) self->deleteButton_->setHidden(true);
        });
}

// Visibility and colour apply now; the inset is used at the next layout.
void TableViewCell::setSeparator(bool visible, EdgeInsets inset, Color color) {
    separatorVisible_ = visible;
    separatorInset_ = inset;
    separatorView_->setBackgroundColor(color);
    separatorView_->setHidden(!visible);
    setNeedsLayout();
}

// Clears selection, highlight and the delete reveal, and stops running slides so a reused cell
// does not keep moving from its previous row. Editing mode, accessory and labels stay as they
// were.
void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    showingDelete_ = false;
    revealed_ = 0;
    if (deleteButton_) {
        Animator::removeAnimations(*deleteButton_);
        deleteButton_->setHidden(true);
    }
    Animator::removeAnimations(*contentView_);
    setNeedsLayout();
}

// A custom accessory view's own frame width wins; otherwise it is the size of the built-in glyph,
// and zero for None.
double TableViewCell::accessoryWidth() const {
    if (accessoryView_) return accessoryView_->frame().width();
    switch (accessoryType_) {
    case TableViewCellAccessoryType::None:
        return 0;
    case TableViewCellAccessoryType::DisclosureIndicator:
        return kChevronWidth;
    case TableViewCellAccessoryType::Checkmark:
        return kCheckWidth;
    case TableViewCellAccessoryType::DetailDisclosureButton:
        return kDetailButtonSide;
    }
    return 0;
}

double TableViewCell::editControlWidth() const {
    // Space for the edit control is kept only in edit mode with a style other than None.
    return editing_ && editingStyle_ != TableViewCellEditingStyle::None ? kEditControlWidth : 0;
}

// Right-aligned at the margin, centred vertically, and moved left by revealed_ so it travels with
// the content.
Rect TableViewCell::accessoryRect() const {
    double w = accessoryWidth();
    if (w <= 0) return {};
    double h = accessoryView_ ? accessoryView_->frame().height()
               : accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator ? kChevronHeight
               : accessoryType_ == TableViewCellAccessoryType::Checkmark           ? kCheckHeight
                                                                                   : kDetailButtonSide;
    double shift = -revealed_;
    Rect b = bounds();
    return {b.width() - kHorizontalMargin - w + shift, (b.height() - h) / 2, w, h};
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double w = b.width(), h = b.height();
    // The content runs from the edit control to the gap before the accessory, moved left by the
    // reveal. For example, width 320 with no accessory and no edit mode, revealed 30: the content
    // frame is x -30, width 320.
    double left = editControlWidth();
    double shift = -revealed_;
    double accW = accessoryWidth();
    // With no accessory the content reaches the full width.
    double right = accW > 0 ? w - kHorizontalMargin - accW - kAccessoryGap : w;
    contentView_->setFrame({left + shift, 0, std::max(0.0, right - left), h});
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    if (accessoryView_) accessoryView_->setFrame(accessoryRect());
    controlsOverlay_->setFrame(b);
    bringSubviewToFront(controlsOverlay_.get());
    controlsOverlay_->setNeedsDisplay();
    if (deleteButton_) {
        // It comes in at the content's right edge, as far as the content has moved.
        deleteButton_->setFrame({w - revealed_, 0, kDeleteButtonWidth, h});
        for (auto& sub : deleteButton_->subviews())
            sub->setFrame({0, 0, kDeleteButtonWidth, h});
        bringSubviewToFront(deleteButton_.get());
    }
    // A hairline along the bottom, inset from both sides and never negative in width.
    separatorView_->setFrame({separatorInset_.left, h - kSeparatorHeight,
                              std::max(0.0, w - separatorInset_.left - separatorInset_.right),
                              kSeparatorHeight});
    bringSubviewToFront(separatorView_.get());
    // Labels are placed in the content view's own coordinates, so the reveal shift is not applied
    // twice.
    layoutLabels({0, 0, contentView_->frame().width(), h});
}

void TableViewCell::layoutLabels(Rect content) {
    const double m = kHorizontalMargin;
    double x = m;
    double h = content.height();
    // The image is scaled to fit the row height, keeping its aspect ratio. A 40×20 image in a
    // 44-high row keeps side 20 and width 40. A 60×60 image becomes 44×44. The text then starts
    // one margin after it.
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        double side = std::min(s.height, h);
        // A zero-height image keeps its width rather than dividing by zero.
        double iw = s.height > 0 ? s.width * side / s.height : s.width;
        imageView_->setFrame({m, (h - side) / 2, iw, side});
        x = m + iw + m;
    } else if (imageView_) {
        // An image view with no image collapses to zero width, so the text starts at the margin.
        imageView_->setFrame({m, 0, 0, h});
    }
    double avail = std::max(0.0, content.width() - x - m);
    auto text = textLabel_;
    auto detail = detailTextLabel_;
    switch (style_) {
    case TableViewCellStyle::Default:
        if (text) text->setFrame({x, 0, avail, h});
        break;
    case TableViewCellStyle::Subtitle: {
        double th = text ? TextMeasure::lineHeight(text->font()) : 0;
        // The detail line counts only when it has text; the one or two lines are centred
        // vertically together.
        double dh = detail && !detail->text().empty() ? TextMeasure::lineHeight(detail->font()) : 0;
        double y = (h - th - dh) / 2;
        if (text) text->setFrame({x, y, avail, th});
        if (detail) detail->setFrame({x, y + th, avail, dh});
        break;
    }
    case TableViewCellStyle::Value1: {
        // The detail's measured width is capped at half the space; the title gets the rest, less
        // an 8-point gap when the detail is non-empty.
        double dw =
            detail ? std::min(TextMeasure::measure(detail->text(), detail->font()).width, avail / 2) : 0;
        if (detail) detail->setFrame({content.width() - m - dw, 0, dw, h});
        if (text) text->setFrame({x, 0, std::max(0.0, avail - dw - (dw > 0 ? 8 : 0)), h});
        break;
    }
    case TableViewCellStyle::Value2: {
        // Value2 uses a fixed title column from the margin, ignoring any image, with the detail 6
        // points after it.
        if (text) text->setFrame({m, 0, kValue2TitleWidth, h});
        double dx = m + kValue2TitleWidth + 6;
        if (detail) detail->setFrame({dx, 0, std::max(0.0, content.width() - dx - m), h});
        break;
    }
    }
}

TableViewCell::Part TableViewCell::partAtPoint(Point p) const {
    double w = bounds().width();
    // The delete button is checked first, then the edit-control strip, then the detail button
    // together with the gap to its left. A custom accessory view is never reported, so touches on
    // it count as content.
    if (showingDelete_ && revealed_ > 0 && p.x >= w - revealed_) return Part::DeleteButton;
    if (editControlWidth() > 0 && p.x < kEditControlWidth) return Part::EditControl;
    if (accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton && !accessoryView_) {
        Rect r = accessoryRect();
        if (p.x >= r.minX() - kAccessoryGap) return Part::Accessory;
    }
    return Part::Content;
}

// The cell paints nothing itself; its controls are painted by the overlay, above the content.
void TableViewCell::draw(cairo_t*) {}

void TableViewCell::drawControls(cairo_t* cr) {
    Rect b = bounds();
    double h = b.height();
    if (double ew = editControlWidth(); ew > 0) {
        bool insert = editingStyle_ == TableViewCellEditingStyle::Insert;
        // The circle moves left with the reveal, in step with the content.
        double cx = ew / 2 - revealed_, cy = h / 2, r = 11;
        setSourceColor(cr, insert ? kInsertGreen : kDeleteRed);
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_fill(cr);
        setSourceColor(cr, Color::white());
        cairo_set_line_width(cr, 2);
        if (showingDelete_) { // the bar turns upright while the delete button shows
            cairo_move_to(cr, cx, cy - 6);
            cairo_line_to(cr, cx, cy + 6);
        } else {
            cairo_move_to(cr, cx - 6, cy);
            cairo_line_to(cr, cx + 6, cy);
        }
        // The insert style adds a vertical stroke to the horizontal one, giving a plus.
        if (insert) {
            cairo_move_to(cr, cx, cy - 6);
            cairo_line_to(cr, cx, cy + 6);
        }
        cairo_stroke(cr);
    }
    // A custom accessory view draws itself, so no built-in glyph is drawn.
    if (accessoryView_) return;
    Rect a = accessoryRect();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (accessoryType_) {
    case TableViewCellAccessoryType::None:
        break;
    // Two strokes from the top-left and bottom-left corners of the accessory rect meet at the
    // middle of its right edge.
    case TableViewCellAccessoryType::DisclosureIndicator:
        setSourceColor(cr, kChevronGrey);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, a.minX() + 1, a.minY() + 1);
        cairo_line_to(cr, a.maxX() - 1, a.midY());
        cairo_line_to(cr, a.minX() + 1, a.maxY() - 1);
        cairo_stroke(cr);
        break;
    case TableViewCellAccessoryType::Checkmark:
        setSourceColor(cr, kTint);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, a.minX() + 1, a.midY());
        cairo_line_to(cr, a.minX() + a.width() * 0.38, a.maxY() - 1);
        cairo_line_to(cr, a.maxX() - 1, a.minY() + 1);
        cairo_stroke(cr);
        break;
    // An outlined circle with a short vertical stroke and a filled dot above it.
    case TableViewCellAccessoryType::DetailDisclosureButton:
        setSourceColor(cr, kTint);
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, a.midX(), a.midY(), a.width() / 2 - 1, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, a.midX(), a.midY() - 1);
        cairo_line_to(cr, a.midX(), a.midY() + 5);
        cairo_stroke(cr);
        cairo_arc(cr, a.midX(), a.midY() - 5, 1.2, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    }
}

} // namespace platform::ui
