// The player's controls in the real program, played from the demo operator's long clip and acted on
// with taps and drags as a person does: the bars, the lock, pause and resume, the horizontal seek
// drag and the volume.
#include "e2e/PlayerJourney.h"

namespace {

using namespace player_journey;

class PlayerControlsJourney : public PlayerJourney {
  protected:
    // Real seconds that only a broken run waits: the program answers on a busy machine too.
    static constexpr double kLong = 60;

    // Film 1006 on the long-clip site, started and showing its time.
    void playLongFilm() {
        ASSERT_TRUE(app->ok(playRequest("1006", "changpian", 1))) << app->lastError() << app->output();
        ASSERT_TRUE(playingPast(1, kLong)) << app->output();
        // The player turns the screen on its side.
        ASSERT_EQ(app->request({{"cmd", "info"}})["screen"], json::array({kWidth, kHeight}));
        // The seek past the site's opening ends before the person's hands reach the picture.
        ASSERT_TRUE(settled(kLong));
    }
    static std::string imageOf(const ViewNode& t, const std::string& identifier) {
        auto n = node(t, identifier);
        return n && n->image ? *n->image : "";
    }
    static double valueOf(const ViewNode& t, const std::string& identifier) {
        auto n = node(t, identifier);
        return n && n->value ? *n->value : -1;
    }
    static std::string textOf(const ViewNode& t, const std::string& identifier) {
        auto n = node(t, identifier);
        return n && n->text ? *n->text : "";
    }
    static bool showsPaused(const ViewNode& t) { return imageOf(t, "btn_play") == "play_nor.png"; }
    // Pauses with the play button and gives the second shown then. The button turns to ▶ in the
    // same turn of the program's main loop as the engine stops and its time display with it, so the
    // first look that shows ▶ shows the second the time stopped at.
    int pause() {
        if (!tapOnBars("btn_play")) {
            ADD_FAILURE() << app->lastError();
            return -1;
        }
        int second = -1;
        EXPECT_TRUE(poll(
            [&](const ViewNode& t) {
                second = shownSeconds(t);
                return showsPaused(t);
            },
            kLong));
        return second;
    }
    // The time shown stays at `second` over `looks` looks at the screen spanning at least two
    // seconds. The main loop that answers each look also runs the time display, and a playing
    // engine's clock moves on by a second within that span, so a display that still ran would show
    // a later second in one of them; a busy machine stretches the looks rather than cutting them
    // short, so a paused player never fails this.
    bool timeStaysAt(int second, int looks = 20) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < looks || std::chrono::steady_clock::now() - start < std::chrono::seconds(2);
             ++i) {
            const int shown = shownSeconds(app->dump(true));
            if (shown != second) {
                ADD_FAILURE() << "the time moved on from " << second << " to " << shown << " while paused";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
};

TEST_F(PlayerControlsJourney, BarsHideByThemselvesTapsToggleThemAndTheLockLeavesOnlyItsButton) {
    // Shown once the clip is ready, gone five seconds later. The program's clock moves only as the
    // test lets it: a twentieth of a second between looks until the bars are shown, so that they are
    // seen within that of their showing however long the start takes, then not at all until the
    // clip plays.
    auto advance = [&](double seconds) { return app->ok({{"cmd", "advance"}, {"seconds", seconds}}); };
    ASSERT_TRUE(app->ok({{"cmd", "clock"}, {"manual", true}})) << app->lastError();
    ASSERT_TRUE(app->ok(playRequest("1006", "changpian", 1))) << app->lastError() << app->output();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kLong));
    bool shown = barsShown(app->dump(true));
    while (!shown && std::chrono::steady_clock::now() < end && advance(0.05))
        shown = barsShown(app->dump(true));
    ASSERT_TRUE(shown) << bars();
    // Playing starts (and reports its start) while the clock stands still; the five seconds count
    // from then too.
    ASSERT_TRUE(reportsReach(1, kLong)) << app->output();
    ASSERT_TRUE(advance(4.8)) << app->lastError();
    EXPECT_TRUE(barsShown(app->dump(true))) << "the bars hid early: " << bars();
    bool hidden = false;
    for (int step = 0; step < 20 && !hidden; ++step)
        hidden = advance(0.05) && barsHidden(app->dump(true));
    ASSERT_TRUE(hidden) << "the bars did not hide by themselves: " << bars();
    ASSERT_TRUE(app->ok({{"cmd", "clock"}, {"manual", false}})) << app->lastError();
    ASSERT_TRUE(playingPast(1, kLong)) << app->output();
    ASSERT_EQ(app->request({{"cmd", "info"}})["screen"], json::array({kWidth, kHeight}));
    ASSERT_TRUE(settled(kLong));

