// The search screen on the test clock against a real operator: suggestions while typing, the
// search history, the escaped search text, late and failed replies, and a result's detail.
#include "browse/ListViewCell.h"
#include "browse/SearchViewController.h"
#include "core/AppState.h"
#include "core/PListHandle.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Device.h"
#include "platform/render/Renderer.h"
#include "support/ManualClock.h"
#include "ScreenHost.h"
#include "playback/DetailViewController.h"
#include "ScriptServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

using json = platform::Json;
using namespace platform::ui;
using browse_test::Asked;

namespace {

TEST(SearchText, TheTextAfterAnEditWithoutSyllableSpaces) {
    struct Case {
        const char* text;
        TextRange range;
        const char* replacement;
        const char* after;
    };
    const Case cases[] = {
        {"", {0, 0}, "a", "a"},
        {"ab", {1, 1}, "", "a"},
        {"a", {0, 1}, "", ""},
        {"电影院", {1, 1}, "视", "电视院"},
        {"ni\u2006hao", {7, 0}, "a", "nihaoa"},
        {"x", {5, 3}, "y", "xy"}, // a range past the end is cut to the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchViewController::textAfterChange(c.text, c.range, c.replacement), c.after) << c.text;
}

// The handler returns two suggestions built from the query for /ac.php and one result for
// /search.php; any other path, or a search while failSearch is set, gets status 500.
class SearchScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppState::shared().setFrontend_base(server.base());
        // The file is created and then emptied, so each test starts with an empty history.
        PListHandle::createPListFile(SearchViewController::kHistoryFile, 1);
        PListHandle::cleanPlist(SearchViewController::kHistoryFile, 1);
        server.setHandler([this](const Asked& a) -> std::optional<json> {
            const std::string q = a.params.count("q") ? a.params.at("q") : "";
            if (a.path == "/ac.php") return json::array({q + "一", q + "二"});
            if (a.path == "/search.php" && !failSearch)
                return json::array({{{"id", 1001}, {"title", q + "片"}, {"year", "2015"}, {"intro", "简介"}}});
            return std::nullopt;
        });
    }
    void TearDown() override {
        AppState::shared().setFrontend_base("");
        // One test switches the device to Pad, so the phone idiom is put back for the tests that
        // follow.
        platform::Device::current().setIdiom(platform::Idiom::Phone);
    }

    std::shared_ptr<SearchViewController> open() {
        // The host lets the push and appearance finish before the field takes focus.
        auto screen = host.show<SearchViewController>("SearchViewController");
        field = screen->bar_searchBar()->searchField();
        field->becomeFirstResponder();
        return screen;
    }
    // One turn of the run loop, then `seconds` more on the test clock.
    void tick(double seconds = 0) {
        platform::MainLoop::drain();
        if (seconds > 0) clock.advance(seconds);
        platform::MainLoop::drain();
    }
    // Waits in real time, up to 5 seconds, because replies come from the server's thread.
    bool waitFor(const std::function<bool()>& done) { return platform::MainLoop::runUntil(done, 5); }
    size_t asked(const char* path) { return server.asked(path).size(); }
    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : PListHandle::getAllValues(SearchViewController::kHistoryFile, -1))
            out.push_back(e);
        return out;
    }

    // Members are destroyed in reverse order, so the host lets go of its screen and drains the
    // loop while the server is still running.
    browse_test::ScriptServer server;
    browse_test::ScreenHost host;
    support::ManualClock clock;
    std::shared_ptr<TextField> field;
    // Read by the handler on the server's thread, so it is atomic.
    std::atomic<bool> failSearch{false};
};

