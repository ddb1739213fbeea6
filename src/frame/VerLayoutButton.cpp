/*
 * Lays the button out vertically: the image is centred at the top and the title spans the full
 * width below it.
 */
#include "frame/VerLayoutButton.h"

using namespace platform::ui;

void VerLayoutButton::layoutSubviews() {
    // The base layout sizes the image and the title first; only their positions change here.
    Button::layoutSubviews();
    double w = bounds().width();
    ImageView& image = imageView();
    image.setCenter({w / 2, image.frame().height() / 2});
    Label& title = titleLabel();
    title.setFrame(Rect(0, image.frame().height() + 8, w, title.frame().height()));
    title.setTextAlignment(TextAlignment::Center);
}
