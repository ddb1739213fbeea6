/*
 * Keeps the favourites list in step with the favourites file. Each appearance rereads the whole
 * file into listData_, and the table draws straight from that vector. A single delete changes the
 * file first, then the vector, then the table. Clearing everything goes through an alert whose
 * delegate is this controller. viewDidLoad must run before any table callback, since it creates
 * tb_data_ and viewsetup then wires it up.
 */
#include "browse/MyFavViewController.h"

#include "browse/ListViewCell.h"
#include "browse/ListUnderNavigationBar.h"
#include "core/CommonFunction.h"
#include "core/PListHandle.h"
#include "frame/Handovers.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"

using namespace platform::ui;

// Cuts the table's and the alert's links back to this controller, so neither can reach it
// afterwards through its data source or delegate.
MyFavViewController::~MyFavViewController() {
    if (tb_data_) {
        tb_data_->setDataSource(nullptr);
        tb_data_->setDelegate(nullptr);
    }
    if (alert_) alert_->setDelegate(nullptr);
}

void MyFavViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Right bar button: a custom view with a fixed 40 by 17 frame; a tap runs cleanData, which
    // only asks the question and deletes nothing yet.
    auto clean = CommonFunction::navButton("清空");
    clean->setFrame(Rect(0, 0, 40, 17));
    clean->addTarget(
        this, [this](Control&) { cleanData(); }, ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(clean));
    tb_data_ = View::newAutoLayoutView<TableView>();
    addListUnderNavigationBar(*this, tb_data_);
    // viewsetup dereferences tb_data_, so it must come after the table is created just above.
    viewsetup();
}

void MyFavViewController::viewsetup() {
    setTitle("我的收藏");
    tb_data_->setDataSource(this);
    tb_data_->setDelegate(this);
    CommonFunction::setExtraCellLineHidden(*tb_data_);
}

void MyFavViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    logPageView("Collection", true);
}

void MyFavViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // Rereads the file on every appearance, so favourites added on the detail screen show on
    // return; when arrayWithList gives nothing the list stays empty rather than keeping old rows.
    listData_.clear();
    if (auto list = VideoFavorite::arrayWithList(PListHandle::getAllValues(kFile, -1)))
        listData_ = std::move(*list);
    tb_data_->reloadData();
}

void MyFavViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    logPageView("Collection", false);
}

void MyFavViewController::cleanData() {
    // An earlier alert loses its delegate before it is replaced, so only the newest question can
    // clear the file.
    if (alert_) alert_->setDelegate(nullptr);
    alert_ = AlertView::create("删除提示", "是否删除所有收藏记录？", this, "取消", {"删除"});
    alert_->show();
}

void MyFavViewController::alertViewClickedButtonAtIndex(AlertView& alert, long buttonIndex) {
    // Any button other than cancel, here only "删除", empties the file, then the list, then the
    // table.
    if (buttonIndex == alert.cancelButtonIndex()) return;
    PListHandle::cleanPlist(kFile, PListHandle::List);
    listData_.clear();
    tb_data_->reloadData();
}

int MyFavViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(listData_.size());
}

std::optional<double> MyFavViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return ListViewCell::customHeightForCell();
}

std::shared_ptr<TableViewCell> MyFavViewController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    // A reused cell that is not a ListViewCell casts to null and is replaced by a new one.
    auto cell = std::dynamic_pointer_cast<ListViewCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) cell = ListViewCell::initWithStyle(TableViewCellStyle::Default, kCellIdentifier);
    // Rows out of range or holding a null favourite are left as they were dequeued.
    if (path.row >= 0 && path.row < static_cast<int>(listData_.size()) && listData_[path.row])
        cell->valueForCell2(*listData_[path.row]);
    return cell;
}

void MyFavViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(listData_.size()) || !listData_[path.row]) return;
    // A favourite without an id still opens the detail, with an empty id.
    performSegueWithIdentifier("toDetail", DetailHandover{listData_[path.row]->vid().value_or("")});
}

void MyFavViewController::tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                                      IndexPath path) {
    if (style != TableViewCellEditingStyle::Delete) return;
    if (path.row < 0 || path.row >= static_cast<int>(listData_.size())) return;
    const auto favorite = listData_[path.row];
    // The file is changed by the title's id, so that a file changed behind the list loses the
    // swiped title and no other.
    if (favorite && favorite->vid()) {
        const std::string vid = *favorite->vid();
        // A string videoId is compared directly and any other value by its JSON text, so a stored
        // number 42 matches vid "42"; entries that are not objects, or have no videoId, never
        // match.
        PListHandle::removeValueWithBlock(kFile, [&vid](const platform::Json& entry) {
            auto it = entry.is_object() ? entry.find("videoId") : entry.end();
            if (!entry.is_object() || it == entry.end()) return false;
            return (it->is_string() ? it->get<std::string>() : it->dump()) == vid;
        });
    } else {
        // Without an id the entry is removed by position, which relies on the file keeping the
        // list's order.
        PListHandle::removeValueForIndex(kFile, path.row);
    }
    // The vector shrinks before the row is deleted, so the row count the table reads afterwards is
    // already one less.
    listData_.erase(listData_.begin() + path.row);
    table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Bottom);
}
