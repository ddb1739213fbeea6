/*
 * Builds the viewing-history list from the store. Each time the screen appears, the records are
 * grouped by local calendar day into listData_, and the table's data source and delegate methods
 * read only listData_. A tap hands the record to the player or to the detail page through a segue.
 * Deleting edits the store and listData_ together, so the table's counts stay in step with its
 * rows. The alert and the table hold this page as delegate, so the destructor detaches both.
 */
#include "browse/HistoryViewController.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "browse/ViewHistoryCell.h"
#include "browse/ListUnderNavigationBar.h"
#include "core/CommonFunction.h"
#include "core/SiteInfo.h"
#include "core/SqliteHandle.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"

using namespace platform::ui;

namespace {

const Color kBackground = Color::rgb255(250, 250, 250);

// Accepts only "YYYY-MM-DD hh:mm:ss" with nothing after it: any trailing character is stored
// through %c, so sscanf answers 7 and the text is rejected. Text that stops before the seconds
// answers fewer than 6 and is also rejected.
std::optional<std::chrono::year_month_day> dayOf(const std::string& viewTime) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    char tail = 0;
    if (std::sscanf(viewTime.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &m, &d, &hh, &mm, &ss, &tail) != 6)
        return std::nullopt;
    // An impossible month or day, such as month 13 or day 31 in a 30-day month, makes day.ok()
    // false. The seconds may reach 60 to allow a leap second.
    std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{unsigned(m)}, std::chrono::day{unsigned(d)}};
    if (!day.ok() || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
    return day;
}

// Today is read from the device's local time zone, so the "今天" and "昨天" boundaries move with the
// zone rather than with UTC.
HistoryViewController::Day localToday() {
    const std::time_t now = static_cast<std::time_t>(platform::epochNow());
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

} // namespace

// The three groups are always built in the order today, yesterday, earlier, and only the non-empty
// ones are copied out. A section index is therefore a position among the groups that hold records,
// not a fixed group.
std::vector<HistoryViewController::Group>
HistoryViewController::groupByDay(const std::vector<std::shared_ptr<VideoHistory>>& records, Day today) {
    using namespace std::chrono;
    const year_month_day todayDate{year{today.year}, month{unsigned(today.month)}, day{unsigned(today.day)}};
    // Going through sys_days handles month and year boundaries: the day before the first of a
    // month is the previous month's last day.
    const year_month_day yesterday{sys_days{todayDate} - days{1}};
    Group groups[3] = {{"今天", {}}, {"昨天", {}}, {"更早", {}}};
    for (const auto& record : records) {
        if (!record) continue;
        // A record with no view time, or one that does not parse, yields nullopt. nullopt equals
        // neither date, so such a record falls into "更早".
        const auto date = dayOf(record->viewTime().value_or(""));
        const int index = date == todayDate ? 0 : date == yesterday ? 1 : 2;
        groups[index].data.push_back(record);
    }
    std::vector<Group> out;
    for (auto& g : groups)
        if (!g.data.empty()) out.push_back(std::move(g));
    return out;
}

PlayHandover HistoryViewController::playHandoverFor(const VideoHistory& record) {
    PlayHandover handover;
    handover.videoInfo = std::make_shared<VideoInfo>();
    handover.videoInfo->setTitle(record.videoTitle());
    handover.videoInfo->setVid(record.videoid());
    handover.videoPlay = std::make_shared<VideoPlay>();
    // A missing or non-numeric episode number becomes 0. The number is parsed once and rendered
    // again for the completion lookup, so "07" is looked up as "7".
    const long number = std::strtol(record.number().value_or("0").c_str(), nullptr, 10);
    handover.videoPlay->setNumber(static_cast<std::uint64_t>(number));
    handover.videoPlay->setTitle(record.numberTitle());
    handover.videoPlay->setIsMp4(record.isMp4());
    handover.siteInfo = std::make_shared<SiteInfo>();
    handover.siteInfo->setSite(record.site());
    // Marked local because only records whose isLocal() is true reach this handover (see
    // tableViewDidSelectRowAtIndexPath).
    handover.isLocal = true;
    handover.localCompleted = SqliteHandle::completedByVideo(record.videoid().value_or(""), record.site().value_or(""),
                                                             std::to_string(number));
    return handover;
}

// The table and the alert can outlive this page, so their back-pointers to it are cleared before
// it goes.
HistoryViewController::~HistoryViewController() {
    if (dataTable_) {
        dataTable_->setDataSource(nullptr);
        dataTable_->setDelegate(nullptr);
    }
    if (alert_) alert_->setDelegate(nullptr);
}

void HistoryViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view().setBackgroundColor(kBackground);
    // The "清空" button's action captures this raw; it only asks for confirmation through
    // cleanHistory.
    auto clean = CommonFunction::navButton("清空");
    clean->setFrame(Rect(0, 0, 40, 17));
    clean->addTarget(
        this, [this](Control&) { cleanHistory(); }, ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(clean));
    listData_.clear();
    // The table must exist before viewsetup, which sets its data source and delegate.
    dataTable_ = View::newAutoLayoutView<TableView>();
    addListUnderNavigationBar(*this, dataTable_);
    viewsetup();
}

