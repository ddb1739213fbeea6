// The home page: the first channel's list as titled sections of poster rows (3 tiles a row on a
// phone, 5 on a tablet), refreshed by pulling the list down; a tile opens the title's detail.
// Under the last section it may show one native ad of GDT or Baidu (HomeAds.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "ads/AdHandle.h"
#include "ads/AdHandleDelegate.h"
#include "browse/VideoCell.h"
#include "browse/VideoCellSubItemDelegate.h"
#include "core/RequestDelegate.h"
#include "frame/BaseViewController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/widgets/RefreshHeader.h"

namespace platform::adsdk {
class GDTNativeAd;
class GDTNativeAdData;
class BaiduNative;
class BaiduNativeAdObject;
class BaiduNativeAdView;
} // namespace platform::adsdk

class HomeViewController : public BaseViewController,
                           public RequestDelegate,
                           public AdHandleDelegate,
                           public VideoCellSubItemDelegate,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "HomeViewController"; }
    static constexpr const char* kCellIdentifier = "HomeViewTableViewCell";
    static constexpr const char* kFailureTip = "加载失败,请稍候再试.";
    static constexpr const char* kRefreshDateKey = "home_view";
    static constexpr double kHeaderHeight = 30;
    static constexpr double kFooterHeight = 10;

    ~HomeViewController() override;
    void viewDidLoad() override;
    void loadData();
    void headerRereshing();

    // RequestDelegate
    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override;

    // Table
    int numberOfSectionsInTableView(platform::ui::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&,
                                                           platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::View> tableViewViewForHeaderInSection(platform::ui::TableView&,
                                                                        int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::View> tableViewViewForFooterInSection(platform::ui::TableView&,
                                                                        int section) override;

    void videoItemDidClick(VideoCellSubItem& item) override;

    // The native ad under the last section (HomeAds.cpp). The page takes only native results and
    // clicks: its handler loads its first source by itself and moves on to no other.
    static constexpr std::uint64_t kGDTBelowId = 33;
    static constexpr std::uint64_t kBaiduBelowId = 56;
    unsigned implementedAdOperations() const override { return NativeLoaded | AdClicked; }
    void loadNativeAdCompleted(AdHandle& handle, const NativeAdObject& adObject, const NativeAdData& adData,
                               const std::optional<AdError>& error) override;
    void adViewDidClick(AdHandle& handle) override;
    void buildGDTBelowAd();
    void buildBaiDuBelowAd();
    void buildBelowAdView(std::uint64_t adId);
    void clickNativeAdView();
    void closeBlowAd();
    std::shared_ptr<AdHandle> ad() const { return ad_; }

    std::shared_ptr<platform::ui::TableView> tb_data() const { return tb_data_; }
    void setTb_data(std::shared_ptr<platform::ui::TableView> t) { tb_data_ = std::move(t); }
    std::shared_ptr<platform::ui::View> tb_footer_ad() const { return tb_footer_ad_; }
    void setTb_footer_ad(std::shared_ptr<platform::ui::View> v) { tb_footer_ad_ = std::move(v); }
    std::shared_ptr<platform::ui::ImageView> adImage() const { return adImage_; }
    void setAdImage(std::shared_ptr<platform::ui::ImageView> v) { adImage_ = std::move(v); }
    const std::optional<std::string>& apiUrl() const { return apiUrl_; }
    void setApiUrl(std::optional<std::string> url) { apiUrl_ = std::move(url); }

    // Section records: {"title": text, "data": [[tile, ...], ...]}.
    const platform::Json& dataArray() const { return dataArray_; }
    std::int64_t show_col() const { return show_col_; }
    std::shared_ptr<Communication> comm() const { return comm_; }
    std::shared_ptr<platform::widgets::RefreshHeader> refreshHeader() const { return header_; }

    // Cuts a reply's sections into rows of `col` tiles; sections without tiles are dropped,
    // sections with an empty tile list keep their title.
    static platform::Json sectionsFromReply(const std::optional<platform::Json>& data, std::int64_t col);

  private:
    void createAd();
    void cancelAd();

    platform::Json dataArray_ = platform::Json::array();
    std::shared_ptr<Communication> comm_;
    std::int64_t show_col_ = 3;
    std::shared_ptr<platform::ui::TableView> tb_data_;
    std::shared_ptr<platform::ui::View> tb_footer_ad_;
    std::shared_ptr<platform::ui::ImageView> adImage_;
    std::optional<std::string> apiUrl_;
    std::shared_ptr<platform::widgets::RefreshHeader> header_;
    std::shared_ptr<VideoCell> measuringCell_;

    std::shared_ptr<AdHandle> ad_;
    std::shared_ptr<platform::adsdk::GDTNativeAd> gdtNative_;
    std::shared_ptr<platform::adsdk::GDTNativeAdData> gdtBelowAdData_;
    std::shared_ptr<platform::adsdk::BaiduNative> baiduNative_;
    std::shared_ptr<platform::adsdk::BaiduNativeAdObject> baiduBelowAdData_;
    std::shared_ptr<platform::adsdk::BaiduNativeAdView> baiduNativeAdView_;
    std::uint64_t footerAdId_ = 0;         // the source whose footer stands
    platform::OneShotTimer footerTimer_;   // the footer, a turn after its ad arrived
};