    // A tap on the picture shows them, the next one hides them.
    ASSERT_TRUE(tapPicture()) << app->lastError();
    ASSERT_TRUE(poll(barsShown, kLong));
    ASSERT_TRUE(tapPicture()) << app->lastError();
    ASSERT_TRUE(poll(barsHidden, kLong));
    // Locking hides the bars and leaves the large lock button, which taps on the picture toggle.
    ASSERT_TRUE(tapOnBars("btn_lock_ctrl")) << app->lastError();
    ASSERT_TRUE(poll(barsHidden, kLong));
    auto tree = app->dump(true);
    ASSERT_TRUE(node(tree, "btn_big_lock_ctrl"));
    EXPECT_FALSE(node(tree, "btn_big_lock_ctrl")->hidden);
    EXPECT_EQ(imageOf(tree, "btn_big_lock_ctrl"), "player_big_lock_closed");
    EXPECT_EQ(imageOf(tree, "btn_lock_ctrl"), "player_lock_closed");
    ASSERT_TRUE(tapPicture()) << app->lastError();
    EXPECT_TRUE(node(app->dump(true), "btn_big_lock_ctrl")->hidden);
    EXPECT_TRUE(barsHidden(app->dump(true)));
    // A drag across the picture moves nothing while locked: it ends as a tap would, bringing the
    // large button back, and neither scrubs nor seeks.
    const std::string scrubText = textOf(app->dump(true), "lb_progress_bottom");
    ASSERT_TRUE(app->drag(60, 160, 500, 160, 0.3)) << app->lastError();
    tree = app->dump(true);
    EXPECT_FALSE(node(tree, "btn_big_lock_ctrl")->hidden);
    EXPECT_TRUE(node(tree, "view_progress")->hidden);
    EXPECT_EQ(textOf(tree, "lb_progress_bottom"), scrubText);
    EXPECT_TRUE(barsHidden(tree));

    // The large button unlocks: the bars come back with the open lock.
    ASSERT_TRUE(app->tapIdentifier("btn_big_lock_ctrl")) << app->lastError();
    ASSERT_TRUE(poll(barsShown, kLong));
    tree = app->dump(true);
    EXPECT_TRUE(node(tree, "btn_big_lock_ctrl")->hidden);
    EXPECT_EQ(imageOf(tree, "btn_lock_ctrl"), "player_lock_open");
    EXPECT_TRUE(closePlayer());
}

TEST_F(PlayerControlsJourney, PauseHoldsThePictureADragSeeksByItsLengthAndResumingReportsRecovery) {
    playLongFilm();
    // Paused: the time stands still.
    const int pausedAt = pause();
    ASSERT_GE(pausedAt, 0);
    EXPECT_TRUE(timeStaysAt(pausedAt));
    const double before = valueOf(app->dump(true), "sl_progress");

    // A horizontal drag of 440 points in 30 moves: the first move only marks where the finger is,
    // the other 29 carry 425 points, 0.0213 of the slider, 3.2 s of the 150 s clip.
    ASSERT_TRUE(app->drag(60, 160, 500, 160, 0.5)) << app->lastError();
    // The seek lands on the whole second under the slider: 3 or 4 on from the shown second.
    ASSERT_TRUE(poll([&](const ViewNode& t) { return shownSeconds(t) >= pausedAt + 3; }, kLong))
        << "shown " << shownSeconds(app->dump(true)) << " after a drag from " << pausedAt;
    auto tree = app->dump(true);
    EXPECT_LE(shownSeconds(tree), pausedAt + 4);
    EXPECT_EQ(textOf(tree, "lb_progress_bottom"), "[+ 00:03]");
    EXPECT_EQ(textOf(tree, "lb_progress_top"), textOf(tree, "lb_current"));
    EXPECT_TRUE(node(tree, "view_progress")->hidden);
    EXPECT_NEAR(valueOf(tree, "sl_progress") - before, 3.0 / 150, 1.0 / 150);

    // Resuming reports "recovery" and the time runs again.
    EXPECT_EQ(reports(), std::vector<std::string>{"1006001 start"});
    ASSERT_TRUE(tapOnBars("btn_play")) << app->lastError();
    EXPECT_TRUE(playingPast(pausedAt + 4, kLong));
    EXPECT_EQ(imageOf(app->dump(true), "btn_play"), "pause_nor.png");
    EXPECT_TRUE(reportsReach(2));
    EXPECT_EQ(reports(), (std::vector<std::string>{"1006001 start", "1006001 recovery"}));
}

