// The player's controls in the real program, played from the demo operator's long clip and acted on
// with taps and drags as a person does: the bars, the lock, pause and resume, the horizontal seek
// drag and the volume.
#include "e2e/PlayerJourney.h"

namespace {

using namespace player_journey;

class PlayerControlsJourney : public PlayerJourney {
  protected:
    // Film 1006 on the long-clip site, started and showing its time.
    void playLongFilm() {
        ASSERT_TRUE(app->ok(playRequest("1006", "changpian", 1))) << app->lastError() << app->output();
        ASSERT_TRUE(playingPast(0)) << app->output();
        // The player turns the screen on its side.
        ASSERT_EQ(app->request({{"cmd", "info"}})["screen"], json::array({kWidth, kHeight}));
        // The seek past the site's opening ends before the person's hands reach the picture.
        ASSERT_TRUE(settled());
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
};

TEST_F(PlayerControlsJourney, BarsHideByThemselvesTapsToggleThemAndTheLockLeavesOnlyItsButton) {
    playLongFilm();
    // Shown once the clip is ready, gone five seconds later.
    ASSERT_TRUE(poll(barsShown, 10)) << bars();
    ASSERT_TRUE(poll(barsHidden, 15)) << "the bars did not hide by themselves: " << bars();

    // A tap on the picture shows them, the next one hides them.
    ASSERT_TRUE(tapPicture()) << app->lastError();
    ASSERT_TRUE(poll(barsShown, 10));
    ASSERT_TRUE(tapPicture()) << app->lastError();
    ASSERT_TRUE(poll(barsHidden, 10));
    // Locking hides the bars and leaves the large lock button, which taps on the picture toggle.
    ASSERT_TRUE(tapOnBars("btn_lock_ctrl")) << app->lastError();
    ASSERT_TRUE(poll(barsHidden, 10));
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
    ASSERT_TRUE(poll(barsShown, 10));
    tree = app->dump(true);
    EXPECT_TRUE(node(tree, "btn_big_lock_ctrl")->hidden);
    EXPECT_EQ(imageOf(tree, "btn_lock_ctrl"), "player_lock_open");
    EXPECT_TRUE(closePlayer());
}

TEST_F(PlayerControlsJourney, PauseHoldsThePictureADragSeeksByItsLengthAndResumingReportsRecovery) {
    playLongFilm();
    ASSERT_TRUE(tapOnBars("btn_play")) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode& t) { return imageOf(t, "btn_play") == "play_nor.png"; }, 5));
    // Paused: the time stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int pausedAt = shownSeconds(app->dump(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(shownSeconds(app->dump(true)), pausedAt);
    const double before = valueOf(app->dump(true), "sl_progress");

    // A horizontal drag of 440 points in 30 moves: the first move only marks where the finger is,
    // the other 29 carry 425 points, 0.0213 of the slider, 3.2 s of the 150 s clip.
    ASSERT_TRUE(app->drag(60, 160, 500, 160, 0.5)) << app->lastError();
    // The seek lands on the whole second under the slider: 3 or 4 on from the shown second.
    ASSERT_TRUE(poll([&](const ViewNode& t) { return shownSeconds(t) >= pausedAt + 3; }, 10))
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
    EXPECT_TRUE(playingPast(pausedAt + 4, 10));
    EXPECT_EQ(imageOf(app->dump(true), "btn_play"), "pause_nor.png");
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
    ASSERT_TRUE(poll([&](const ViewNode& t) { return valueOf(t, "sl_volume") > 0; }, 5));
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
    ASSERT_TRUE(playingPast(30)) << app->output();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(tapOnBars("btn_play")) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode& t) { return imageOf(t, "btn_play") == "play_nor.png"; }, 5));

    // Another definition: the new item plays from where the old one stood.
    ASSERT_TRUE(chooseDefinition("1080")) << app->lastError();
    ASSERT_TRUE(requested("/2006001/1080/"));
    const int pausedAt = shownSeconds(app->dump(true));
    ASSERT_TRUE(playingPast(pausedAt + 2, 20)) << "the new definition does not play";
    EXPECT_EQ(imageOf(app->dump(true), "btn_play"), "pause_nor.png") << "the time runs while ▶ shows";
    // So one tap on the button pauses.
    ASSERT_TRUE(tapOnBars("btn_play")) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode& t) { return imageOf(t, "btn_play") == "play_nor.png"; }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int stoppedAt = shownSeconds(app->dump(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(shownSeconds(app->dump(true)), stoppedAt);
    EXPECT_TRUE(closePlayer());
}

} // namespace
