// The search: a field in the navigation bar, suggestions from the operator while typing (the
// search history while the field is empty), results as list rows, a result opening the title's
// detail. Every submitted or chosen text goes first into the search history.
//
// Each search cancels the request still running; a suggestion reply that arrives after a search
// was submitted is ignored, and a failed search takes its spinner down. A banner ad may stand
// between the navigation bar and the lists (SearchAds.cpp).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "ads/AdHandle.h"
#include "ads/AdHandleDelegate.h"
#include "browse/SearchDownViewController.h"
#include "core/RequestDelegate.h"
#include "frame/BaseViewController.h"
#include "frame/Handovers.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

class SearchViewController : public BaseViewController,
                             public platform::ui::HandoverReceiver<SearchHandover>,
                             public RequestDelegate,
                             public AdHandleDelegate,
                             public platform::ui::SearchBarDelegate,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "SearchViewController"; }
    static constexpr const char* kHistoryFile = "SearchHistory.plist";
    static constexpr int kHistoryShown = 30;
    static constexpr double kSuggestDelay = 0.3;
    static constexpr double kInitialSearchDelay = 0.5;

    // The text a field holds after `replacement` takes the place of `range` (code points), without
    // the U+2006 spaces that some keyboards put between syllables.
    static std::string textAfterChange(const std::string& text, platform::ui::TextRange range,
                                       const std::string& replacement);

    ~SearchViewController() override;
    void receiveHandover(const SearchHandover& handover) override { showKeyboard_ = handover.showKeyboard; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewsetup();
    void tbLoading();
    void tbEndLoading();
    void setSearchControllerHidden(bool hidden);
    void showLocalSearchHistory();
    void doSearch(const std::optional<std::string>& text);

    // Search field
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    bool searchBarShouldChangeTextInRange(platform::ui::SearchBar&, platform::ui::TextRange,
                                          const std::string&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string&) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

    // RequestDelegate
    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override;

    // Banner (SearchAds.cpp)
    static constexpr unsigned long kBannerPosition = 3;
    unsigned implementedAdOperations() const override { return ListLoaded | AdLoaded | AdClosed; }
    void loadAdConfigCompleted(AdHandle& handle, const std::optional<AdError>& error) override;
    void loadAdCompleted(AdHandle& handle, const std::optional<AdError>& error) override;
    void adViewDidClose(AdHandle& handle) override;
    std::shared_ptr<AdHandle> ad() const { return ad_; }
    std::shared_ptr<platform::ui::View> adView() const { return adView_; }
    void setAdView(std::shared_ptr<platform::ui::View> v) { adView_ = std::move(v); }
    std::shared_ptr<platform::ui::LayoutConstraint> tbConstraintTop() const { return tbConstraintTop_; }
    std::shared_ptr<platform::ui::LayoutConstraint> searchViewConstraintTop() const {
        return searchViewConstraintTop_;
    }

    // Results
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&,
                                                           platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;

    std::shared_ptr<platform::ui::View> view_tb_loading() const { return view_tb_loading_; }
    std::shared_ptr<SearchDownViewController> searchController() const { return searchController_; }
    const platform::Json& dataArray() const { return dataArray_; }
    std::shared_ptr<platform::ui::TableView> searchControllerView() const { return searchControllerView_; }
    bool isSearchClicked() const { return isSearchClicked_; }
    bool isAddObserver() const { return isAddObserver_; }
    std::shared_ptr<Communication> comm() const { return comm_; }
    bool showKeyboard() const { return showKeyboard_; }
    void setShowKeyboard(bool on) { showKeyboard_ = on; }
    std::shared_ptr<platform::ui::SearchBar> bar_searchBar() const { return bar_searchBar_; }
    std::shared_ptr<platform::ui::TableView> dataTable() const { return dataTable_; }
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string t) { searchText_ = std::move(t); }

  private:
    void request(const char* script, const std::string& text);
    void createAd();
    // Cancels the banner's placement and lets go of it (the screen left its stack).
    void cancelAd();
    void setBannerHeight(double height);

    std::shared_ptr<platform::ui::View> view_tb_loading_;
    std::shared_ptr<SearchDownViewController> searchController_;
    platform::Json dataArray_ = platform::Json::array();
    std::shared_ptr<platform::ui::TableView> searchControllerView_;
    bool isSearchClicked_ = false;
    // True from the screen's appearance until it starts to leave: only then does leaving end the
    // page view and take the keyboard.
    bool isAddObserver_ = false;
    std::shared_ptr<Communication> comm_;
    // The tops of both lists: under the banner while one shows, else under the navigation bar.
    std::shared_ptr<platform::ui::LayoutConstraint> tbConstraintTop_;
    std::shared_ptr<platform::ui::LayoutConstraint> searchViewConstraintTop_;
    bool showKeyboard_ = false;
    std::shared_ptr<platform::ui::SearchBar> bar_searchBar_;
    std::shared_ptr<platform::ui::TableView> dataTable_;
    std::string searchText_;
    std::shared_ptr<AdHandle> ad_;
    std::shared_ptr<platform::ui::View> adView_;
};
