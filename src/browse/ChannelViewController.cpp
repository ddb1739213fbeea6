/*
 * Drives a channel page. viewDidLoad builds the table, the filter tip bar and the refresh and
 * load-more hooks, then asks for the first page through loadData. Each reply comes back to
 * apiRequestDidSucceed. At offset 0 it replaces the rows and builds the filter panel from that
 * reply if none exists; otherwise it appends a page through joinPage. Titles are kept in
 * dataArray_ as rows of show_col_ items, one table row each. Choosing a filter rebuilds apiParams_
 * in filterTip and reloads from offset 0. The panel moves between being the table header and being
 * pinned over the list.
 */
#include "browse/ChannelViewController.h"

#include "core/ApiResponse.h"
#include "core/Communication.h"
#include "frame/Handovers.h"
#include "frame/TableTip.h"
#include "frame/WeakRequestDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"

using namespace platform::ui;
using json = platform::Json;

namespace {

// The operator sends values as texts or as numbers; a number stands for its decimal text.
std::optional<std::string> textOfValue(const json& value) {
    // A string is returned as is and a number as its dump, so 25 gives "25"; booleans, null,
    // objects and arrays give nothing.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return std::nullopt;
}

// Nothing when the value isn't an object or lacks the key; otherwise the key's value converted by
// textOfValue.
std::optional<std::string> textOf(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    return it == object.end() ? std::nullopt : textOfValue(*it);
}

// A missing or non-array list is answered with a static empty array, so callers can loop without
// checking; the reference may point into object, so it lives no longer than object does.
const json& listAt(const json& object, const char* key) {
    static const json empty = json::array();
    if (!object.is_object()) return empty;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

} // namespace

// The table was given this controller as its data source and delegate in viewDidLoad, so both are
// cleared before the controller goes, and any running request is cancelled.
ChannelViewController::~ChannelViewController() {
    if (tb_data_) {
        tb_data_->setDataSource(nullptr);
        tb_data_->setDelegate(nullptr);
    }
    if (comm_) comm_->cancelRequest();
}

void ChannelViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Pads show 5 columns and ask 25 titles a page, other devices 3 and 18; limit_ is sent with
    // each request and also decides in joinPage whether a further page may follow.
    const bool pad = platform::Device::current().idiom() == platform::Idiom::Pad;
    show_col_ = pad ? 5 : 3;
    limit_ = pad ? 25 : 18;
    dataArray_ = json::array();
    filters_ = json::array();
    apiParams_.clear();
    // A zero-width viewFrame counts as unset and leaves the view's frame alone.
    if (viewFrame().width() > 0) view().setFrame(viewFrame());

    // shared_from_this needs the controller to be owned by a shared_ptr. Replies reach
    // apiRequestDidSucceed and apiRequestDidFailed through the WeakRequestDelegate wrapper, not
    // through this pointer directly.
    auto self = std::dynamic_pointer_cast<ChannelViewController>(shared_from_this());
    comm_ = Communication::init(WeakRequestDelegate<ChannelViewController>::to(self));

    tb_data_ = View::newAutoLayoutView<TableView>();
    tb_data_->setDataSource(this);
    tb_data_->setDelegate(this);
    tb_data_->setSeparatorStyle(TableViewCellSeparatorStyle::None);

    // The tip bar stays hidden until scrolling takes the filter panel out of sight; its label
    // lists the chosen values and its button brings the panel back.
    view_filters_tip_ = View::newAutoLayoutView<View>();
    view_filters_tip_->setBackgroundColor(Color::rgb255(255, 255, 255, 0.95));
    view_filters_tip_->setHidden(true);
    lb_filters_tip_ = View::newAutoLayoutView<Label>();
    lb_filters_tip_->setFont(Font::systemFontOfSize(14));
    lb_filters_tip_->setTextColor(Color::rgb255(55, 179, 252));
    btn_choose_ = Button::buttonWithType(ButtonType::Custom);
    btn_choose_->setTranslatesAutoresizingMaskIntoConstraints(false);
    btn_choose_->setTitle("筛选");
    btn_choose_->setTitleColor(Color::rgb255(153, 153, 153));
    btn_choose_->titleLabel().setFont(Font::systemFontOfSize(13));
    btn_choose_->setImage(Image::named("arrow_down"));
    btn_choose_->setImageAfterTitle(); // the arrow right of the title
    // Tapping the button calls viewFilterControl, which pins the panel over the list.
    btn_choose_->addTarget(
        this, [this](Control&) { viewFilterControl(); }, ControlEvent::TouchUpInside);
    view_filters_tip_->addSubview(lb_filters_tip_);
    view_filters_tip_->addSubview(btn_choose_);

