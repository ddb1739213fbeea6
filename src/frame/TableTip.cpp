/*
 * Builds an empty-list tip as the table's header view, with the empty-box picture and a grey,
 * centred message.
 */
#include "frame/TableTip.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

void tip(TableView& table, const std::string& message) {
    // Laying out first makes the bounds the table's real size before the header is sized from
    // them.
    table.layoutIfNeeded();
    Rect b = table.bounds();
    auto header = View::make(Rect(0, 0, b.width(), b.height()));
    auto image = View::make<ImageView>(Image::named("icon_empty"));
    // Without the picture, the view is 0 × 0 and the message starts 20 points under the centre
    // point. Example: in a 375 × 600 table a 100-point picture is centred at (187.5, 200), and the
    // message starts at y 270.
    Size s = image->image() ? image->image()->size() : Size{0, 0};
    image->setFrame(Rect(0, 0, s.width, s.height));
    image->setCenter({b.width() / 2, b.height() / 2 - 100});
    header->addSubview(image);

    auto label = View::make<Label>();
    label->setFont(Font::systemFontOfSize(15));
    label->setTextColor(Color::rgb255(153, 153, 153));
    label->setTextAlignment(TextAlignment::Center);
    label->setText(message);
    double h = label->intrinsicContentSize().height;
    label->setFrame(Rect(0, image->frame().maxY() + 20, b.width(), h));
    header->addSubview(label);
    table.setTableHeaderView(header);
}