TEST_F(SearchScreenTest, EachEditAsksTwiceAndAnEmptyFieldShowsTheHistory) {
    PListHandle::addObjectToArrayValue(SearchViewController::kHistoryFile, "旧");
    auto screen = open();
    EXPECT_FALSE(screen->searchControllerView()->hidden());
    // The field is empty, so the list shows the stored history.
    EXPECT_EQ(screen->searchController()->dataArray(), std::vector<std::string>{"旧"});

    // An edit asks at once, then again a moment later (which would cancel the first if it ran).
    auto edit = [&](const std::function<void()>& change, size_t askedBefore) {
        change();
        tick();
        EXPECT_TRUE(waitFor([&] { return asked("/ac.php") == askedBefore + 1; }));
        tick(SearchViewController::kSuggestDelay);
        EXPECT_TRUE(waitFor([&] { return asked("/ac.php") == askedBefore + 2; }));
    };
    edit([&] { field->insertText("a"); }, 0);
    EXPECT_TRUE(waitFor([&] { return !screen->searchController()->dataArray().empty() &&
                                     screen->searchController()->dataArray()[0] == "a一"; }));
    // The third and fourth requests carry the whole text "ab".
    edit([&] { field->insertText("b"); }, 2);
    EXPECT_EQ(server.asked("/ac.php").back().params.at("q"), "ab");

    // Deleting one of two characters asks for the first; deleting the last shows the history.
    edit([&] { field->deleteBackward(); }, 4);
    EXPECT_EQ(server.asked("/ac.php").back().params.at("q"), "a");
    EXPECT_TRUE(waitFor([&] { return screen->searchController()->dataArray().at(0) == "a一"; }));
    // Once the field is empty, no further suggestion is asked for; the count stays at 6 and the
    // history comes back.
    field->deleteBackward();
    tick(SearchViewController::kSuggestDelay);
    // Gives a late request 0.1 s to reach the server before the count is checked.
    platform::MainLoop::runUntil([] { return false; }, 0.1);
    EXPECT_EQ(asked("/ac.php"), 6u);
    EXPECT_EQ(screen->searchController()->dataArray(), std::vector<std::string>{"旧"});
}

TEST_F(SearchScreenTest, SearchTextReachesTheOperatorIntactAndGoesFirstIntoTheHistory) {
    // 35 words plus two more makes 37 entries, but the list shows only the newest 30, newest
    // first.
    for (int i = 0; i < 35; ++i)
        PListHandle::addObjectToArrayValue(SearchViewController::kHistoryFile, "词" + std::to_string(i));
    PListHandle::addObjectToArrayValue(SearchViewController::kHistoryFile, "a&b #c");
    PListHandle::addObjectToArrayValue(SearchViewController::kHistoryFile, "最新");
    auto screen = open();
    EXPECT_EQ(screen->searchController()->dataArray().size(), 30u);
    EXPECT_EQ(screen->searchController()->dataArray()[0], "最新");

    screen->bar_searchBar()->setText("a&b #c");
    screen->searchBarSearchButtonClicked(*screen->bar_searchBar());
    // A spinner shows while the search is in flight and is gone once the result arrives.
    EXPECT_NE(screen->view_tb_loading(), nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->dataArray().size() == 1; }));
    const auto sent = server.asked("/search.php").at(0);
    EXPECT_EQ(sent.params.at("q"), "a&b #c");
    // The raw target shows &, space and # escaped as %26, %20 and %23, so the text arrives as one
    // value and does not split the query.
    EXPECT_NE(sent.target.find("q=a%26b%20%23c"), std::string::npos) << sent.target;
    EXPECT_EQ(screen->view_tb_loading(), nullptr);
    EXPECT_TRUE(screen->searchControllerView()->hidden());
    auto h = history();
    EXPECT_EQ(h.at(0), "a&b #c");
    // The text was already in the history; it moves to the top and is not stored a second time.
    EXPECT_EQ(std::count(h.begin(), h.end(), "a&b #c"), 1);

    // A result row, and its tap opens the title's detail.
    auto row = std::dynamic_pointer_cast<ListViewCell>(
        screen->dataTable()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    ASSERT_NE(row, nullptr);
    // The row's title is the result's title with its year in brackets.
    EXPECT_EQ(row->lb_title()->text(), "a&b #c片 (2015)");
    EXPECT_EQ(row->lb_intro()->text(), "简介");
    screen->dataTable()->delegate()->tableViewDidSelectRowAtIndexPath(*screen->dataTable(), IndexPath::forRow(0, 0));
    host.settle();
    auto* detail = host.topAs<DetailViewController>();
    ASSERT_NE(detail, nullptr);
    // The numeric id 1001 reaches the detail screen as the text "1001".
    EXPECT_EQ(detail->vid(), "1001");
}

TEST_F(SearchScreenTest, ChosenSuggestionIsSearchedAndStoredOnceAtTheTop) {
    PListHandle::addObjectToArrayValue(SearchViewController::kHistoryFile, "x一");
    PListHandle::addObjectToArrayValue(SearchViewController::kHistoryFile, "别的");
    auto screen = open();
    field->insertText("x");
    tick();
    // Typing "x" brings back the two suggestions "x一" and "x二".
    ASSERT_TRUE(waitFor([&] { return screen->searchController()->dataArray().size() == 2 &&
                                     screen->searchController()->dataArray()[0] == "x一"; }));
    auto& list = *screen->searchControllerView();
    list.delegate()->tableViewDidSelectRowAtIndexPath(list, IndexPath::forRow(0, 0));
    EXPECT_TRUE(list.hidden());
    EXPECT_EQ(screen->bar_searchBar()->text(), "x一");
    ASSERT_TRUE(waitFor([&] { return asked("/search.php") == 1 && screen->dataArray().size() == 1; }));
    // "x一" was already in the history below "别的"; choosing it moves it to the top without adding a
    // copy.
    EXPECT_EQ(history(), (std::vector<std::string>{"x一", "别的"}));
}