    view().addSubview(tb_data_);
    view().addSubview(view_filters_tip_);

    // The refresh and load-more callbacks capture only this weak pointer, so they do nothing once
    // the page has gone.
    std::weak_ptr<ChannelViewController> weak = self;
    header_ = platform::widgets::RefreshHeader::attach(
        *tb_data_,
        [weak] {
            if (auto page = weak.lock()) page->headerRereshing();
        },
        kRefreshDateKey);

    tabLoadMore_.setLoadTarget(weak);
    tabLoadMore_.setLoadMoreAction([weak] {
        if (auto page = weak.lock()) page->loadMore();
    });
    tabLoadMore_.setTableView(tb_data_);
    // Load-more stays off until a reply reports a full page.
    tabLoadMore_.setAllowLoad(false);

    const LayoutViews views{{"tb_data", tb_data_},
                            {"view_filters_tip", view_filters_tip_},
                            {"lb_filters_tip", lb_filters_tip_},
                            {"btn_choose", btn_choose_}};
    const LayoutMetrics metrics{{"filter_tip_height", kTipBarHeight}};
    // The table spans the width and reaches the bottom; its top edge is the separate constraint
    // kept in tbTopConstraint_. The tip bar is pinned to the top, kTipBarHeight tall and full
    // width.
    for (const char* format : {"|[tb_data]|", "V:[tb_data]|", "V:|[view_filters_tip(==filter_tip_height)]",
                               "|[view_filters_tip]|"})
        view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, metrics, views));
    tbTopConstraint_ = LayoutConstraint::constraintWithItem(tb_data_, LayoutAttribute::Top, LayoutRelation::Equal,
                                                            viewPtr(), LayoutAttribute::Top, 1, 0);
    view().addConstraint(tbTopConstraint_);
    // Inside the bar, the label sits 10 points from the left and the 60-point button 10 points
    // from the right, both vertically centred.
    view_filters_tip_->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-10-[lb_filters_tip]-[btn_choose(==60)]-10-|", AlignAllCenterY, metrics, views));
    view_filters_tip_->addConstraint(LayoutConstraint::constraintWithItem(
        lb_filters_tip_, LayoutAttribute::CenterY, LayoutRelation::Equal, view_filters_tip_, LayoutAttribute::CenterY,
        1, 0));

    // Without an address no request is made; the page marks the load as failed and shows the
    // failure tip at once.
    if (apiUrl_) {
        showMask(std::nullopt, false);
        loadData(std::nullopt);
    } else {
        loadError_ = true;
        tip(*tb_data_, kFailureTip);
    }
}

// Filter values go in first, so limit and offset overwrite any filter with the same key. Example
// on a phone after one loadMore: limit "18", offset "18".
void ChannelViewController::loadData(const std::optional<std::map<std::string, std::string>>& params) {
    json query = json::object();
    if (params)
        for (const auto& [key, value] : *params)
            query[key] = value;
    query["limit"] = std::to_string(limit_);
    query["offset"] = std::to_string(offset_);
    comm_->cancelRequest();
    // Without an address the client fails the request, which shows the tip.
    comm_->startRequestGet(apiUrl_.value_or(""), std::nullopt, query);
}

void ChannelViewController::headerRereshing() {
    // apiParams_ is kept, so a pull reloads the first page of the current filter choice.
    offset_ = 0;
    // Until the first page is back, no further page may be asked for on top of it.
    tabLoadMore_.setAllowLoad(false);
    loadData(apiParams_);
}

