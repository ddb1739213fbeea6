/*
 * Shows the five choices of a download count and keeps the chosen index as the first element of a
 * property list file. storedIndex reads the index and falls back to kDefaultIndex; viewDidLoad
 * marks the stored row. Selecting a row writes the new index and reloads the table.
 */
#include "browse/DownloadCountSettingViewController.h"

#include "browse/ListUnderNavigationBar.h"
#include "core/CommonFunction.h"
#include "core/PListHandle.h"

using namespace platform::ui;

namespace {
constexpr const char* kFile = "Downloadnums.plist";
constexpr const char* kCellIdentifier = "VIEW_HISTORY_CELL";
} // namespace

const std::vector<std::string>& DownloadCountSettingViewController::choiceTexts() {
    // The stored value is an index into this list, so its order must stay fixed.
    static const std::vector<std::string> texts{"1个影片", "3个影片", "5个影片", "10个影片", "15个影片"};
    return texts;
}

std::uint64_t DownloadCountSettingViewController::storedIndex() {
    const auto values = PListHandle::getAllValues(kFile, -1);
    // Only an integer first value counts; a text, 7 or -1 all give index 2.
    if (values.empty() || !values[0].is_number_integer()) return kDefaultIndex;
    const auto index = values[0].get<std::int64_t>();
    if (index < 0 || index >= static_cast<std::int64_t>(choiceTexts().size())) return kDefaultIndex;
    return static_cast<std::uint64_t>(index);
}

DownloadCountSettingViewController::~DownloadCountSettingViewController() {
    // Cleared so the table no longer calls back into this controller once it has gone.
    if (tb_data_) {
        tb_data_->setDataSource(nullptr);
        tb_data_->setDelegate(nullptr);
    }
}

void DownloadCountSettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listData_ = choiceTexts();
    selectIndex_ = storedIndex();
    tb_data_ = View::newAutoLayoutView<TableView>();
    addListUnderNavigationBar(*this, tb_data_);
    viewsetup();
}

void DownloadCountSettingViewController::viewsetup() {
    setTitle("缓存设置");
    tb_data_->setDataSource(this);
    tb_data_->setDelegate(this);
    CommonFunction::setExtraCellLineHidden(*tb_data_);
}

int DownloadCountSettingViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(listData_.size());
}

std::shared_ptr<TableViewCell> DownloadCountSettingViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                                IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // at() throws if the table asks for a row beyond the list.
    cell->textLabel()->setText(listData_.at(static_cast<size_t>(path.row)));
    cell->setAccessoryType(static_cast<std::uint64_t>(path.row) == selectIndex_
                               ? TableViewCellAccessoryType::Checkmark
                               : TableViewCellAccessoryType::None);
    return cell;
}

void DownloadCountSettingViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    if (path.row < 0) return;
    selectIndex_ = static_cast<std::uint64_t>(path.row);
    // Element 0 is replaced: the test accepts the first element.
    PListHandle::addObjectToArrayValueCheckBlock(kFile, path.row, [](const platform::Json&) { return true; });
    // Reloading redraws every row, so the check mark leaves the old row and appears on the new
    // one.
    table.reloadData();
}
