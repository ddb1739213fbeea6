// The player on the real program with libmpv's null outputs, presented with its inputs through the
// automation channel and acted on as a person would, against the demo operator.
#include "e2e/PlayerJourney.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace {

using namespace player_journey;

class PlayerJourneyTest : public PlayerJourney {
  protected:
    bool playing(int pastSecond) {
        return poll([&](const ViewNode& t) {
            auto label = t.withIdentifier("lb_current");
            return label && label->text && *label->text >= "00:0" + std::to_string(pastSecond) &&
                   *label->text != "--:--:--";
        });
    }
    bool sawMedia(const std::string& part) {
        for (const auto& r : op->requestsTo(".m3u8"))
            if (r.path.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PlayerJourneyTest, SeriesOnADirectAddressReportsPlaysOnAndClosesAfterTheLast) {
    // Title 2001 on "lanting", its first three episodes listed (6 s clips): 720 is asked for, the
    // start is reported and the bars hide by themselves; the first episode plays on into the
    // second, the next button moves to the third, and the player closes after that last one.
    json req = playRequest("2001", "lanting", 1);
    ASSERT_TRUE(app->ok(req)) << app->lastError() << app->output();
    ASSERT_TRUE(playing(1)) << app->output();
    EXPECT_TRUE(reportsReach(1));
    EXPECT_EQ(reports(), std::vector<std::string>{"2001001 start"});
    EXPECT_TRUE(sawMedia("/2001001/720/index.m3u8"));
    auto tree = app->dump();
    ASSERT_NE(tree.withIdentifier("btn_definition"), nullptr);
    EXPECT_EQ(*tree.withIdentifier("btn_definition")->text, "高清");
    // Five seconds after the start, before the 6 s clip ends.
    EXPECT_TRUE(poll(barsHidden, 6)) << "the bars did not hide: " << bars();

    // The end of the first episode plays the second: "switch" is reported once it is ready.
    ASSERT_TRUE(poll([&](const ViewNode&) { return reports().size() >= 2; }));
    EXPECT_EQ(reports()[1], "2001002 switch");
    EXPECT_TRUE(sawMedia("/2001002/720/index.m3u8"));
    // The next button moves on to the third, the last listed, while the second plays. The new
    // episode brings back only the top bar: taps on the picture bring both bars in place first.
    bool tapped = false;
    for (int attempt = 0; attempt < 4 && !tapped; ++attempt) {
        if (poll(barsShown, 1)) tapped = app->tapIdentifier("btn_next");
        if (!tapped) tapPicture();
    }
    ASSERT_TRUE(tapped) << app->lastError() << "; " << bars();
    ASSERT_TRUE(poll([&](const ViewNode&) { return reports().size() >= 3; }));
    EXPECT_EQ(reports()[2], "2001003 switch");
    ASSERT_TRUE(poll([](const ViewNode& t) {
        auto next = node(t, "btn_next");
        return next && !next->enabled;
    })) << "the last episode still offers a next one";

    // At the end of the last episode the player closes by itself, with no further episode.
    EXPECT_TRUE(closed());
    EXPECT_EQ(reports(), (std::vector<std::string>{"2001001 start", "2001002 switch", "2001003 switch"}));
    EXPECT_EQ(requestsWith("/2001004/"), 0u);
}

TEST_F(PlayerJourneyTest, FilmPlaysToItsEndAndThePlayerCloses) {
    json req = playRequest("1001", "lanting", 1);
    ASSERT_TRUE(app->ok(req)) << app->lastError() << app->output();
    ASSERT_TRUE(playing(1)) << app->output();
    // The clip is 6 seconds long: at its end the player closes by itself.
    EXPECT_TRUE(closed());
    EXPECT_TRUE(reportsReach(1));
    EXPECT_EQ(reports(), std::vector<std::string>{"1001001 start"});
}

TEST_F(PlayerJourneyTest, PageSearchedByTheFinderPlays) {
    // "feiyu" finds the address after 3 s; the player then plays it.
    json req = playRequest("1001", "feiyu", 1);
    ASSERT_TRUE(app->ok(req)) << app->lastError() << app->output();
    ASSERT_TRUE(playing(1)) << app->output();
    EXPECT_TRUE(reportsReach(1));
    EXPECT_EQ(reports(), std::vector<std::string>{"1001001 start"});
}

// The loading overlay's spinner of a start whose media the operator holds back, and the overlay.
const ViewNode* overlaySpinner(const ViewNode& tree) {
    auto overlay = tree.withIdentifier("loadingView");
    return overlay ? overlay->withClass("ActivityIndicatorView") : nullptr;
}

TEST_F(PlayerJourneyTest, LoadingSpinnerStandsInTheMiddleOfTheLandscapePlayer) {
    op->setFault(demo::Fault::on("/1001001/720/", demo::Fault::Kind::Stall));
    ASSERT_TRUE(app->ok(playRequest("1001", "lanting", 1))) << app->lastError();
    ASSERT_TRUE(requested("/1001001/720/index.m3u8"));
    const ViewNode tree = app->dump(true);
    auto overlay = tree.withIdentifier("loadingView");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->width, kWidth);
    EXPECT_EQ(overlay->height, kHeight);
    auto spinner = overlaySpinner(tree);
    ASSERT_NE(spinner, nullptr);
    EXPECT_NEAR(spinner->midX(), kWidth / 2, 1);
    EXPECT_NEAR(spinner->midY(), kHeight / 2, 1);

    // In the picture: the overlay's box is drawn round the middle, where the dimmed picture
    // around it is darker than the box.
    auto picture = app->snapshot();
    ASSERT_NE(picture, nullptr);
    const double scale = picture->pixelWidth() / kWidth;
    auto at = [&](double x, double y) {
        return picture->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // The brightest point round a place: the spinner's spokes are light on the black picture.
    auto brightest = [&](double cx, double cy) {
        double most = 0;
        for (double x = cx - 15; x <= cx + 15; x += 0.5)
            for (double y = cy - 15; y <= cy + 15; y += 0.5)
                if (y >= 0 && y < kHeight) {
                    const auto c = at(x, y);
                    most = std::max(most, c.r + c.g + c.b);
                }
        return most;
    };
    EXPECT_GT(brightest(kWidth / 2, kHeight / 2), 1.5);
    EXPECT_LT(brightest(160, 284), 0.3); // the portrait middle, bottom-left of the picture
    EXPECT_LT(brightest(160, 160), 0.3);
    op->clearFaults();
}

class PlayerTabletJourney : public PlayerJourneyTest {
  protected:
    bool tablet() const override { return true; }
};

TEST_F(PlayerTabletJourney, ControlsTakeTheTabletsSizes) {
    // A series, so that the episode panel is there, started with its media held back so that
    // the loading overlay shows too.
    constexpr double w = 1024, h = 768;
    op->setFault(demo::Fault::on("/2001001/720/", demo::Fault::Kind::Stall));
    ASSERT_TRUE(app->ok(playRequest("2001", "lanting", 1))) << app->lastError();
    ASSERT_TRUE(requested("/2001001/720/index.m3u8"));
    EXPECT_EQ(app->request({{"cmd", "info"}})["screen"], json::array({w, h}));
    const ViewNode tree = app->dump(true);
    auto frame = [&](const std::string& id) {
        auto n = node(tree, id);
        return n ? std::vector<double>{n->x, n->y, n->width, n->height} : std::vector<double>{};
    };
    using F = std::vector<double>;
    EXPECT_EQ(frame("view_nav"), (F{0, 0, w, 64}));
    EXPECT_EQ(frame("view_bottom"), (F{0, h - 44, w, 44}));
    // The volume bar and its slider are the tablet's: 250 and 205 high.
    EXPECT_EQ(frame("view_volume"), (F{-4, 64 + 30, 44, 250}));
    EXPECT_EQ(frame("sl_volume"), (F{-4 + 7, 64 + 30 + 8, 30, 205}));
    // The episode panel: a quarter of the long side, between the bars at the right edge.
    EXPECT_EQ(frame("cv_submovies"), (F{w - 256, 64, 256, h - 64 - 44}));
    EXPECT_EQ(frame("view_progress"), (F{(w - 200) / 2, (h - 60) / 2, 200, 60}));
    EXPECT_EQ(frame("btn_big_lock_ctrl"), (F{(w - 80) / 2, (h - 80) / 2, 80, 80}));
    EXPECT_EQ(frame("loadingView"), (F{0, 0, w, h}));
    auto spinner = overlaySpinner(tree);
    ASSERT_NE(spinner, nullptr);
    EXPECT_NEAR(spinner->midX(), w / 2, 1);
    EXPECT_NEAR(spinner->midY(), h / 2, 1);
    auto picture = app->snapshot();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelWidth() * h, picture->pixelHeight() * w);
    op->clearFaults();
}

} // namespace
