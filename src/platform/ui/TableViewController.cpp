/*
 * Builds a full-screen table for the screen's view and wires the controller in as its data source
 * and delegate. The first appearance loads the rows, and later appearances only drop the old
 * selection.
 */
#include "platform/ui/TableViewController.h"
#include "platform/ui/Application.h"

#include "platform/foundation/Device.h"

namespace platform::ui {

std::shared_ptr<TableView> TableViewController::tableView() {
    return std::static_pointer_cast<TableView>(viewPtr());
}

void TableViewController::loadView() {
    Size s{Screen::mainScreen().width(), Screen::mainScreen().height()};
    auto table = View::make<TableView>(Rect{0, 0, s.width, s.height}, style_);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto table = tableView();
    // reloadData runs only on the first appearance. After that the rows stay as they are unless
    // the subclass reloads them.
    if (!loaded_) {
        loaded_ = true;
        table->reloadData();
    } else if (clearsSelection_) {
        // Each selected row is deselected with the same animated flag as the appearance itself.
        for (auto p : table->indexPathsForSelectedRows())
            table->deselectRowAtIndexPath(p, animated);
    }
}

} // namespace platform::ui
