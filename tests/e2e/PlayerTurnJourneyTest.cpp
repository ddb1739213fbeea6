// The player arriving over the detail screen and leaving it, in the real program on its manual
// clock, looked at in the middle of each slide: the interface turns with the presentation, so that
// the portrait detail screen is never drawn in the landscape window and the player is never laid
// out upright.
#include "demo-operator/DemoOperator.h"
#include "platform/ui/Image.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

class PlayerTurnJourney : public ::testing::Test {
  protected:
    static constexpr double kSlide = 0.3;

    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
        ASSERT_TRUE(op->setScenario("no-ads"));
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.extraArgs = {"--manual-clock"};
        app = std::make_unique<AppDriver>(o);
        ASSERT_TRUE(app->start()) << app->lastError();
    }

    // Moves the program's clock a little at a time, looking at the screen, until `pred` holds.
    bool advanceUntil(const std::function<bool(const ViewNode&)>& pred, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred(app->dump())) return true;
            if (!advance(0.1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }
    bool advance(double seconds) { return app->ok({{"cmd", "advance"}, {"seconds", seconds}}); }
    json screenSize() { return app->request({{"cmd", "info"}})["screen"]; }
    static bool detailShown(const ViewNode& t) { return t.withText("下载") && t.withText("播放"); }

    // How many pixels of the picture's band from `top` to `bottom` (points, full width) are not
    // dark: what a screen below the player would draw there.
    static int litPixels(const platform::ui::Image& picture, double screenWidth, double top, double bottom) {
        const double scale = picture.pixelWidth() / screenWidth;
        int lit = 0;
        for (int y = int(top * scale); y < int(bottom * scale); y += 2)
            for (int x = 0; x < picture.pixelWidth(); x += 2) {
                const auto c = picture.pixelAt(x, y);
                if (c.r + c.g + c.b > 1.0) ++lit; // the player's dark bars are not
            }
        return lit;
    }

    // Pictures to look at are written to $TAVEX_SNAPSHOT_DIR when it is set.
    static void keep(const platform::ui::Image& picture, const std::string& name) {
        if (const char* dir = std::getenv("TAVEX_SNAPSHOT_DIR"))
            picture.writePng(std::string(dir) + "/" + name);
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
    std::unique_ptr<AppDriver> app;
};

TEST_F(PlayerTurnJourney, TheScreenTurnsWithThePlayerAndNeitherScreenIsDrawnInTheOthersShape) {
    const std::string title = (*op->catalogue().detail("2001", op->addresses()))["title"];
    ASSERT_TRUE(advanceUntil([&](const ViewNode& t) { return t.withText(title) != nullptr; }, 40))
        << app->lastError() << app->output();
    ASSERT_TRUE(app->tapText(title)) << app->lastError();
    ASSERT_TRUE(advanceUntil(detailShown)) << app->lastError();
    ASSERT_TRUE(advance(1));
    ASSERT_EQ(screenSize(), json::array({320, 568}));

    // Opening: the player slides up in the landscape window; above it nothing of the detail.
    ASSERT_TRUE(app->tapText("播放")) << app->lastError();
    ASSERT_TRUE(advance(kSlide / 10)); // eases out: the player's top is still low on the screen
    EXPECT_EQ(screenSize(), json::array({568, 320}));
    auto picture = app->snapshot();
    ASSERT_TRUE(picture) << app->lastError();
    keep(*picture, "opening.png");
    // The status bar's line aside, the band the player has not reached yet is empty.
    EXPECT_EQ(litPixels(*picture, 568, 22, 150), 0) << "the detail screen is drawn in the landscape window";
    EXPECT_EQ(app->dump().withText("播放"), nullptr) << "the detail screen is on screen under the player";
    ASSERT_TRUE(advance(kSlide));
    auto tree = app->dump();
    ASSERT_NE(tree.withIdentifier("lb_title"), nullptr);
    const double titleWidth = tree.withIdentifier("lb_title")->width;
    EXPECT_GT(titleWidth, 300);

    // Closing: the player slides down still landscape, and the detail comes back upright after.
    ASSERT_TRUE(app->tapIdentifier("btn_close")) << app->lastError();
    ASSERT_TRUE(advance(kSlide / 2));
    EXPECT_EQ(screenSize(), json::array({568, 320}));
    tree = app->dump(true);
    ASSERT_NE(tree.withIdentifier("lb_title"), nullptr);
    EXPECT_EQ(tree.withIdentifier("lb_title")->width, titleWidth) << "the player is laid out upright";
    picture = app->snapshot();
    ASSERT_TRUE(picture) << app->lastError();
    keep(*picture, "closing.png");
    EXPECT_EQ(litPixels(*picture, 568, 22, 150), 0) << "the detail screen is drawn in the landscape window";
    ASSERT_TRUE(advance(kSlide));
    EXPECT_EQ(screenSize(), json::array({320, 568}));
    EXPECT_TRUE(advanceUntil(detailShown)) << app->lastError();
    if (auto after = app->snapshot()) keep(*after, "after.png");
}

} // namespace
