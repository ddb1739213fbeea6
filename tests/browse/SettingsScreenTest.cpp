// The settings screen in its two layouts, its switch and the download-count choice, stored in
// their files and taking effect where downloads read them.
#include "browse/DownloadCountSettingViewController.h"
#include "browse/MoreViewController.h"
#include "browse/SettingCell.h"
#include "core/AppState.h"
#include "core/PListHandle.h"
#include "download/DownloadControl.h"
#include "platform/ui/Application.h"
#include "ScreenHost.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Asks the data source for each cell, as the table itself would, so rows that are off screen count
// too. SettingCell rows keep their title in lb_title and other rows in the standard textLabel, so
// the cast picks which label to read.
std::vector<std::string> rowTitles(TableView& table, int section) {
    std::vector<std::string> titles;
    for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
        auto cell = table.dataSource()->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(row, section));
        if (auto setting = std::dynamic_pointer_cast<SettingCell>(cell))
            titles.push_back(setting->lb_title()->text());
        else
            titles.push_back(cell->textLabel()->text());
    }
    return titles;
}

// Resets both setting files before each test and clears the process-wide review flag afterwards,
// so no test sees values left by another.
class SettingsScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PListHandle::createPListFileWithData("Wifi3GConfig.plist", 1, false);
        PListHandle::cleanPlist("Downloadnums.plist", 1);
    }
    // AppState::shared() outlives the test. A review flag left set would hide the settings section
    // in every later test's screen.
    void TearDown() override { AppState::shared().setInReview(false); }
    // Calls the delegate directly, as a tap would, then settles the host so any push or reload the
    // selection triggers has finished before the test inspects the stack.
    void select(TableView& table, int section, int row) {
        table.delegate()->tableViewDidSelectRowAtIndexPath(table, IndexPath::forRow(row, section));
        host.settle();
    }
    browse_test::ScreenHost host;
};

