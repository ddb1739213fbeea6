// The page of every channel after the first: the channel's titles as the poster grid, page by
// page (a further page when the list is scrolled past its end, the first again on a pull), under
// a filter panel built from the first reply: one row of choices per filter and one of sort orders.
// Once the panel has scrolled away, a thin bar names the chosen values and brings it back.
//
// Every load cancels the request still running, so an overlapping reply can neither append a
// page twice nor replace the list with a stale one.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "browse/FilterItemDelegate.h"
#include "browse/FilterScrollView.h"
#include "browse/VideoCell.h"
#include "browse/VideoCellSubItemDelegate.h"
#include "core/RequestDelegate.h"
#include "frame/BaseViewController.h"
#include "frame/TableViewLoadMore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "platform/widgets/RefreshHeader.h"

class ChannelViewController : public BaseViewController,
                              public RequestDelegate,
                              public VideoCellSubItemDelegate,
                              public FilterItemDelegate,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "ChannelViewController"; }
    static constexpr const char* kCellIdentifier = "ChannelViewTableViewCell";
    static constexpr const char* kFailureTip = "加载失败,请稍候再试.";
    static constexpr const char* kRefreshDateKey = "channel_view";
    static constexpr double kTipBarHeight = 36;
    static constexpr double kBandHeight = 5;

    ~ChannelViewController() override;
    void viewDidLoad() override;

    void loadData(const std::optional<std::map<std::string, std::string>>& params);
    void headerRereshing();
    void loadMore();
    void filterData(const platform::Json& reply);
    void buildFilterView();
    void filterTip();
    void viewFilterControl();

    void filterItemDidClick(FilterScrollView& row) override;
    void videoItemDidClick(VideoCellSubItem& item) override;

    // RequestDelegate
    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override;

    // Table and scrolling
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&,
                                                           platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

    // The filter records of a reply: per filter {"key", "data": [{"title"}, {"title","val"}...],
    // "order": "0"}, then the sort orders as {"key": "order", ..., "order": "1"}.
    static platform::Json filterRecords(const platform::Json& reply);
    // How a page of titles joins the list: `rows` gets the new rows (a further page first fills a
    // last row left short, when the page is full); answers whether more pages may follow.
    struct PageJoin {
        platform::Json newRows = platform::Json::array();
        bool allowLoad = false;
        bool lastRowCompleted = false;
    };
    static PageJoin joinPage(platform::Json& rows, const platform::Json& titles, std::int64_t col,
                             std::int64_t limit, std::uint64_t offset);

    const platform::Json& dataArray() const { return dataArray_; }
    const platform::Json& filters() const { return filters_; }
    const std::map<std::string, std::string>& apiParams() const { return apiParams_; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t show_col() const { return show_col_; }
    std::int64_t limit() const { return limit_; }
    bool loadError() const { return loadError_; }
    TableViewLoadMore& tabLoadMore() { return tabLoadMore_; }
    std::shared_ptr<Communication> comm() const { return comm_; }
    std::shared_ptr<platform::ui::TableView> tb_data() const { return tb_data_; }
    std::shared_ptr<platform::ui::View> view_filters_tip() const { return view_filters_tip_; }
    std::shared_ptr<platform::ui::Label> lb_filters_tip() const { return lb_filters_tip_; }
    std::shared_ptr<platform::ui::Button> btn_choose() const { return btn_choose_; }
    std::shared_ptr<platform::ui::View> view_filters() const { return view_filters_; }
    std::shared_ptr<platform::ui::View> view_tmp_header() const { return view_tmp_header_; }
    const std::vector<std::shared_ptr<FilterScrollView>>& filterRows() const { return filterRows_; }
    std::shared_ptr<platform::widgets::RefreshHeader> refreshHeader() const { return header_; }
    const std::optional<std::string>& apiUrl() const { return apiUrl_; }
    void setApiUrl(std::optional<std::string> url) { apiUrl_ = std::move(url); }

  private:
    void showFailureTip();

    platform::Json dataArray_ = platform::Json::array();
    platform::Json filters_ = platform::Json::array();
    std::map<std::string, std::string> apiParams_;
    // The value chosen in each row, so that a panel rebuilt after a failure shows the choices that
    // the list on screen was asked with.
    std::map<std::string, std::string> chosen_;
    std::shared_ptr<platform::ui::LayoutConstraint> tbTopConstraint_;
    std::shared_ptr<Communication> comm_;
    std::uint64_t offset_ = 0;
    std::uint64_t show_col_ = 3;
    std::int64_t limit_ = 18;
    TableViewLoadMore tabLoadMore_;
    bool loadError_ = false;
    std::shared_ptr<platform::ui::TableView> tb_data_;
    std::shared_ptr<platform::ui::View> view_filters_tip_;
    std::shared_ptr<platform::ui::Label> lb_filters_tip_;
    std::shared_ptr<platform::ui::Button> btn_choose_;
    std::shared_ptr<platform::ui::View> view_filters_;
    std::shared_ptr<platform::ui::View> view_tmp_header_;
    std::vector<std::shared_ptr<FilterScrollView>> filterRows_;
    std::optional<std::string> apiUrl_;
    std::shared_ptr<platform::widgets::RefreshHeader> header_;
    std::shared_ptr<VideoCell> measuringCell_;
};