void HistoryViewController::viewsetup() {
    setTitle("观看记录");
    dataTable_->setDataSource(this);
    dataTable_->setDelegate(this);
    dataTable_->setBackgroundColor(kBackground);
    CommonFunction::setExtraCellLineHidden(*dataTable_);
}

void HistoryViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // Reloaded on every appearance, so records added on other screens show when the user comes
    // back.
    buildData(SqliteHandle::historyList());
    dataTable_->reloadData();
}

void HistoryViewController::buildData(const std::vector<std::shared_ptr<VideoHistory>>& records) {
    listData_ = groupByDay(records, localToday());
}

void HistoryViewController::cleanHistory() {
    // A previous alert may still be on screen or retained elsewhere; it is detached so only the
    // new one can trigger the delete.
    if (alert_) alert_->setDelegate(nullptr);
    alert_ = AlertView::create("删除提示", "是否删除所有观看记录？", this, "取消", {"删除"});
    alert_->show();
}

void HistoryViewController::alertViewClickedButtonAtIndex(AlertView& alert, long buttonIndex) {
    // Every button except cancel, which is only "删除", empties the store. listData_ is cleared
    // directly instead of being read back from the store.
    if (buttonIndex == alert.cancelButtonIndex()) return;
    SqliteHandle::removeHistory(std::nullopt); // no key: every record
    listData_.clear();
    dataTable_->reloadData();
}

// Returns nullptr for any path outside listData_, so callers skip stale or invalid paths instead
// of indexing past the end.
std::shared_ptr<VideoHistory> HistoryViewController::recordAt(IndexPath path) const {
    if (path.section < 0 || path.section >= static_cast<int>(listData_.size())) return nullptr;
    const auto& data = listData_[path.section].data;
    if (path.row < 0 || path.row >= static_cast<int>(data.size())) return nullptr;
    return data[path.row];
}

int HistoryViewController::numberOfSectionsInTableView(TableView&) {
    return static_cast<int>(listData_.size());
}

int HistoryViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(listData_.size())) return 0;
    return static_cast<int>(listData_[section].data.size());
}

std::shared_ptr<TableViewCell> HistoryViewController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    // Reuses a queued cell when one of the right class is available, and creates one otherwise.
    auto cell = std::dynamic_pointer_cast<ViewHistoryCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) cell = ViewHistoryCell::initWithStyle(TableViewCellStyle::Default, kCellIdentifier);
    if (auto record = recordAt(path)) cell->valueForCell(*record);
    return cell;
}

std::optional<double> HistoryViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return ViewHistoryCell::customHeight();
}

std::optional<double> HistoryViewController::tableViewHeightForHeaderInSection(TableView&, int) {
    return kHeaderHeight;
}

std::shared_ptr<View> HistoryViewController::tableViewViewForHeaderInSection(TableView&, int section) {
    const double width = Screen::mainScreen().uprightWidth();
    auto header = View::make<View>(Rect(0, 0, width, kHeaderHeight));
    header->setBackgroundColor(kBackground);
    // Two hairlines, at the top (y 0) and at y 29 of the 30-point header, frame the group title.
    for (double y : {0.0, 29.0})
        header->layer().addSublayer(CommonFunction::layerBorder(Rect(0, y, width, 0.6), Color::rgb255(229, 229, 229)));
    auto label = View::make<Label>(Rect(15, 7, 100, 15));
    label->setFont(Font::systemFontOfSize(15));
    label->setTextColor(Color::rgb255(102, 102, 102));
    if (section >= 0 && section < static_cast<int>(listData_.size())) label->setText(listData_[section].title);
    header->addSubview(label);
    return header;
}

void HistoryViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    auto record = recordAt(path);
    if (!record) return;
    // Records watched from a download go straight to the player; every other record opens the
    // detail page with its vid, which is empty if absent.
    if (record->isLocal())
        performSegueWithIdentifier("toPlay", playHandoverFor(*record));
    else
        performSegueWithIdentifier("toDetail", DetailHandover{record->videoid().value_or("")});
}

void HistoryViewController::tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                                        IndexPath path) {
    if (style != TableViewCellEditingStyle::Delete) return;
    auto record = recordAt(path);
    if (!record) return;
    // The store empties the whole table for a missing key: a record without one only leaves the list.
    if (record->m3u8Md5()) SqliteHandle::removeHistory(record->m3u8Md5());
    // The model is changed before the table is told, because the table checks its new row and
    // section counts against the data source during the delete.
    auto& group = listData_[path.section].data;
    group.erase(group.begin() + path.row);
    if (!group.empty()) {
        table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Bottom);
    } else {
        // When a group's last row goes, the whole section is removed. Deleting only the row would
        // leave numberOfSectionsInTableView one lower than the table expects.
        listData_.erase(listData_.begin() + path.section);
        table.deleteSections({path.section}, TableViewRowAnimation::Bottom);
    }
}
