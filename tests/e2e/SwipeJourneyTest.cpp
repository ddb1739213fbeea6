// Swipe-to-delete on the favourites list as a person does it, at an ordinary pace and quickly: a
// mostly sideways drag on a row reveals its "删除" button, a mostly upright one scrolls the list.
#include "core/PListHandle.h"
#include "demo-operator/DemoOperator.h"
#include "platform/foundation/Paths.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

// Fixture: starts the demo operator and writes eight favourites into a plist under appDir before
// any program runs, so the program started later on appDir finds a list longer than one screen;
// titles records each row's text in list order.
class SwipeJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
        // Eight favourites: more rows than the screen holds, so the list can scroll.
        platform::Paths::setDataDir(appDir.path() + "/app");
        PListHandle::createPListFile("Favorite.plist", 1);
        for (const auto& t : op->catalogue().titles()) {
            // Stops at eight; with a smaller catalogue titles stays shorter, which is why the test
            // checks the catalogue size before using titles[1] and titles[2].
            if (titles.size() == 8) break;
            PListHandle::addObjectToArrayValue("Favorite.plist", json{{"videoId", std::to_string(t.id)},
                                                                      {"title", t.title},
                                                                      {"year", "2020"},
                                                                      {"poster", ""},
                                                                      {"rating", ""},
                                                                      {"rating_count", ""},
                                                                      {"tags", ""}});
            // The row text is the title plus the year stored just above, and inserting at the
            // front keeps titles newest first: after adding A, B and C it holds C, B, A.
            titles.insert(titles.begin(), t.title + " (2020)"); // each goes first
        }
    }
    // Puts this process's data folder back on its own directory, so later tests in the same
    // process do not write into appDir.
    void TearDown() override { platform::Paths::setDataDir(ownDir.path()); }

    // EXPECT rather than ASSERT throughout, because gtest's fatal assertions only work in
    // functions returning void; the caller checks the returned pointer instead. The path is: wait
    // for the home cells, tap the "icon_more" image, open "我的收藏", and wait for the second row, the
    // one every drag uses.
    std::unique_ptr<AppDriver> openFavourites() {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.dataDir = appDir.path();
        auto app = std::make_unique<AppDriver>(o);
        EXPECT_TRUE(app->start()) << app->lastError();
        EXPECT_TRUE(
            app->waitFor([](const ViewNode& t) { return !t.allOfClass("VideoCellSubItem").empty(); }));
        const ViewNode tree = app->dump();
        const ViewNode* more = tree.find([](const ViewNode& n) { return n.image == "icon_more"; });
        // The && keeps tapAt from running when no node carries the image.
        EXPECT_TRUE(more && app->tapAt(more->midX(), more->midY()));
        EXPECT_TRUE(app->waitFor([](const ViewNode& t) { return t.withText("我的收藏") != nullptr; }));
        EXPECT_TRUE(app->tapText("我的收藏"));
        EXPECT_TRUE(app->waitFor([&](const ViewNode& t) { return t.withText(titles[1]) != nullptr; }));
        return app;
    }
    static bool deleteShown(AppDriver& app) { return app.dump().withText("删除") != nullptr; }

    support::TempDir opDir{"tavex-op"};
    support::TempDir appDir{"tavex-swipe"};
    support::TempDir ownDir{"tavex-own"};
    std::unique_ptr<DemoOperator> op;
    std::vector<std::string> titles; // as the list shows them, newest first
};

TEST_F(SwipeJourneyTest, SidewaysRevealsDeleteAtAnyPaceUprightScrolls) {
    ASSERT_GE(op->catalogue().titles().size(), 8u);
    auto app = openFavourites();
    ASSERT_TRUE(app);
    struct Drag {
        const char* name;
        // At 60 moves a second, 1.0 s makes 60 moves (150 / 60 = 2.5 points each) and 0.05 s makes
        // 3.
        double dx, dy, seconds; // 60 moves a second
        bool reveals;
    };
    // Each sideways drag moves 150 points across and at most 4 down; each upright one moves 150 up
    // and at most 20 across.
    const Drag drags[] = {
        {"slow left, 2.5 points a move", -150, 4, 1.0, true},
        {"ordinary left", -150, 0, 0.3, true},
        {"quick left, in 3 moves", -150, 0, 0.05, true},
        {"slow up", 20, -150, 1.0, false},
        {"quick up", 0, -150, 0.05, false},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        // Waiting for idleness first means the row's position is read after any earlier scroll or
        // animation has settled.
        ASSERT_TRUE(app->waitIdle());
        const ViewNode before = app->dump();
        const ViewNode* row = before.withText(titles[1]);
        ASSERT_NE(row, nullptr);
        const double y = row->midY();
        // The drag starts at x 280, on the row's right side, and keeps the same start for every
        // case.
        ASSERT_TRUE(app->drag(280, y, 280 + d.dx, y + d.dy, d.seconds)) << app->lastError();
        ASSERT_TRUE(app->waitIdle());
        EXPECT_EQ(deleteShown(*app), d.reveals);
        const ViewNode after = app->dump();
        const ViewNode* moved = after.withText(titles[1]);
        if (d.reveals) {
            ASSERT_NE(moved, nullptr);
            // Exact equality: any scroll during the sideways drag would have shifted the row's
            // middle.
            EXPECT_EQ(moved->midY(), y); // the list stood still
            // A tap beside the button puts it away without opening the title.
            ASSERT_TRUE(app->tapAt(40, y));
            ASSERT_TRUE(app->waitIdle());
            EXPECT_FALSE(deleteShown(*app));
            EXPECT_EQ(app->screen(), "MyFavViewController");
        } else {
            // A row scrolled off screen has no node, which also counts as a scroll; otherwise it
            // must have risen by more than 50 points.
            EXPECT_TRUE(!moved || moved->midY() < y - 50) << "the list did not scroll";
            // A 350-point downward drag from y 150 returns the list to its top, so the next case
            // finds the row where it started.
            ASSERT_TRUE(app->drag(160, 150, 160, 500, 0.3)); // back to the top
        }
    }

    // An ordinary swipe and the button delete the row; the rest of the list closes up.
    ASSERT_TRUE(app->waitIdle());
    const ViewNode tree = app->dump();
    const ViewNode* second = tree.withText(titles[1]);
    const ViewNode* third = tree.withText(titles[2]);
    ASSERT_TRUE(second && third);
    // The frames' tops are kept before deleting, since the later comparisons are made against
    // them.
    const double secondY = second->y, thirdY = third->y;
    // 150 points left in 0.3 s, the same as the "ordinary left" case above.
    ASSERT_TRUE(app->drag(280, second->midY(), 130, second->midY(), 0.3));
    ASSERT_TRUE(app->waitFor([](const ViewNode& t) { return t.withText("删除") != nullptr; }));
    ASSERT_TRUE(app->tapText("删除"));
    ASSERT_TRUE(app->waitFor([&](const ViewNode& t) { return !t.withText(titles[1]); }));
    const ViewNode closed = app->dump();
    const ViewNode* moved = closed.withText(titles[2]);
    ASSERT_NE(moved, nullptr);
    // The third row takes exactly the second's old place, which shows the rest of the list closed
    // up.
    EXPECT_EQ(moved->y, secondY);
    EXPECT_LT(moved->y, thirdY);
}

} // namespace
