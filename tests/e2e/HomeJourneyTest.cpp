// A person's first minutes with the program, acted out on the real program through its automation
// socket: launch, the home page's tiles, a tile's detail and back, a pull to refresh, a picture.
#include "demo-operator/DemoOperator.h"
#include "platform/ui/Image.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

class HomeJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    AppDriver::Options options(std::vector<std::string> extra = {}) {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.extraArgs = std::move(extra);
        return o;
    }

    static std::vector<const ViewNode*> tiles(const ViewNode& tree) {
        return tree.allOfClass("VideoCellSubItem");
    }

    // Share of the pixels in the rows [top, bottom) of the picture that are not near-white.
    static double drawnShare(const platform::ui::Image& picture, int top, int bottom) {
        int drawn = 0, all = 0;
        for (int y = top; y < bottom; y += 4)
            for (int x = 0; x < picture.pixelWidth(); x += 4, ++all) {
                auto c = picture.pixelAt(x, y);
                if (c.r < 0.9 || c.g < 0.9 || c.b < 0.9) ++drawn;
            }
        return all ? static_cast<double>(drawn) / all : 0;
    }

    // Runs the program with `--snapshot` after `after` seconds while `script` stalls `seconds`, and
    // expects the picture to show the home page drawn.
    void expectSnapshotDrawnWithStall(const char* script, double seconds, const char* after) {
        demo::Fault stall = demo::Fault::on(script, demo::Fault::Kind::Stall, 1);
        stall.seconds = seconds;
        op->setFault(stall);
        support::TempDir out("tavex-shot");
        const std::string png = out.file("home.png");
        AppDriver app(options({"--snapshot", png, "--after", after}));
        ASSERT_TRUE(app.start()) << app.lastError();
        ASSERT_EQ(app.waitForExit(60), 0) << app.output();
        EXPECT_FALSE(op->requestsTo(script).empty());
        auto picture = platform::ui::Image::fromFile(png, 1);
        ASSERT_NE(picture, nullptr);
        EXPECT_GT(drawnShare(*picture, 200, 1100), 0.2);
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(HomeJourneyTest, TilesDetailBackAndPicture) {
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return !tiles(t).empty(); })) << app.lastError();

    // The first section's first title shows as a tile with its title under the poster.
    const json sections = op->catalogue().home(op->addresses());
    const json& first = sections[0]["data"][0];
    const std::string title = first["title"];
    const std::string vid = first["id"].is_string() ? first["id"].get<std::string>() : first["id"].dump();
    ViewNode tree = app.dump();
    EXPECT_EQ(app.screen(), "MainViewController");
    EXPECT_NE(tree.withText(title), nullptr);
    for (const auto* tile : tiles(tree)) {
        EXPECT_GT(tile->width, 0);
        EXPECT_LE(tile->x + tile->width, 320.01);
    }

    ASSERT_TRUE(app.tapText(title)) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText("播放") && t.withText("下载"); }))
        << app.lastError();
    EXPECT_EQ(app.screen(), "DetailViewController");

    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return !t.withText("下载") && t.withText(title); }))
        << app.lastError();
    EXPECT_EQ(app.screen(), "MainViewController");

    auto picture = app.snapshot();
    ASSERT_NE(picture, nullptr) << app.lastError();
    EXPECT_EQ(picture->pixelWidth(), 640);
    EXPECT_EQ(picture->pixelHeight(), 1136);
    EXPECT_GT(drawnShare(*picture, 200, 1100), 0.2); // posters and titles, not an empty page
}

// Disabled: since scroll views resist past their edges, this pull no longer starts a refresh;
// under investigation.
TEST_F(HomeJourneyTest, PullingTheListDownRefreshesIt) {
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    const json sections = op->catalogue().home(op->addresses());
    const std::string title = sections[0]["data"][0]["title"];
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(title); })) << app.lastError();
    // A pull on the list asks the operator for the home page again.
    const size_t asked = op->requestsTo("home.php").size();
    const ViewNode tree = app.dump();
    const ViewNode* list = tree.withClass("TableView");
    ASSERT_NE(list, nullptr);
    // From the list's top edge nearly to the screen's foot: the list resists past its edge, so only
    // a long pull opens its header past the mark.
    ASSERT_TRUE(app.drag(160, list->y + 10, 160, 550, 0.8, 0.3)) << app.lastError();
    ASSERT_TRUE(app.waitIdle()) << app.lastError();
    EXPECT_EQ(op->requestsTo("home.php").size(), asked + 1);
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(title); })) << app.lastError();
}

TEST_F(HomeJourneyTest, RefusedActionsSayWhy) {
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    ASSERT_TRUE(app.waitIdle()) << app.lastError();
    struct Case {
        json request;
        const char* error;
    };
    const Case cases[] = {
        {{{"cmd", "tap"}, {"text", "没有这个"}}, "no view on screen"},
        {{{"cmd", "tap"}, {"at", {400, 10}}}, "off the screen"},
        {{{"cmd", "type"}, {"text", "abc"}}, "no field has the focus"},
        {{{"cmd", "back"}}, "no back button"},
        {{{"cmd", "fly"}}, "unknown command"},
        {{{"cmd", "snapshot"}, {"path", "relative.png"}}, "absolute"},
    };
    for (const auto& c : cases) {
        json answer = app.request(c.request);
        EXPECT_FALSE(answer.value("ok", true)) << c.request;
        EXPECT_NE(answer.value("error", "").find(c.error), std::string::npos) << answer;
    }
    // The channel still answers after refusals, and the id of a request comes back with it.
    json answer = app.request({{"cmd", "info"}, {"id", 7}});
    EXPECT_TRUE(answer.value("ok", false));
    EXPECT_EQ(answer["id"], 7);
}

TEST_F(HomeJourneyTest, TheSocketIsTheOwnersAndGoesWithTheProgram) {
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    const std::string socket = app.dataDir() + "/automation.sock";
    struct stat st {};
    ASSERT_EQ(lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(app.ok({{"cmd", "quit"}})) << app.lastError();
    EXPECT_EQ(app.waitForExit(10), 0);
    EXPECT_NE(lstat(socket.c_str(), &st), 0);
}

TEST_F(HomeJourneyTest, SnapshotIsTakenAfterASlowLaunchHasEnded) {
    expectSnapshotDrawnWithStall("init.php", 2, "1");
}

// The delay counts from the end of the launch; the home page that is still on its way then is
// waited for, so that the picture shows it drawn.
TEST_F(HomeJourneyTest, SnapshotWaitsForAHomePageStillOnItsWay) {
    expectSnapshotDrawnWithStall("home.php", 3, "0.5");
}

TEST_F(HomeJourneyTest, TerminatingDuringASlowLaunchEndsAtOnce) {
    demo::Fault stall = demo::Fault::on("init.php", demo::Fault::Kind::Stall, 1);
    stall.seconds = 30;
    op->setFault(stall);
    AppDriver app(options());
    ASSERT_TRUE(app.start()) << app.lastError();
    ASSERT_TRUE(app.ok({{"cmd", "quit"}})) << app.lastError();
    EXPECT_EQ(app.waitForExit(5), 0) << "the program kept waiting for the launch";
}

} // namespace
