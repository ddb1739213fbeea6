/*
 * Shows the home list. viewDidLoad creates the table, a pull-down refresh header and a request
 * client, then requests apiUrl_. A successful reply is cut by sectionsFromReply into dataArray_,
 * rows of show_col_ tiles per titled section, which every table method reads. Only a success also
 * starts loading the footer ad of HomeAds.cpp. A failure shows kFailureTip over the table and
 * keeps the current sections.
 */
#include "browse/HomeViewController.h"

#include "browse/LineLabel.h"
#include "core/ApiResponse.h"
#include "core/Communication.h"
#include "frame/Handovers.h"
#include "frame/TableTip.h"
#include "frame/WeakRequestDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;
using json = platform::Json;

HomeViewController::~HomeViewController() {
    // The table may outlive this page (a cell or an animation can hold it): it must not call
    // back into a page that is gone.
    if (tb_data_) {
        tb_data_->setDataSource(nullptr);
        tb_data_->setDelegate(nullptr);
    }
    // Stops a pending footer build and ends the ad.
    cancelAd();
}

void HomeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    show_col_ = platform::Device::current().idiom() == platform::Idiom::Pad ? 5 : 3;
    dataArray_ = json::array();
    // A preset frame is applied only when it has a positive width; otherwise the view keeps its
    // own.
    if (viewFrame().width() > 0) view().setFrame(viewFrame());

    auto self = std::dynamic_pointer_cast<HomeViewController>(shared_from_this());
    // The client answers through a forwarder, so that it does not keep this page alive.
    comm_ = Communication::init(WeakRequestDelegate<HomeViewController>::to(self));

    tb_data_ = View::newAutoLayoutView<TableView>();
    tb_data_->setDataSource(this);
    tb_data_->setDelegate(this);
    tb_data_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    view().addSubview(tb_data_);
    const LayoutViews views{{"tb_data", tb_data_}};
    // The two formats pin the table to all four edges of the page's view.
    for (const char* format : {"V:|[tb_data]|", "|[tb_data]|"})
        view().addConstraints(
            LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, {}, views));

    // The refresh header keeps its block, so the block holds the page weakly and does nothing once
    // the page is gone.
    std::weak_ptr<HomeViewController> weak = self;
    header_ = platform::widgets::RefreshHeader::attach(
        *tb_data_,
        [weak] {
            if (auto page = weak.lock()) page->headerRereshing();
        },
        kRefreshDateKey);

    // Without an address, the page shows the failure tip at once and creates no ad.
    if (apiUrl_) {
        createAd();
        showMask(std::nullopt, false);
        loadData();
    } else {
        tip(*tb_data_, kFailureTip);
    }
}

void HomeViewController::loadData() {
    // Without an address the client fails the request, which shows the tip again.
    comm_->startRequestGet(apiUrl_.value_or(""), std::nullopt, std::nullopt);
}

void HomeViewController::headerRereshing() {
    loadData();
}

json HomeViewController::sectionsFromReply(const std::optional<json>& data, std::int64_t col) {
    json sections = json::array();
    // An absent or non-array reply, or a column count of 0 or less, gives an empty list.
    if (!data || !data->is_array() || col <= 0) return sections;
    for (const auto& section : *data) {
        if (!section.is_object()) continue;
        auto tiles = section.find("data");
        if (tiles == section.end() || tiles->is_null()) continue;
        json rows = json::array();
        if (tiles->is_array()) {
            json row = json::array();
            // Non-object tiles are skipped and do not count toward a row. With col 3 and 7 tiles,
            // the rows hold 3, 3 and 1.
            for (const auto& tile : *tiles) {
                if (!tile.is_object()) continue;
                row.push_back(tile);
                if (static_cast<std::int64_t>(row.size()) == col) {
                    rows.push_back(std::move(row));
                    row = json::array();
                }
            }
            if (!row.empty()) rows.push_back(std::move(row));
        }
        auto title = section.find("title");
        // A missing or non-string title becomes "", so every record has a string title that the
        // header can read with get.
        json record{{"title", title != section.end() && title->is_string() ? title->get<std::string>() : ""},
                    {"data", std::move(rows)}};
        sections.push_back(std::move(record));
    }
    return sections;
}