void ChannelViewController::loadMore() {
    // Advances by one page, so on a pad the offsets run 0, 25, 50. The offset changes before the
    // reply arrives and apiRequestDidFailed leaves it as it is.
    offset_ += static_cast<std::uint64_t>(limit_);
    loadData(apiParams_);
}

// Each filter's first choice has a title and no value; FilterScrollView marks it as chosen, and it
// sends an empty value. Further choices use the same text as title and value. Example:
// {"key":"year","title":"All","data":[2020,"2019"]} gives [{title All}, {title "2020", val
// "2020"}, {title "2019", val "2019"}].
json ChannelViewController::filterRecords(const json& reply) {
    json records = json::array();
    for (const auto& filter : listAt(reply, "filters")) {
        if (!filter.is_object()) continue;
        json choices = json::array({{{"title", textOf(filter, "title").value_or("")}}});
        for (const auto& value : listAt(filter, "data"))
            if (auto text = textOfValue(value)) choices.push_back({{"title", *text}, {"val", *text}});
        records.push_back({{"key", textOf(filter, "key").value_or("")}, {"data", choices}, {"order", "0"}});
    }
    // Sort orders get no empty first choice, and an order without title_key becomes a choice
    // without a value. The record is added whenever orders is an array, even an empty one.
    if (reply.is_object() && reply.contains("orders") && reply["orders"].is_array()) {
        json choices = json::array();
        for (const auto& order : reply["orders"]) {
            if (!order.is_object()) continue;
            json choice{{"title", textOf(order, "title").value_or("")}};
            if (auto key = textOf(order, "title_key")) choice["val"] = *key;
            choices.push_back(std::move(choice));
        }
        records.push_back({{"key", "order"}, {"data", choices}, {"order", "1"}});
    }
    return records;
}

// rows is only changed by filling its short last row; all other rows go into join.newRows for the
// caller to append.
ChannelViewController::PageJoin ChannelViewController::joinPage(json& rows, const json& titles, std::int64_t col,
                                                                std::int64_t limit, std::uint64_t offset) {
    PageJoin join;
    std::vector<json> fresh;
    for (const auto& t : titles)
        if (t.is_object()) fresh.push_back(t);
    // A page shorter than limit ends paging: with limit 18, 17 titles turn load-more off. The
    // count includes titles that are dropped for not being objects.
    join.allowLoad = static_cast<std::int64_t>(titles.size()) >= limit;
    size_t next = 0;
    // Only a full further page tops up a short last row. With col 3 and rows ending in [a], a full
    // page of 18 gives b and c to that row, and the 16 left make five rows of 3 and one row of 1.
    // On a short page the short row stays and new titles start a row of their own.
    if (join.allowLoad && !rows.empty() && offset != 0 && rows.back().is_array()) {
        json& last = rows.back();
        while (static_cast<std::int64_t>(last.size()) < col && next < fresh.size()) {
            last.push_back(fresh[next++]);
            join.lastRowCompleted = true;
        }
    }
    json row = json::array();
    for (; next < fresh.size(); ++next) {
        row.push_back(fresh[next]);
        if (static_cast<std::int64_t>(row.size()) == col) {
            join.newRows.push_back(std::move(row));
            row = json::array();
        }
    }
    // A trailing partial row is kept, so the list may end with a row shorter than col.
    if (!row.empty()) join.newRows.push_back(std::move(row));
    return join;
}