TEST_F(PlayerControlsJourney, VerticalDragsAndTheVolumeButtonsMoveTheVolume) {
    playLongFilm();
    ASSERT_TRUE(showBars());
    ASSERT_EQ(valueOf(app->dump(true), "sl_volume"), 1.0);
    const std::string scrubText = textOf(app->dump(true), "lb_progress_bottom");
    // Downwards, 30 moves of which 29 count: 0.02 less for each, whatever their length.
    ASSERT_TRUE(app->drag(300, 80, 300, 200, 0.5)) << app->lastError();
    auto tree = app->dump(true);
    EXPECT_NEAR(valueOf(tree, "sl_volume"), 1.0 - 29 * 0.02, 1e-3);
    EXPECT_EQ(imageOf(tree, "img_volume"), "volume");
    // It never seeks.
    EXPECT_EQ(textOf(tree, "lb_progress_bottom"), scrubText);

    // On down to silence: the icon turns mute.
    ASSERT_TRUE(app->drag(300, 80, 300, 230, 0.5)) << app->lastError();
    tree = app->dump(true);
    EXPECT_EQ(valueOf(tree, "sl_volume"), 0.0);
    EXPECT_EQ(imageOf(tree, "img_volume"), "volume_mute");

    // The device's volume button moves the slider and the icon with it.
    ASSERT_TRUE(app->ok({{"cmd", "key"}, {"key", "volume-up"}})) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode& t) { return valueOf(t, "sl_volume") > 0; }, kLong));
    EXPECT_EQ(imageOf(app->dump(true), "img_volume"), "volume");
    // Upwards raises it again.
    const double low = valueOf(app->dump(true), "sl_volume");
    ASSERT_TRUE(app->drag(300, 200, 300, 100, 0.2)) << app->lastError();
    EXPECT_GT(valueOf(app->dump(true), "sl_volume"), low);
}

} // namespace

namespace {

TEST_F(PlayerControlsJourney, ADefinitionChosenWhilePausedPlaysAndThePlayButtonSaysSo) {
    // 江湖夜雨 on 长片站, its first episode, paused.
    ASSERT_TRUE(app->ok(playRequest("2006", "changpian", 1))) << app->lastError() << app->output();
    ASSERT_TRUE(playingPast(30, kLong)) << app->output();
    ASSERT_TRUE(settled(kLong));
    ASSERT_GE(pause(), 0);

    // Another definition: the new item plays from where the old one stood.
    ASSERT_TRUE(chooseDefinition("1080")) << app->lastError();
    ASSERT_TRUE(requested("/2006001/1080/", kLong));
    const int pausedAt = shownSeconds(app->dump(true));
    ASSERT_TRUE(playingPast(pausedAt + 2, kLong)) << "the new definition does not play";
    EXPECT_EQ(imageOf(app->dump(true), "btn_play"), "pause_nor.png") << "the time runs while ▶ shows";
    // So one tap on the button pauses.
    const int stoppedAt = pause();
    ASSERT_GE(stoppedAt, 0);
    EXPECT_TRUE(timeStaysAt(stoppedAt));
    EXPECT_TRUE(closePlayer());
}

} // namespace