void HomeViewController::apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication&) {
    header_->endRefreshing();
    hideMask();
    tb_data_->setTableHeaderView(nullptr);
    // The reply replaces dataArray_ wholesale; a missing response gives an empty list.
    dataArray_ = sectionsFromReply(response ? response->data() : std::nullopt, show_col_);
    tb_data_->reloadData();
    // The ad config is requested only after content has loaded, so the footer ad follows the
    // sections.
    if (ad_) ad_->loadAdConfig();
}

void HomeViewController::apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) {
    header_->endRefreshing();
    hideMask();
    // The sections already shown are kept, and the tip is laid over them.
    tip(*tb_data_, kFailureTip);
}

int HomeViewController::numberOfSectionsInTableView(TableView&) {
    return static_cast<int>(dataArray_.size());
}

int HomeViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(dataArray_.size())) return 0;
    return static_cast<int>(dataArray_[section]["data"].size());
}

std::optional<double> HomeViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    // A single measuring cell is created on first use and answers for every row, so all rows share
    // one height.
    if (!measuringCell_) {
        auto self = std::dynamic_pointer_cast<HomeViewController>(shared_from_this());
        measuringCell_ = VideoCell::initVideoCell(kCellIdentifier, show_col_, self);
    }
    return measuringCell_->heightForCell();
}

std::shared_ptr<TableViewCell> HomeViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                  IndexPath path) {
    auto cell =
        std::dynamic_pointer_cast<VideoCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        auto self = std::dynamic_pointer_cast<HomeViewController>(shared_from_this());
        cell = VideoCell::initVideoCell(kCellIdentifier, show_col_, self);
    }
    const auto& rows = dataArray_[path.section]["data"];
    // A row index past the section's rows gives the cell an empty tile list.
    cell->valueForCell(path.row < static_cast<int>(rows.size()) ? rows[path.row] : json::array());
    return cell;
}

std::optional<double> HomeViewController::tableViewHeightForHeaderInSection(TableView&, int) {
    return kHeaderHeight;
}

std::shared_ptr<View> HomeViewController::tableViewViewForHeaderInSection(TableView&, int section) {
    const double width = Screen::mainScreen().uprightWidth();
    auto header = View::make<View>(Rect(0, 0, width, kHeaderHeight));
    header->setBackgroundColor(Color::rgb255(249, 249, 249, 0.9));
    auto label = View::make<LineLabel>(Rect(10, 9, width - 10, 15));
    label->setFont(Font::systemFontOfSize(14));
    label->setTextColor(Color::rgb255(102, 102, 102));
    if (section >= 0 && section < static_cast<int>(dataArray_.size()))
        label->setText(dataArray_[section]["title"].get<std::string>());
    header->addSubview(label);
    return header;
}

std::optional<double> HomeViewController::tableViewHeightForFooterInSection(TableView&, int) {
    return kFooterHeight;
}

std::shared_ptr<View> HomeViewController::tableViewViewForFooterInSection(TableView&, int section) {
    const double width = Screen::mainScreen().uprightWidth();
    auto footer = View::make<View>(Rect(0, 0, width, kFooterHeight));
    // Every section except the last gets a gray band under a 5-point gap. The last one's footer
    // stays blank above the table footer, where the ad sits.
    if (section + 1 < static_cast<int>(dataArray_.size())) {
        auto band = View::make<View>(Rect(0, 5, width, kFooterHeight - 5));
        band->setBackgroundColor(Color::rgb255(229, 229, 229));
        footer->addSubview(band);
    }
    return footer;
}

void HomeViewController::videoItemDidClick(VideoCellSubItem& item) {
    auto* parent = parentViewController();
    // The segue is performed by the parent controller that holds this page. Nothing happens
    // without a parent or without a show on the tile, and a missing vid is sent as "".
    if (!parent || !item.videoShow()) return;
    parent->performSegueWithIdentifier("toDetail", DetailHandover{item.videoShow()->vid().value_or("")});
}