void ChannelViewController::apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication&) {
    hideMask();
    header_->endRefreshing();
    loadError_ = false;
    tabLoadMore_.endLoading();

    // A missing response or missing data becomes null JSON, which listAt reads as no titles.
    const json reply = response && response->data() ? *response->data() : json();
    // Taken before joinPage, which may fill this row in place; the row is then reloaded below.
    const int lastRow = static_cast<int>(dataArray_.size()) - 1;
    if (offset_ != 0) {
        auto join = joinPage(dataArray_, listAt(reply, "data"), show_col_, limit_, offset_);
        tabLoadMore_.setAllowLoad(join.allowLoad);
        // Only the new rows are inserted; the table is not reloaded.
        tb_data_->beginUpdates();
        // The paths are computed from the row count before the new rows are appended, so they
        // start just after the old last row. dataArray_ holds the new rows before
        // insertRowsAtIndexPaths, so the table's count agrees.
        const auto paths =
            TableViewLoadMore::insertionPaths(static_cast<int>(dataArray_.size()), static_cast<int>(join.newRows.size()));
        for (auto& row : join.newRows)
            dataArray_.push_back(std::move(row));
        tb_data_->insertRowsAtIndexPaths(paths, TableViewRowAnimation::None);
        tb_data_->endUpdates();
        // The old last row is reloaded whether or not joinPage added titles to it.
        if (lastRow >= 0)
            tb_data_->reloadRowsAtIndexPaths({IndexPath::forRow(lastRow, 0)}, TableViewRowAnimation::None);
        return;
    }
    // At offset 0 joinPage starts from an empty list, so there is no fill. filterData runs before
    // the rows are replaced and builds the panel only if none exists.
    json fresh = json::array();
    auto join = joinPage(fresh, listAt(reply, "data"), show_col_, limit_, 0);
    tabLoadMore_.setAllowLoad(join.allowLoad);
    filterData(reply);
    dataArray_ = std::move(join.newRows);
    tb_data_->reloadData();
    tb_data_->setContentOffset(Point{0, tb_data_->minContentOffset().y}, true);
}

void ChannelViewController::apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) {
    hideMask();
    header_->endRefreshing();
    tabLoadMore_.endLoading();
    // A failure drops the panel and its rows, so the next first-page reply builds them again.
    // chosen_ is kept, so the rebuilt rows reselect the earlier choices.
    if (view_filters_) {
        view_filters_->removeFromSuperview();
        view_filters_.reset();
        filterRows_.clear();
    }
    // While loadError_ is set, scrollViewDidScroll ignores all scrolling until a request succeeds.
    loadError_ = true;
    view_filters_tip_->setHidden(true);
    showFailureTip();
}

void ChannelViewController::showFailureTip() {
    tip(*tb_data_, kFailureTip);
}

void ChannelViewController::filterData(const json& reply) {
    // Returns at once when a panel exists, so later first pages from pulls and filter choices keep
    // the panel and the choices made in it.
    if (view_filters_) return;
    filters_ = filterRecords(reply);
    buildFilterView();
    filterTip();
}

void ChannelViewController::buildFilterView() {
    // One kRowHeight per record plus the grey band: two filters and the orders make the panel
    // three rows plus 5 points tall.
    const double width = Screen::mainScreen().uprightWidth();
    const double rows = static_cast<double>(filters_.size());
    view_filters_ = View::make<View>(Rect(0, 0, width, FilterScrollView::kRowHeight * rows + kBandHeight));
    view_filters_->setBackgroundColor(Color::white());
    filterRows_.clear();
    auto self = std::dynamic_pointer_cast<ChannelViewController>(shared_from_this());
    for (size_t i = 0; i < filters_.size(); ++i) {
        const json& record = filters_[i];
        // The orders record is told apart by its "order" of "1"; key is always a string, since
        // filterRecords writes one into each record.
        auto row = FilterScrollView::initWithFilters(record["data"], record["order"] == "1");
        row->setKey(record["key"].get<std::string>());
        row->setFilterItemDelegate(self);
        row->setFrame(Rect(0, FilterScrollView::kRowHeight * i, width, FilterScrollView::kRowHeight));
        // Reselects a remembered value; if no choice in the row carries it, chooseValue changes
        // nothing and the row keeps its default.
        if (auto it = chosen_.find(row->key()); it != chosen_.end()) row->chooseValue(it->second);
        view_filters_->addSubview(row);
        filterRows_.push_back(row);
    }
    auto band = View::make<View>(Rect(0, FilterScrollView::kRowHeight * rows, width, kBandHeight));
    band->setBackgroundColor(Color::rgb255(230, 230, 230));
    view_filters_->addSubview(band);
    tb_data_->setTableHeaderView(view_filters_);
    // A blank view of the panel's size, which stands in as table header while the panel is pinned
    // over the list.
    view_tmp_header_ = View::make<View>(view_filters_->frame());
}

