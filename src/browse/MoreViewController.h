// The settings screen: playing and downloading without Wi-Fi, how many episodes download at once,
// the ways to the local library, the viewing history and the favourites, the store's rating page,
// and the version with the contact address. In review mode the settings and the local library are
// left out; which layout shows is fixed when the screen loads.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browse/SettingCellDelegate.h"
#include "frame/BaseViewController.h"
#include "platform/ui/TableView.h"

class MoreViewController : public BaseViewController,
                           public SettingCellDelegate,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "MoreViewController"; }
    static constexpr std::uint64_t kAbsent = 99; // a section or row that this layout does not have
    static constexpr const char* kContact = "kefu@tavex.app";
    static constexpr const char* kStoreId = "5270318846";

    // The store's page where the application is rated.
    static std::string storeReviewAddress();

    ~MoreViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    bool switchValueByRow(platform::ui::IndexPath path) const;
    void didSwitchChanged(bool on, platform::ui::IndexPath path) override;

    int numberOfSectionsInTableView(platform::ui::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(platform::ui::TableView&, int section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(platform::ui::TableView&, int section) override;

    std::uint64_t SETTING_SECTION_CONFIG() const { return SETTING_SECTION_CONFIG_; }
    std::uint64_t SETTING_SECTION_FUNCTION() const { return SETTING_SECTION_FUNCTION_; }
    std::uint64_t SETTING_SECTION_INFO() const { return SETTING_SECTION_INFO_; }
    std::uint64_t SETTING_ROW_FUNCTION_LOCAL() const { return SETTING_ROW_FUNCTION_LOCAL_; }
    std::uint64_t SETTING_ROW_FUNCTION_VIEW_HISTORY() const { return SETTING_ROW_FUNCTION_VIEW_HISTORY_; }
    std::uint64_t SETTING_ROW_FUNCTION_FAV() const { return SETTING_ROW_FUNCTION_FAV_; }
    const std::string& downloadNumStr() const { return downloadNumStr_; }
    std::shared_ptr<platform::ui::TableView> tb_data() const { return tb_data_; }

  private:
    bool inReview_ = false;
    std::uint64_t SETTING_SECTION_CONFIG_ = 0;
    std::uint64_t SETTING_SECTION_FUNCTION_ = 1;
    std::uint64_t SETTING_SECTION_INFO_ = 2;
    std::uint64_t SETTING_ROW_FUNCTION_LOCAL_ = 0;
    std::uint64_t SETTING_ROW_FUNCTION_VIEW_HISTORY_ = 1;
    std::uint64_t SETTING_ROW_FUNCTION_FAV_ = 2;
    std::string downloadNumStr_;
    std::shared_ptr<platform::ui::TableView> tb_data_;
};
