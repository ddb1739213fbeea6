/*
 * Shows a plain list of strings handed in by its owner and turns a tap into a search history entry
 * plus a call to onCompletion_. The owner must fill dataArray_ only after forcing the view to
 * load, because viewDidLoad empties it.
 */
#include "browse/SearchDownViewController.h"

#include "core/PListHandle.h"

using namespace platform::ui;

void SearchDownViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // Drops any entries set before the view loaded.
    dataArray_.clear();
}

int SearchDownViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(dataArray_.size());
}

std::shared_ptr<TableViewCell> SearchDownViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                      IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
    cell->textLabel()->setFont(Font::systemFontOfSize(13));
    cell->textLabel()->setText(path.row >= 0 && path.row < static_cast<int>(dataArray_.size()) ? dataArray_[path.row]
                                                                                                 : "");
    return cell;
}

void SearchDownViewController::tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) {
    // Without a completion a tap does nothing, not even a history entry.
    if (!onCompletion_ || path.row < 0 || path.row >= static_cast<int>(dataArray_.size())) return;
    const std::string entry = dataArray_[path.row];
    // The entry is stored in the history before the callback runs.
    PListHandle::addObjectToArrayValue("SearchHistory.plist", entry);
    // The callback may replace this list's entries.
    auto completion = onCompletion_;
    completion(entry, path.row);
}