// Outside review there are three sections: settings, functions and app info. In review the
// settings section and the local row are gone, so every later index shifts down by one.
TEST_F(SettingsScreenTest, NormalAndReviewLayouts) {
    struct Case {
        bool review;
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
    };
    // The last header carries the running app's short version, so the expected text is built from
    // the same Device call.
    const std::string info = "软件信息 (v" + platform::Device::current().shortVersion() + ")";
    const Case cases[] = {
        {false,
         {"设置", "功能", info},
         {{"非wifi环境允许使用", "同时下载"}, {"本地", "观看记录", "我的收藏"}, {"去评分"}}},
        {true, {"功能", info}, {{"观看记录", "我的收藏"}, {"去评分"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.review);
        AppState::shared().setInReview(c.review);
        auto screen = host.show<MoreViewController>("MoreViewController");
        auto& table = *screen->tb_data();
        // An assert rather than an expect, so the per-section loop below cannot index past the
        // expected lists.
        ASSERT_EQ(table.numberOfSections(), static_cast<int>(c.headers.size()));
        for (int s = 0; s < table.numberOfSections(); ++s) {
            EXPECT_EQ(table.dataSource()->tableViewTitleForHeaderInSection(table, s), c.headers[s]);
            EXPECT_EQ(rowTitles(table, s), c.rows[s]);
            // Only the last section has the contact footer; every other section's footer is empty.
            const bool last = s + 1 == table.numberOfSections();
            EXPECT_EQ(table.dataSource()->tableViewTitleForFooterInSection(table, s),
                      last ? std::string("联系方式: ") + MoreViewController::kContact : "");
        }
        // The function rows lead where they say.
        const int functions = c.review ? 0 : 1;
        // Outside review, row 0 of the function section is the local row, so history is row 1; in
        // review it is row 0.
        select(table, functions, c.review ? 0 : 1);
        EXPECT_EQ(host.top()->className(), "HistoryViewController");
        // Each pushed screen is popped without animation, so the next selection starts again from
        // the settings screen.
        host.nav->popViewControllerAnimated(false);
        select(table, functions, c.review ? 1 : 2);
        EXPECT_EQ(host.top()->className(), "MyFavViewController");
        host.nav->popViewControllerAnimated(false);
        if (!c.review) {
            select(table, 1, 0);
            EXPECT_EQ(host.top()->className(), "LocalViewController");
            host.nav->popViewControllerAnimated(false);
        }
        // The count of opened addresses is read before the tap, because the shared Application
        // keeps every address opened during the run.
        const size_t opened = Application::sharedApplication().openedURLs().size();
        select(table, table.numberOfSections() - 1, 0);
        ASSERT_EQ(Application::sharedApplication().openedURLs().size(), opened + 1);
        EXPECT_EQ(Application::sharedApplication().openedURLs().back(), MoreViewController::storeReviewAddress());
    }
}

// Checks the scheme prefix with rfind at position 0, which is a starts-with test, and checks the
// fixed tail exactly, leaving the part between them free.
TEST(SettingsAddresses, RatingPageIsTheStoresReviewPageOfTheApp) {
    const std::string address = MoreViewController::storeReviewAddress();
    EXPECT_EQ(address.rfind("itms-apps://", 0), 0u);
    const std::string tail = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=5270318846";
    ASSERT_GE(address.size(), tail.size());
    EXPECT_EQ(address.substr(address.size() - tail.size()), tail);
}

TEST_F(SettingsScreenTest, SwitchIsStoredAsOneFlagAndShownOnReturn) {
    PListHandle::cleanPlist("Wifi3GConfig.plist", 1);
    auto screen = host.show<MoreViewController>("MoreViewController");
    auto& table = *screen->tb_data();
    auto cell = std::dynamic_pointer_cast<SettingCell>(
        table.dataSource()->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->view_switch()->isOn()); // an empty file: off
    EXPECT_EQ(cell->selectionStyle(), TableViewCellSelectionStyle::None);
    cell->view_switch()->setOn(true);
    // setOn alone fires no action. Sending ValueChanged runs the handler that writes the file, as
    // a user's toggle would.
    cell->view_switch()->sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(PListHandle::getAllValues("Wifi3GConfig.plist", -1), json::array({true}));

    // A fresh screen reads the file again. Row 1 of section 0 is the download-count row, which has
    // no switch, so it reads as false.
    auto again = host.show<MoreViewController>("MoreViewController");
    EXPECT_TRUE(again->switchValueByRow(IndexPath::forRow(0, 0)));
    EXPECT_FALSE(again->switchValueByRow(IndexPath::forRow(1, 0)));
}

TEST_F(SettingsScreenTest, ChoosingTenStoresThreeAndTheLimitFollows) {
    auto screen = host.show<MoreViewController>("MoreViewController");
    EXPECT_EQ(screen->downloadNumStr(), "5个影片"); // an empty file
    // Row 1 of section 0 is the download-count row, and selecting it pushes the choice list.
    select(*screen->tb_data(), 0, 1);
    auto* choice = host.topAs<DownloadCountSettingViewController>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->title(), "缓存设置");
    auto& list = *choice->tb_data();
    // With the file empty, row 2 carries the checkmark, matching the default of five shown above.
    // The choices read 1 at row 0, 5 at row 2, 10 at row 3 and 15 at row 4.
    EXPECT_EQ(list.cellForRowAtIndexPath(IndexPath::forRow(2, 0))->accessoryType(), TableViewCellAccessoryType::Checkmark);

    select(list, 0, 3);
    // The file keeps the row index 3, not the count 10. DownloadControl::downloadNums maps the
    // index back to the count.
    EXPECT_EQ(PListHandle::getAllValues("Downloadnums.plist", -1), json::array({3}));
    EXPECT_EQ(DownloadControl::downloadNums(), 10);
    EXPECT_EQ(list.cellForRowAtIndexPath(IndexPath::forRow(3, 0))->accessoryType(), TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(list.cellForRowAtIndexPath(IndexPath::forRow(2, 0))->accessoryType(), TableViewCellAccessoryType::None);
    EXPECT_EQ(host.top(), choice); // the list stays open

    // Popping and settling lets the settings screen reload, so both its stored text and its
    // visible detail label show the new count.
    host.nav->popViewControllerAnimated(false);
    host.settle();
    EXPECT_EQ(screen->downloadNumStr(), "10个影片");
    auto row = screen->tb_data()->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->detailTextLabel()->text(), "10个影片");
}

// Index 4 and index 0 are valid choices. An index past the list, a negative one, a string and an
// empty array all fall back to the default of five, on both screens.
TEST_F(SettingsScreenTest, StoredIndexOutsideTheChoicesShowsTheDefault) {
    const std::pair<json, std::string> cases[] = {
        {json::array({4}), "15个影片"}, {json::array({0}), "1个影片"}, {json::array({7}), "5个影片"},
        {json::array({-1}), "5个影片"}, {json::array({"3"}), "5个影片"}, {json::array(), "5个影片"},
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored.dump());
        // The file is emptied and then refilled one value at a time, so the empty-array case
        // leaves it empty.
        PListHandle::cleanPlist("Downloadnums.plist", 1);
        for (const auto& v : stored)
            PListHandle::addObjectToArrayValue("Downloadnums.plist", v);
        auto screen = host.show<DownloadCountSettingViewController>("DownloadCountSettingViewController");
        auto& list = *screen->tb_data();
        // Exactly one row may be checked: each row's checkmark must match whether its text equals
        // the expected one.
        for (int row = 0; row < 5; ++row) {
            auto cell = list.cellForRowAtIndexPath(IndexPath::forRow(row, 0));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->accessoryType() == TableViewCellAccessoryType::Checkmark, cell->textLabel()->text() == shown);
        }
        auto more = host.show<MoreViewController>("MoreViewController");
        EXPECT_EQ(more->downloadNumStr(), shown);
    }
}

} // namespace