TEST_F(SearchScreenTest, ALateSuggestionDoesNotCoverTheResultsAndAFailedSearchDropsItsSpinner) {
    auto screen = open();
    // Suggestion replies now come 0.4 s late, so the search below finishes before the first
    // suggestion arrives.
    server.holdWhen([](const Asked& a) { return a.path == "/ac.php"; }, 0.4);
    field->insertText("q");
    tick();
    ASSERT_TRUE(waitFor([&] { return asked("/ac.php") == 1; }));
    screen->searchBarSearchButtonClicked(*screen->bar_searchBar());
    ASSERT_TRUE(waitFor([&] { return screen->dataArray().size() == 1; }));
    tick(SearchViewController::kSuggestDelay); // the suggestion scheduled by the edit does nothing now
    // The condition is never true, so this only runs the loop for 0.7 s in real time, long enough
    // for the 0.4 s late reply to arrive.
    platform::MainLoop::runUntil([&] { return server.answered() >= 2 && false; }, 0.7);
    EXPECT_EQ(asked("/ac.php"), 1u);
    // The late suggestion does not reopen the list over the results.
    EXPECT_TRUE(screen->searchControllerView()->hidden());

    // The search now gets status 500; the spinner must still go away and the results be emptied.
    failSearch = true;
    screen->searchBarSearchButtonClicked(*screen->bar_searchBar());
    EXPECT_NE(screen->view_tb_loading(), nullptr);
    ASSERT_TRUE(waitFor([&] { return asked("/search.php") == 2 && server.answered() >= 3; }));
    EXPECT_TRUE(waitFor([&] { return screen->view_tb_loading() == nullptr; }));
    EXPECT_TRUE(screen->dataArray().empty());
}

TEST_F(SearchScreenTest, KeyboardIsRaisedOnceWhenAskedFor) {
    auto screen = std::dynamic_pointer_cast<SearchViewController>(
        Storyboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier("SearchViewController"));
    // The handover arrives before the screen is shown, as a push from the root screen would
    // deliver it.
    screen->receiveHandover(SearchHandover{.showKeyboard = true});
    host.nav = NavigationController::create(screen);
    host.window->setRootViewController(host.nav);
    host.window->makeKeyAndVisible();
    host.settle();
    EXPECT_TRUE(screen->bar_searchBar()->isEditing());
    // The flag is cleared once the keyboard has been raised, so it is raised only once.
    EXPECT_FALSE(screen->showKeyboard());
    EXPECT_EQ(screen->bar_searchBar()->cancelButton()->titleForState(ControlStateNormal), "取消");
}