void ChannelViewController::filterTip() {
    // apiParams_ and chosen_ are rebuilt from the rows' current values. A row without a value
    // still sends its key with an empty value and adds nothing to the tip. Two chosen rows read
    // "2020 · Hot".
    apiParams_.clear();
    chosen_.clear();
    std::string text;
    for (const auto& row : filterRows_) {
        // The API client escapes every name and value it puts into the address.
        const std::string& key = row->key();
        if (row->val()) {
            apiParams_[key] = *row->val();
            chosen_[row->key()] = *row->val();
            if (!text.empty()) text += " · ";
            text += row->valTitle();
        } else {
            apiParams_[key] = "";
        }
    }
    lb_filters_tip_->setText(text);
    // Resets paging, so the next load asks for the first page.
    offset_ = 0;
}

// The new choice becomes the parameters, the mask shows, load-more is switched off so no page of
// the old choice is asked for, and then the first page loads.
void ChannelViewController::filterItemDidClick(FilterScrollView&) {
    filterTip();
    showMask(std::nullopt, false);
    tabLoadMore_.setAllowLoad(false);
    loadData(apiParams_); // cancels the running request first
}

void ChannelViewController::scrollViewDidScroll(ScrollView& scrollView) {
    // Only the table's own scrolling counts, and none at all after a failed load.
    if (loadError_ || &scrollView != tb_data_.get()) return;
    // If viewFilterControl pinned the panel over the list, the next scroll puts it back as the
    // table header.
    if (view_filters_ && view_filters_->superview() == &view()) {
        view_filters_->removeFromSuperview();
        tb_data_->setTableHeaderView(view_filters_);
    }
    if (view_filters_) {
        // The bar shows once the offset passes all panel rows but the last: with three rows,
        // beyond one row height.
        const double hideBelow = view_filters_->frame().height() - FilterScrollView::kRowHeight - kBandHeight;
        view_filters_tip_->setHidden(!(tb_data_->contentOffset().y > hideBelow));
    }
    tabLoadMore_.scrolling(scrollView);
}

void ChannelViewController::viewFilterControl() {
    if (!view_filters_) return;
    tb_data_->setContentOffset(tb_data_->contentOffset(), false);
    tb_data_->setTableHeaderView(view_tmp_header_);
    view_filters_->removeFromSuperview();
    view_filters_->setFrame(Rect(0, 0, view_filters_->frame().width(), view_filters_->frame().height()));
    view().addSubview(view_filters_);
    view_filters_tip_->setHidden(true);
}

void ChannelViewController::videoItemDidClick(VideoCellSubItem& item) {
    // The detail segue runs on the parent controller. Nothing happens without a parent or a show,
    // and a show without a vid hands over an empty one.
    auto* parent = parentViewController();
    if (!parent || !item.videoShow()) return;
    parent->performSegueWithIdentifier("toDetail", DetailHandover{item.videoShow()->vid().value_or("")});
}

int ChannelViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(dataArray_.size());
}

std::optional<double> ChannelViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    // Every row has the same height, measured once from a cell built for show_col_ columns that is
    // kept for later calls.
    if (!measuringCell_) {
        auto self = std::dynamic_pointer_cast<ChannelViewController>(shared_from_this());
        measuringCell_ = VideoCell::initVideoCell(kCellIdentifier, static_cast<std::int64_t>(show_col_), self);
    }
    return measuringCell_->heightForCell();
}

std::shared_ptr<TableViewCell> ChannelViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                     IndexPath path) {
    // Rows past dataArray_ get an empty array instead of an out-of-range index.
    auto cell = std::dynamic_pointer_cast<VideoCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        auto self = std::dynamic_pointer_cast<ChannelViewController>(shared_from_this());
        cell = VideoCell::initVideoCell(kCellIdentifier, static_cast<std::int64_t>(show_col_), self);
    }
    cell->valueForCell(path.row < static_cast<int>(dataArray_.size()) ? dataArray_[path.row] : json::array());
    return cell;
}
