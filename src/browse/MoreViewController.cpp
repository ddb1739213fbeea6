/*
 * Shows the settings screen as a grouped table with configuration, function and info sections. The
 * section and row indexes live in the SETTING_SECTION_ and SETTING_ROW_ members. viewDidLoad sets
 * them once: in review it drops the configuration section and the local row and moves the rest up.
 * Every data-source and delegate method matches paths against those members through isSection and
 * isRow. The non-Wi-Fi switch keeps its value in a plist file, and the download-count row shows
 * the stored choice's text, refreshed each time the screen appears.
 */
#include "browse/MoreViewController.h"

#include "browse/DownloadCountSettingViewController.h"
#include "browse/SettingCell.h"
#include "browse/ListUnderNavigationBar.h"
#include "core/AppState.h"
#include "core/CommonFunction.h"
#include "core/PListHandle.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"

using namespace platform::ui;

namespace {
// The switch value is read as the first value this plist gives.
constexpr const char* kWifiFile = "Wifi3GConfig.plist";
constexpr int kSwitchRow = 0;
constexpr int kDownloadCountRow = 1;

// The sign check comes before the cast, so a negative section can't wrap to a huge unsigned number
// that might equal a stored index.
bool isSection(int section, std::uint64_t index) {
    return section >= 0 && static_cast<std::uint64_t>(section) == index;
}
bool isRow(int row, std::uint64_t index) {
    return row >= 0 && static_cast<std::uint64_t>(row) == index;
}
} // namespace

std::string MoreViewController::storeReviewAddress() {
    return std::string("itms-apps://store.tavex.app/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
                       "?type=Purple+Software&id=") +
           kStoreId;
}

// Detaches the table's data source and delegate so a table that outlives this screen no longer
// calls back into it.
MoreViewController::~MoreViewController() {
    if (tb_data_) {
        tb_data_->setDataSource(nullptr);
        tb_data_->setDelegate(nullptr);
    }
}

void MoreViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("更多");
    inReview_ = AppState::shared().inReview();
    // In review the configuration section is gone and functions and info become sections 0 and 1.
    // The function section loses its local row, so history is row 0 and favourites row 1.
    if (inReview_) {
        SETTING_SECTION_CONFIG_ = kAbsent;
        SETTING_SECTION_FUNCTION_ = 0;
        SETTING_SECTION_INFO_ = 1;
        SETTING_ROW_FUNCTION_LOCAL_ = kAbsent;
        SETTING_ROW_FUNCTION_VIEW_HISTORY_ = 0;
        SETTING_ROW_FUNCTION_FAV_ = 1;
    }
    // The stored choice index picks which count text the download-count row shows.
    downloadNumStr_ = DownloadCountSettingViewController::choiceTexts()[DownloadCountSettingViewController::storedIndex()];
    tb_data_ = View::make<TableView>(TableViewStyle::Grouped);
    addListUnderNavigationBar(*this, tb_data_);
    tb_data_->setDataSource(this);
    tb_data_->setDelegate(this);
    CommonFunction::setExtraCellLineHidden(*tb_data_);
}

void MoreViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    logPageView("Setting", true);
    // In review the download-count row doesn't exist, so there is nothing to refresh.
    if (inReview_) return;
    downloadNumStr_ = DownloadCountSettingViewController::choiceTexts()[DownloadCountSettingViewController::storedIndex()];
    const int section = static_cast<int>(SETTING_SECTION_CONFIG_);
    // Reloads that one row, and only if the table already has it, so a changed count shows
    // whenever the screen reappears.
    if (tb_data_->numberOfSections() > section && tb_data_->numberOfRowsInSection(section) > kDownloadCountRow)
        tb_data_->reloadRowsAtIndexPaths({IndexPath::forRow(kDownloadCountRow, section)}, TableViewRowAnimation::None);
}

void MoreViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    logPageView("Setting", false);
}

bool MoreViewController::switchValueByRow(IndexPath path) const {
    if (!isSection(path.section, SETTING_SECTION_CONFIG_) || path.row != kSwitchRow) return false;
    const auto values = PListHandle::getAllValues(kWifiFile, -1);
    // Reads as off unless the first value is the boolean true; an empty result or a non-boolean
    // first value is off.
    return !values.empty() && values[0].is_boolean() && values[0].get<bool>();
}

// Only the switch row is stored; a call for any other path is dropped.
void MoreViewController::didSwitchChanged(bool on, IndexPath path) {
    if (!isSection(path.section, SETTING_SECTION_CONFIG_) || path.row != kSwitchRow) return;
    PListHandle::addObjectToArrayValueCheckBlock(kWifiFile, on, [](const platform::Json&) { return true; });
}

