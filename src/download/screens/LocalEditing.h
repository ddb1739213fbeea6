// The "删除"/"完成" button that both local library screens put in the navigation bar to switch
// their table's editing mode.
#pragma once
#include <functional>
#include <memory>

#include "core/CommonFunction.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace local_editing {

// Makes the button, with `action` on a tap, and sets it as the screen's right bar item.
inline std::shared_ptr<platform::ui::Button> installEditButton(platform::ui::ViewController& screen,
                                                               std::function<void()> action) {
    auto button = CommonFunction::navButton("删除");
    button->setFrame(platform::ui::Rect(0, 0, 40, 17));
    button->addTarget(
        &screen, [action = std::move(action)](platform::ui::Control&) { action(); },
        platform::ui::ControlEvent::TouchUpInside);
    screen.navigationItem().setRightBarButtonItem(platform::ui::BarButtonItem::withCustomView(button));
    return button;
}

// Flips `inEdit`, retitles the button and sets the table's editing mode without animation.
inline void toggle(bool& inEdit, platform::ui::Button& button, platform::ui::TableView& table) {
    inEdit = !inEdit;
    button.setTitle(inEdit ? "完成" : "删除");
    table.setEditing(inEdit, false);
}

} // namespace local_editing