// Opened from a screen below, as the root screen opens it: the back button stays, the search bar
// takes the rest of the navigation bar, and the bar's own background shows around the rounded field.
TEST_F(SearchScreenTest, TheFieldFillsTheBarFromTheBackButtonOverTheBarsOwnBackground) {
    struct Case {
        platform::Idiom idiom;
        double width, height;
    };
    // The same layout rules are checked on a phone and on a pad size.
    for (const Case& c : {Case{platform::Idiom::Phone, 320, 568}, Case{platform::Idiom::Pad, 768, 1024}}) {
        SCOPED_TRACE(c.width);
        platform::Device::current().setIdiom(c.idiom);
        browse_test::ScreenHost below;
        below.window = View::make<Window>(Rect(0, 0, c.width, c.height));
        // A plain screen below the search screen makes the bar show a back button.
        below.nav = NavigationController::create(ViewController::make<BaseViewController>());
        below.window->setRootViewController(below.nav);
        below.window->makeKeyAndVisible();
        below.settle();
        below.nav->pushViewController(
            Storyboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier(
                "SearchViewController"),
            false);
        below.settle();
        auto* screen = below.topAs<SearchViewController>();
        ASSERT_NE(screen, nullptr);

        NavigationBar& bar = below.nav->navigationBar();
        const auto searchBar = screen->bar_searchBar();
        ASSERT_EQ(searchBar->superview(), &bar);
        EXPECT_EQ(searchBar->placeholder(), "请输入关键字");
        const auto back = bar.backButton();
        ASSERT_FALSE(back->hidden());
        // The search bar starts at the back button's right edge and runs to the right edge of the
        // screen.
        EXPECT_DOUBLE_EQ(searchBar->frame().minX(), back->frame().maxX());
        EXPECT_DOUBLE_EQ(searchBar->frame().maxX(), c.width);
        const auto cancel = searchBar->cancelButton();
        EXPECT_EQ(cancel->titleForState(ControlStateNormal), "取消");
        const Rect cancelInBar = searchBar->convertRect(cancel->frame(), &bar);
        // The cancel button lies inside the last 64 points of the bar.
        EXPECT_GE(cancelInBar.minX(), c.width - 64);
        EXPECT_LE(cancelInBar.maxX(), c.width);

        // Beside the back button, every point of the bar outside the field and the cancel button
        // is the bar's own colour; the field is a shade darker.
        auto picture = platform::render::Renderer::snapshot(*below.window, 1);
        const Rect barRect = bar.convertRect(bar.bounds(), below.window.get());
        const Rect field = searchBar->convertRect(searchBar->searchField()->frame(), below.window.get());
        const Rect cancelRect = searchBar->convertRect(cancel->frame(), below.window.get());
        // The bar's colour is sampled one point in from its top-left corner.
        const Color barColour = picture->pixel(int(barRect.minX()) + 1, int(barRect.minY()) + 1);
        auto near = [](Color a, Color b, double within) {
            return std::fabs(a.r - b.r) <= within && std::fabs(a.g - b.g) <= within &&
                   std::fabs(a.b - b.b) <= within;
        };
        // Each rectangle is grown by one point on its low edges, so the field's and button's edge
        // pixels are not counted as bar.
        auto inside = [](const Rect& r, int x, int y) {
            return x >= r.minX() - 1 && x <= r.maxX() && y >= r.minY() - 1 && y <= r.maxY();
        };
        int otherColour = 0;
        const Rect backRect = bar.convertRect(back->frame(), below.window.get());
        // The scan covers every row except the bar's last and every column to the right of the
        // back button; any pixel off the bar's colour by more than 2/255 is counted.
        for (int y = int(barRect.minY()); y < int(barRect.maxY()) - 1; ++y)
            for (int x = int(backRect.maxX()) + 1; x < int(barRect.maxX()); ++x)
                if (!inside(field, x, y) && !inside(cancelRect, x, y) &&
                    !near(picture->pixel(x, y), barColour, 2 / 255.0))
                    ++otherColour;
        EXPECT_EQ(otherColour, 0) << "points of the bar beside the field that are not the bar's colour";
        // The sample is taken 8 points inside the field's right edge at mid-height; its channels
        // must be nearly equal (grey) and more than 0.04 darker than the bar.
        const Color inField = picture->pixel(int(field.maxX()) - 8, int(field.midY()));
        EXPECT_TRUE(near(inField, Color::white(inField.r), 0.02)) << "grey";
        EXPECT_LT(inField.r, barColour.r - 0.04);
    }
}

// Records of the analytics log that end the search screen's page view.
int searchPageEnds() {
    std::ifstream in(platform::analytics::Analytics::shared().logPath());
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find("\"page_end\"") != std::string::npos && line.find("\"Search\"") != std::string::npos;
    return n;
}

TEST_F(SearchScreenTest, LeavingKeepsTheFirstSearchOfAGivenTextAndEndsOnlyAWatchedPageView) {
    // The log is removed first, so the counts start at zero.
    std::remove(platform::analytics::Analytics::shared().logPath().c_str());
    auto screen = std::dynamic_pointer_cast<SearchViewController>(
        Storyboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier("SearchViewController"));
    // The text is set before the screen shows, so its search waits kInitialSearchDelay after the
    // screen appears.
    screen->setSearchText("甲");
    host.nav = NavigationController::create(screen);
    host.window->setRootViewController(host.nav);
    host.window->makeKeyAndVisible();
    host.settle();
    EXPECT_TRUE(screen->isAddObserver());

    // Another screen covers it before the first search's moment has passed.
    host.nav->pushViewController(ViewController::make<BaseViewController>(), false);
    host.settle();
    EXPECT_FALSE(screen->isAddObserver());
    EXPECT_EQ(searchPageEnds(), 1);
    EXPECT_EQ(asked("/search.php"), 0u);
    // The search still runs with "甲" once the delay passes, even though the screen is covered.
    tick(SearchViewController::kInitialSearchDelay);
    ASSERT_TRUE(waitFor([&] { return asked("/search.php") == 1; }));
    EXPECT_EQ(server.asked("/search.php")[0].params.at("q"), "甲");

    // A leave that was not watched ends nothing more.
    screen->viewWillDisappear(false);
    EXPECT_EQ(searchPageEnds(), 1);
}

} // namespace