int MoreViewController::numberOfSectionsInTableView(TableView&) {
    // Two sections in review (functions and info), three otherwise.
    return inReview_ ? 2 : 3;
}

int MoreViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
    if (isSection(section, SETTING_SECTION_CONFIG_)) return 2;
    // Configuration holds the switch and download-count rows. Functions holds local, history and
    // favourites, with local dropped in review.
    if (isSection(section, SETTING_SECTION_FUNCTION_)) return inReview_ ? 2 : 3;
    if (isSection(section, SETTING_SECTION_INFO_)) return 1;
    return 0;
}

std::shared_ptr<TableViewCell> MoreViewController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    if (isSection(path.section, SETTING_SECTION_CONFIG_) && path.row == kSwitchRow) {
        // Switch cells are reused under their own identifier, and only a newly made cell gets this
        // screen as its delegate. Each switch reports back through didSwitchChanged with the index
        // path set below.
        auto cell = std::dynamic_pointer_cast<SettingCell>(table.dequeueReusableCellWithIdentifier("tb_cell1"));
        if (!cell) {
            cell = SettingCell::initWithStyle(TableViewCellStyle::Default, "tb_cell1");
            cell->setDelegate(std::dynamic_pointer_cast<MoreViewController>(shared_from_this()));
        }
        cell->lb_title()->setText("非wifi环境允许使用");
        cell->valueForCell(switchValueByRow(path));
        cell->setIndexPath(path);
        return cell;
    }
    if (isSection(path.section, SETTING_SECTION_CONFIG_)) {
        // The download-count cell is made fresh each time instead of dequeued.
        auto cell = TableViewCell::create(TableViewCellStyle::Value1, "tb_cell2");
        cell->textLabel()->setText("同时下载");
        cell->detailTextLabel()->setText(downloadNumStr_);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    const bool info = isSection(path.section, SETTING_SECTION_INFO_);
    auto cell = table.dequeueReusableCellWithIdentifier("tb_cell");
    // Info and function rows share the "tb_cell" identifier, and the style is chosen only when no
    // cell is reused.
    if (!cell) cell = TableViewCell::create(info ? TableViewCellStyle::Value1 : TableViewCellStyle::Default, "tb_cell");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    std::string title = "去评分";
    if (!info) {
        // Local can't match in review, because isRow rejects the absent index. Any row that is
        // neither local nor history gets the favourites title.
        if (isRow(path.row, SETTING_ROW_FUNCTION_LOCAL_))
            title = "本地";
        else if (isRow(path.row, SETTING_ROW_FUNCTION_VIEW_HISTORY_))
            title = "观看记录";
        else
            title = "我的收藏";
    }
    cell->textLabel()->setText(title);
    return cell;
}

void MoreViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (isSection(path.section, SETTING_SECTION_CONFIG_)) {
        // Tapping the switch row does nothing; only the download-count row performs "toConfig".
        if (path.row == kDownloadCountRow) performSegueWithIdentifier("toConfig");
    } else if (isSection(path.section, SETTING_SECTION_FUNCTION_)) {
        if (isRow(path.row, SETTING_ROW_FUNCTION_LOCAL_))
            performSegueWithIdentifier("toLocal");
        else if (isRow(path.row, SETTING_ROW_FUNCTION_VIEW_HISTORY_))
            performSegueWithIdentifier("toHistory");
        else if (isRow(path.row, SETTING_ROW_FUNCTION_FAV_))
            performSegueWithIdentifier("toFav");
    } else if (isSection(path.section, SETTING_SECTION_INFO_)) {
        // The info section's single row opens the store review address.
        Application::sharedApplication().openURL(storeReviewAddress());
    }
}

std::optional<std::string> MoreViewController::tableViewTitleForHeaderInSection(TableView&, int section) {
    if (isSection(section, SETTING_SECTION_CONFIG_)) return "设置";
    if (isSection(section, SETTING_SECTION_FUNCTION_)) return "功能";
    if (isSection(section, SETTING_SECTION_INFO_))
        return "软件信息 (v" + platform::Device::current().shortVersion() + ")";
    // Any other section gets an empty title, as does any footer outside the info section below.
    return "";
}

std::optional<std::string> MoreViewController::tableViewTitleForFooterInSection(TableView&, int section) {
    if (isSection(section, SETTING_SECTION_INFO_)) return std::string("联系方式: ") + kContact;
    return "";
}
