/*
 * Sets up a plain white screen with one centred grey label telling the person to watch in a
 * browser.
 */
#include "playback/DetailWebViewController.h"

#include "platform/ui/Label.h"

using namespace platform::ui;

void DetailWebViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("网页");
    view().setBackgroundColor(Color::white());
    // Inset 20 on each side, so a 375-wide view gives a 335-wide label.
    auto label = View::make<Label>(Rect(20, 120, view().frame().width() - 40, 30));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::rgb255(102, 102, 102));
    label->setText("请在浏览器中观看");
    view().addSubview(label);
}
