/*
 * Keeps a button's title label and image view in step with per-state titles, colours and images,
 * and sizes and places them. Each setter stores a value in a map keyed by control-state bits and
 * calls refreshContent, which resolves every value for the current state through lookup and pushes
 * it into the subviews, making them on first need. intrinsicContentSize and layoutSubviews read
 * the subviews' current content, so refreshContent must run before them. In the image-after-title
 * mode, the image is recoloured to the title colour and placed by titleThenImage.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include <cairo.h>

namespace platform::ui {

namespace {
// The title colour a System button falls back to when no colour is stored for the state and the
// state is not disabled.
const Color kSystemTint = Color::rgba(0, 0.478, 1);

// The image's shape filled with one colour.
std::shared_ptr<Image> imageInColour(const Image& source, Color c) {
    // The result has the source's size and scale, so the mask lines up pixel for pixel at offset
    // zero.
    auto out = Image::blank(source.size(), source.scale());
    cairo_t* cr = cairo_create(out->surface());
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    // The source's alpha is the mask, so the colour lands only where the source is opaque and its
    // own colours are dropped.
    cairo_mask_surface(cr, source.surface(), 0, 0);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(out->surface());
    return out;
}
} // namespace

Button::Button() = default;

Button::Button(Rect frame) : Control(frame) {}

std::shared_ptr<Button> Button::buttonWithType(ButtonType t) {
    // For a System button, setting the font makes the title label at once, and titleLabel() runs
    // refreshContent itself.
    auto b = View::make<Button>();
    b->type_ = t;
    if (t == ButtonType::System) b->titleLabel().setFont(Font::systemFontOfSize(15));
    b->refreshContent();
    return b;
}

// An exact match on the full state wins. Otherwise the disabled, selected and highlighted bits are
// tried in that order, then normal. For example, with entries only for normal and selected, state
// highlighted|selected misses exactly, has no disabled bit, and matches on selected.
template <class T> std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // A combined state falls back to its most telling single bit, then to normal.
    for (unsigned bit :
         {unsigned(ControlStateDisabled), unsigned(ControlStateSelected), unsigned(ControlStateHighlighted)})
        if (state & bit)
            if (auto it = m.find(bit); it != m.end()) return it->second;
    // nullopt only when the map has neither a matching bit nor a normal entry; callers pick their
    // own default.
    if (auto it = m.find(ControlStateNormal); it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    refreshContent();
}

void Button::setTitleColor(Color c, unsigned state) {
    titleColors_[state] = c;
    refreshContent();
}

void Button::setTitleShadowColor(Color c, unsigned state) {
    titleShadowColors_[state] = c;
    refreshContent();
}

Color Button::titleShadowColorForState(unsigned state) const {
    return lookup(titleShadowColors_, state).value_or(Color::clear());
}

void Button::setImage(std::shared_ptr<Image> img, unsigned state) {
    // A null image removes the state's entry, so that state falls back through lookup again rather
    // than showing no image.
    if (img)
        images_[state] = std::move(img);
    else
        images_.erase(state);
    refreshContent();
}

void Button::setBackgroundImage(std::shared_ptr<Image> img, unsigned state) {
    if (img)
        backgrounds_[state] = std::move(img);
    else
        backgrounds_.erase(state);
    refreshContent();
}

std::string Button::titleForState(unsigned state) const {
    return lookup(titles_, state).value_or("");
}

Color Button::titleColorForState(unsigned state) const {
    // A stored colour beats the type defaults. A System button with none is half white when
    // disabled, otherwise the tint. A Custom button defaults to white.
    if (auto c = lookup(titleColors_, state)) return *c;
    if (type_ == ButtonType::System) {
        if (state & ControlStateDisabled) return Color::white(0.5, 1);
        return kSystemTint;
    }
    return Color::white();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    return lookup(images_, state).value_or(nullptr);
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

Label& Button::titleLabel() {
    // Made lazily. Adding it as a subview and refreshing at once means the label shows the current
    // state's title as soon as it exists.
    if (!titleLabel_) {
        titleLabel_ = View::make<Label>();
        titleLabel_->setFont(Font::systemFontOfSize(15));
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
        addSubview(titleLabel_);
        refreshContent();
    }
    return *titleLabel_;
}

ImageView& Button::imageView() {
    if (!imageView_) {
        imageView_ = View::make<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        // Inserted at index 0, so it sits behind the title label and any other subviews.
        insertSubview(imageView_, 0);
        refreshContent();
    }
    return *imageView_;
}

void Button::setContentEdgeInsets(EdgeInsets e) {
    contentInsets_ = e;
    // Content insets change the intrinsic size. Title and image insets only shift frames in
    // layoutSubviews, so those setters just request layout.
    invalidateIntrinsicContentSize();
}

void Button::setTitleEdgeInsets(EdgeInsets e) {
    titleInsets_ = e;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets e) {
    imageInsets_ = e;
    setNeedsLayout();
}

void Button::stateDidChange() {
    // Content is refreshed for the new state before Control's own handling runs.
    refreshContent();
    Control::stateDidChange();
}

void Button::refreshContent() {
    unsigned s = state();
    std::string title = titleForState(s);
    // Creating the label re-enters this method, which then finishes the whole refresh, so this
    // pass stops to avoid doing it twice.
    if (!title.empty() && !titleLabel_) {
        titleLabel(); // calls back here once made
        return;
    }
    if (titleLabel_) {
        titleLabel_->setText(title);
        Color c = titleColorForState(s);
        // Only the default System colour dims when highlighted: an alpha of 1 becomes 0.2. An
        // explicitly stored colour for the state is used as is.
        if (type_ == ButtonType::System && (s & ControlStateHighlighted) && !lookup(titleColors_, s))
            c.a *= 0.2;
        titleLabel_->setTextColor(c);
        // A label's shadow colour is touched only once some shadow colour has been stored for any
        // state.
        if (!titleShadowColors_.empty()) titleLabel_->setShadowColor(titleShadowColorForState(s));
        titleLabel_->setHidden(title.empty());
    }
    auto img = imageForState(s);
    // Same pattern as the label: imageView() calls back here and completes the refresh.
    if (img && !imageView_) {
        imageView();
        return;
    }
    if (imageView_) {
        // In image-after-title mode, the image is redrawn in the title colour for the state,
        // without the highlight dimming applied above.
        if (img && arrowGap_) {
            const Color c = titleColorForState(s);
            // The recoloured copy is reused until the image pointer or the colour differs, so
            // repeated refreshes in one state repaint nothing.
            if (img != tintSource_ || !(c == tintColour_)) {
                tintSource_ = img;
                tintColour_ = c;
                tinted_ = imageInColour(*img, c);
            }
            img = tinted_;
        }
        imageView_->setImage(img);
        imageView_->setHidden(!img);
    }
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::intrinsicContentSize() const {
    Size img = imageView_ && imageView_->image() ? imageView_->image()->size() : Size{0, 0};
    Size title =
        titleLabel_ && !titleLabel_->text().empty() ? titleLabel_->intrinsicContentSize() : Size{0, 0};
    // Example: image 10×10, title 40×18 and gap 4 give 54×18. A 60×30 background raises it to
    // 60×30, and insets of 5 on every side make 70×40.
    double w = img.width + title.width, h = std::max(img.height, title.height);
    // The gap counts only when both an image and a non-empty title take width.
    if (arrowGap_ && img.width > 0 && title.width > 0) w += *arrowGap_;
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return {w + contentInsets_.left + contentInsets_.right, h + contentInsets_.top + contentInsets_.bottom};
}

Size Button::sizeThatFits(Size) const {
    return intrinsicContentSize();
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    Rect b = bounds();
    Rect content(contentInsets_.left, contentInsets_.top,
                 b.width() - contentInsets_.left - contentInsets_.right,
                 b.height() - contentInsets_.top - contentInsets_.bottom);
    Size img = imageView_ && imageView_->image() ? imageView_->image()->size() : Size{0, 0};
    Size title =
        titleLabel_ && !titleLabel_->text().empty() ? titleLabel_->intrinsicContentSize() : Size{0, 0};
    if (arrowGap_) {
        auto frames = titleThenImage(content, title, img, *arrowGap_);
        if (imageView_) imageView_->setFrame(frames.image);
        if (titleLabel_) titleLabel_->setFrame(frames.title);
        return;
    }
    // The title shrinks to what is left beside the image, never below zero. The image keeps its
    // size.
    title.width = std::min(title.width, std::max(0.0, content.width() - img.width));
    title.height = std::min(title.height, std::max(0.0, content.height()));
    // Image then title, side by side, centred as a group; each inset moves its own part.
    double x = content.x() + (content.width() - img.width - title.width) / 2;
    if (imageView_) {
        // Half the inset difference is applied: a left image inset of 10 moves the image 5 to the
        // right.
        double ix = x + (imageInsets_.left - imageInsets_.right) / 2;
        double iy =
            content.y() + (content.height() - img.height) / 2 + (imageInsets_.top - imageInsets_.bottom) / 2;
        imageView_->setFrame(Rect(ix, iy, img.width, img.height));
    }
    if (titleLabel_) {
        double tx = x + img.width + (titleInsets_.left - titleInsets_.right) / 2;
        double ty = content.y() + (content.height() - title.height) / 2 +
                    (titleInsets_.top - titleInsets_.bottom) / 2;
        titleLabel_->setFrame(Rect(tx, ty, title.width, title.height));
    }
}

void Button::setImageAfterTitle(double gap) {
    arrowGap_ = gap;
    refreshContent();
}

Button::TitleImageFrames Button::titleThenImage(Rect content, Size title, Size image, double gap) {
    const bool both = title.width > 0 && image.width > 0;
    const double space = both ? gap : 0;
    // A title too long for the content gives way; the arrow keeps its size.
    title.width = std::min(title.width, std::max(0.0, content.width() - image.width - space));
    title.height = std::min(title.height, std::max(0.0, content.height()));
    const double x = content.x() + (content.width() - title.width - space - image.width) / 2;
    return {Rect(x, content.y() + (content.height() - title.height) / 2, title.width, title.height),
            Rect(x + title.width + space, content.y() + (content.height() - image.height) / 2, image.width,
                 image.height)};
}

void Button::draw(cairo_t* cr) {
    // The state's background image is stretched over the whole bounds. Without one, this method
    // draws nothing.
    if (auto bg = currentBackgroundImage())
        bg->drawInRect(cr, Rect(0, 0, bounds().width(), bounds().height()));
}

} // namespace platform::ui
