/*
 * Draws a rating as two stacked images. initialize, run from didCreate, makes the grey stars and
 * the coloured stars, pins both to the left edge, centres them vertically and hides them. setStar
 * shows the grey layer and cuts the coloured one to rating/10 of the 62-point width.
 */
#include "frame/StarLabel.h"

#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

void StarLabel::initialize() {
    setBackgroundColor(Color::clear());
    setFrame(Rect(0, 0, kWidth, kHeight));
    maskImg_ = View::newAutoLayoutView<ImageView>();
    maskImg_->setImage(Image::named("rating_gray"));
    topImg_ = View::newAutoLayoutView<ImageView>();
    topImg_->setImage(Image::named("rating"));
    // Each image is pinned to the left with no width constraint, so its width follows its picture.
    for (auto& [name, img] : {std::pair{"maskImg", maskImg_}, std::pair{"topImg", topImg_}}) {
        addSubview(img);
        addConstraints(LayoutConstraint::constraintsWithVisualFormat(std::string("H:|[") + name + "]",
                                                                     LayoutFormatNone, {}, {{name, img}}));
        addConstraint(LayoutConstraint::constraintWithItem(img, LayoutAttribute::CenterY,
                                                           LayoutRelation::Equal, shared_from_this(),
                                                           LayoutAttribute::CenterY, 1, 0));
        img->setHidden(true);
    }
}

void StarLabel::setStar(double rating) {
    // The width in points is rating × 6.2. For example 7.5 gives 46.5 and 10 gives the full 62.
    float w = float(rating) * 62.0f / 10.0f;
    auto full = Image::named("rating");
    topImg_->setImage(full);
    // A rating of 0 or below, or a missing picture, leaves only the grey stars.
    if (w > 0 && full) {
        // The picture may be drawn at 2x: cut in its pixels, not in points.
        double s = full->scale();
        // Example: at scale 2, a width of 46.5 points becomes a crop of 93 × 24 pixels, which is
        // again 46.5 × 12 points.
        topImg_->setImage(full->croppedToPixels(Rect(0, 0, double(w) * s, kHeight * s), s));
        topImg_->setHidden(false);
    } else {
        topImg_->setHidden(true);
    }
    maskImg_->setHidden(false);
    // The crop changed the picture's size, so the view's intrinsic width must be measured again.
    topImg_->invalidateIntrinsicContentSize();
    setNeedsLayout();
}
