// The player's controls on the manual clock with the fake engine: the bars and their hiding, taps,
// the lock, play and pause, drags on the picture, the progress slider's seek, volume and activation.
#include "PlayerFixture.h"
#include "PlayerViewControllerTestPeer.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FakePlayer.h"
#include "platform/ui/Application.h"

using namespace platform::ui;
using namespace playertest;

namespace {

// Compares an image's name with any trailing ".png" removed, so "play_nor.png" and "play_nor" both
// match "play_nor"; a null image never matches.
bool shows(const std::shared_ptr<Image>& image, const std::string& name) {
    if (!image) return false;
    std::string n = image->name();
    // The length check keeps a name that is only ".png" whole.
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) n.resize(n.size() - 4);
    return n == name;
}

class PlayerControlsTest : public PlayerTest {
  protected:
    // The audio session and the status bar are shared by every test, so each test starts from a
    // reset session and a visible status bar.
    void SetUp() override {
        PlayerTest::SetUp();
        platform::media::AudioSession::sharedInstance().reset();
        Application::sharedApplication().setStatusBarHidden(false);
    }
    void TearDown() override {
        // The session is reset again after the fixture has closed the player, so a volume set here
        // does not reach the next test.
        PlayerTest::TearDown();
        platform::media::AudioSession::sharedInstance().reset();
    }

    // A film whose first item became ready with `length` seconds, from its start.
    std::shared_ptr<PlayerViewController> readyFilm(double length = 400) {
        auto e = episode("f1", 1, "正片");
        e->setPlay_urls(platform::Json{{"720", "http://127.0.0.1:9/f1.m3u8"}});
        auto p = present({title("v1", "大片", "movie"), std::make_shared<SiteInfo>(), e, false, false, {}});
        // Waiting out the play delay lets the player build its engine through the fixture's
        // factory; makeReady then reports the length, and drain runs what that triggers.
        settle(PlayerViewController::kPlayVideoDelay);
        EXPECT_NE(engine(), nullptr);
        // The guard makes a missing engine fail the check above instead of dereferencing null.
        if (engine()) engine()->makeReady(length);
        platform::MainLoop::drain();
        return p;
    }
    platform::media::FakePlayer* engine() { return fake.get(); }

    void tap(Point p) {
        window->touchDown(p);
        window->touchUp(p);
    }
    // Finger down at the first point, through the others, lifted at the last (or left down).
    void drag(const std::vector<Point>& path, bool lift = true) {
        // The player only records the first touchMove as a starting point, so the tests' paths
        // carry an extra point before the move that should count.
        window->touchDown(path.front());
        for (size_t i = 1; i < path.size(); ++i)
            window->touchMove(path[i]);
        if (lift) window->touchUp(path.back());
    }
    bool barsShown() {
        // Both bar constraints at 0 means the bars sit in place; barsHidden checks the top one at
        // -64 and the bottom one at 52.
        return player->topViewCon()->constant() == 0 && player->bottomViewCon()->constant() == 0;
    }
    bool barsHidden() {
        return player->topViewCon()->constant() == -64 && player->bottomViewCon()->constant() == 52;
    }

    // The middle of the 568 by 320 window, where a tap lands on the picture.
    static constexpr Point kPicture{284, 160};
};

TEST_F(PlayerControlsTest, BarsHideFiveSecondsAfterEachShowing) {
    auto p = readyFilm();
    auto& app = Application::sharedApplication();
    ASSERT_TRUE(barsShown());
    // Time adds up on the manual clock: 4.9 s leaves the bars up, and 0.2 s more passes the
    // five-second mark.
    settle(4.9);
    EXPECT_TRUE(barsShown());
    settle(0.2);
    EXPECT_TRUE(barsHidden());
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_TRUE(p->view_volume()->hidden());
    // Layout applies the constraint, so the navigation bar's frame moves to -64 as well.
    p->view().layoutIfNeeded();
    EXPECT_EQ(p->view_nav()->frame().y(), -64);

    tap(kPicture); // shows them
    EXPECT_TRUE(barsShown());
    EXPECT_FALSE(app.isStatusBarHidden());
    EXPECT_TRUE(p->view_volume()->hidden()); // the volume panel comes when the slide has ended
    // 0.25 s after the tap the slide is over, and the volume panel appears.
    settle(0.25);
    EXPECT_FALSE(p->view_volume()->hidden());

    settle(3);
    // Three seconds into a showing, a second showing restarts the count: 4.9 s later, which is 7.9
    // s after the tap, the bars are still up, and only 0.5 s more hides them.
    p->controlBarDisplay(true); // a new showing starts the five seconds again
    settle(4.9);
    EXPECT_TRUE(barsShown());
    settle(0.5);
    EXPECT_TRUE(barsHidden());

    tap(kPicture);
    // One second after the bars came up, a second tap hides them, and no timer brings them back.
    settle(1);
    tap(kPicture); // a tap on shown bars hides them
    EXPECT_TRUE(barsHidden());
    settle(10);
    EXPECT_TRUE(barsHidden());
}

TEST_F(PlayerControlsTest, HidingClosesTheEpisodePanelAndTheDefinitionMenu) {
    auto e = episode("e2", 2);
    // Two definitions give the definition menu a choice, and a site with three episodes gives the
    // episode panel contents.
    e->setPlay_urls(
        platform::Json{{"720", "http://127.0.0.1:9/720.m3u8"}, {"1080", "http://127.0.0.1:9/1080.m3u8"}});
    auto p = present({title("v2", "连续剧", "teleplay"), siteWithEpisodes(3), e, false, false, {}});
    settle(PlayerViewController::kPlayVideoDelay);
    p->event_touch_showSubMovies();
    p->event_touch_changeDefinition();
    ASSERT_FALSE(p->view_submovies()->hidden());
    ASSERT_FALSE(p->view_definition()->hidden());

    // Hiding the bars closes both panels, greys both buttons' titles and puts the drop-down arrow
    // back on the definition button.
    p->controlBarDisplay(false);
    const Color grey = Color::rgb255(186, 186, 186);
    EXPECT_TRUE(p->view_submovies()->hidden());
    EXPECT_EQ(p->btn_submoviews()->currentTitleColor(), grey);
    EXPECT_TRUE(p->view_definition()->hidden());
    EXPECT_EQ(p->btn_definition()->currentTitleColor(), grey);
    EXPECT_TRUE(shows(p->btn_definition()->currentImage(), "player_arrow_drop_down"));
    EXPECT_TRUE(barsHidden());
}

TEST_F(PlayerControlsTest, TapsOnTheBottomBarOrTheTipLineLeaveTheBarsAlone) {
    auto p = readyFilm();
    const Rect bottom = p->view_bottom()->frame();
    const Rect tip = p->view_tip()->frame();
    // A point of the bottom bar between its controls, and one of the tip line above the bar.
    for (Point at : {Point{bottom.maxX() - 5, bottom.midY()}, Point{tip.minX() + 2, tip.minY() + 2}}) {
        tap(at);
        EXPECT_TRUE(barsShown()) << at.x << "," << at.y;
    }
    // With the bars hidden, a tap at the same tip point still leaves them hidden.
    p->controlBarDisplay(false);
    tap(Point{tip.minX() + 2, tip.minY() + 2});
    EXPECT_TRUE(barsHidden());
}

TEST_F(PlayerControlsTest, HorizontalDragScrubsAndSeeksWhenLifted) {
    auto p = readyFilm(400);
    // Starting at the middle leaves the slider room in both directions.
    p->sl_progress()->setValue(0.5);
    drag({{100, 150}, {101, 150}, {201, 150}}, false); // the first move only marks where it is
    // gestureType is 3 during a progress drag and returns to 0 when the touch ends.
    EXPECT_EQ(p->gestureType(), 3);
    EXPECT_FALSE(p->view_progress()->hidden());
    EXPECT_NEAR(p->sl_progress()->value(), 0.505, 1e-6); // 100 points: 0.005 of the length
    window->touchMove({261, 150});
    // 60 more points make 0.505 + 0.003 = 0.508, which is 203.2 s of 400: the top label shows
    // 03:23, and the bottom one shows the 3 s gained over the 200 s start.
    EXPECT_NEAR(p->sl_progress()->value(), 0.508, 1e-6);
    EXPECT_EQ(p->lb_progress_top()->text(), "03:23");
    EXPECT_EQ(p->lb_progress_bottom()->text(), "[+ 00:03]");

    window->touchMove({271, 250}); // more vertical than horizontal: nothing moves
    EXPECT_NEAR(p->sl_progress()->value(), 0.508, 1e-6);
    settle(0.3); // the time display leaves a slider that is being scrubbed alone
    EXPECT_NEAR(p->sl_progress()->value(), 0.508, 1e-6);

    // Lifting seeks to 0.508 × 400 = 203.2, cut to the whole second 203.
    window->touchUp({271, 250});
    EXPECT_EQ(p->gestureType(), 0);
    EXPECT_TRUE(p->view_progress()->hidden());
    ASSERT_FALSE(engine()->seekTargets().empty());
    EXPECT_EQ(engine()->seekTargets().back(), 203);
    EXPECT_NE(p->loadingView(), nullptr); // until the seek lands
    platform::MainLoop::drain();
    // Draining lets the seek land, which removes the loading view and resumes playback at rate 1.
    EXPECT_EQ(p->loadingView(), nullptr);
    EXPECT_EQ(engine()->rate(), 1);
    EXPECT_TRUE(barsShown()); // a drag is no tap
}

TEST_F(PlayerControlsTest, VerticalDragStepsTheVolumeAndNeverSeeks) {
    auto p = readyFilm();
    auto& audio = platform::media::AudioSession::sharedInstance();
    audio.setOutputVolume(0.5f);
    const auto seeks = engine()->seekTargets().size();
    // Three moves down of any length, then one sideways: the gesture stays a volume gesture.
    drag({{300, 100}, {300, 101}, {300, 102}, {301, 140}, {300, 141}, {400, 141}});
    // The move to 101 only marks the start; 102, 140 and 141 each go down and take 0.02 apiece;
    // the sideways move to 400 has dy 0 and so raises by 0.02: 0.5 - 0.06 + 0.02 = 0.46.
    EXPECT_NEAR(audio.outputVolume(), 0.5 - 3 * 0.02 + 0.02, 1e-6);
    EXPECT_NEAR(p->sl_volume()->value(), audio.outputVolume(), 1e-6);
    EXPECT_EQ(engine()->seekTargets().size(), seeks);
    EXPECT_EQ(p->gestureType(), 0);
    EXPECT_TRUE(p->view_progress()->hidden());

    drag({{300, 200}, {300, 199}, {300, 150}}); // upwards raises it
    // The move to 199 marks the start, and the move to 150 goes up by 49, which adds one step:
    // 0.46 + 0.02 = 0.48.
    EXPECT_NEAR(audio.outputVolume(), 0.48, 1e-6);
}

TEST_F(PlayerControlsTest, DragsAreIgnoredBeforeTheFirstItemIsReadyWhileLockedAndUnderAnInterstitial) {
    // Each state gets a fresh player: one never made ready, and two ready films, one locked and
    // one under an interstitial.
    enum class State { NotReady, Locked, Interstitial };
    for (State state : {State::NotReady, State::Locked, State::Interstitial}) {
        std::shared_ptr<PlayerViewController> p;
        if (state == State::NotReady) {
            auto e = episode("f1", 1);
            e->setPlay_urls(platform::Json{{"720", "http://127.0.0.1:9/f1.m3u8"}});
            p = present({title("v1", "大片", "movie"), std::make_shared<SiteInfo>(), e, false, false, {}});
            settle(PlayerViewController::kPlayVideoDelay);
        } else {
            p = readyFilm();
        }
        if (state == State::Locked) p->event_touch_lockScreen();
        if (state == State::Interstitial) PlayerViewControllerTestPeer::setShowInterstitial(*p, true);
        p->sl_progress()->setValue(0.5);
        const float volume = platform::media::AudioSession::sharedInstance().outputVolume();
        // If either path were accepted, the horizontal one would move the slider by 200/20000 =
        // 0.01 and the vertical one would take one volume step.
        for (const std::vector<Point>& path : {std::vector<Point>{{100, 150}, {101, 150}, {301, 150}},
                                               std::vector<Point>{{100, 100}, {100, 101}, {100, 150}}}) {
            drag(path, false);
            EXPECT_EQ(p->gestureType(), 0) << static_cast<int>(state);
            EXPECT_FLOAT_EQ(p->sl_progress()->value(), 0.5f);
            EXPECT_FLOAT_EQ(platform::media::AudioSession::sharedInstance().outputVolume(), volume);
            EXPECT_TRUE(p->view_progress()->hidden());
            // The finger is lifted only after the checks, so they see the state in the middle of
            // the gesture.
            window->touchUp(path.back());
        }
        // Closing and settling one second dismisses this player before the next state presents
        // another.
        p->event_touch_close();
        settle(1);
    }
}

TEST_F(PlayerControlsTest, LockLeavesOnlyTheLargeLockButton) {
    auto p = readyFilm();
    // Locking through the small button leaves the large lock button as the only control.
    p->btn_lock_ctrl()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_TRUE(p->locked());
    EXPECT_TRUE(barsHidden());
    EXPECT_FALSE(p->btn_big_lock_ctrl()->hidden());
    EXPECT_TRUE(shows(p->btn_big_lock_ctrl()->currentImage(), "player_big_lock_closed"));
    EXPECT_TRUE(shows(p->btn_lock_ctrl()->currentImage(), "player_lock_closed"));

    tap({60, 60}); // a tap only toggles the large button
    EXPECT_TRUE(p->btn_big_lock_ctrl()->hidden());
    EXPECT_TRUE(barsHidden());
    tap({60, 60});
    EXPECT_FALSE(p->btn_big_lock_ctrl()->hidden());
    // Past the five-second mark the bars stay away, because taps while locked never show them.
    settle(6);
    EXPECT_TRUE(barsHidden());

    // Layout first gives the large button a frame that tapView can hit.
    p->view().layoutIfNeeded();
    tapView(*p->btn_big_lock_ctrl()); // the way back
    EXPECT_FALSE(p->locked());
    EXPECT_TRUE(p->btn_big_lock_ctrl()->hidden());
    EXPECT_TRUE(barsShown());
    EXPECT_TRUE(shows(p->btn_lock_ctrl()->currentImage(), "player_lock_open"));
    EXPECT_TRUE(shows(p->btn_big_lock_ctrl()->currentImage(), "player_big_lock_open"));
    // Once the player is unlocked, the usual five-second hiding applies again.
    settle(5.3);
    EXPECT_TRUE(barsHidden());
}

TEST_F(PlayerControlsTest, PauseLoadsThePauseAdAndResumingReportsRecovery) {
    OperatorStandIn backend;
    auto reported = [&](const std::string& action) {
        return waitFor([&] {
            const auto seen = backend.requests();
            return std::find(seen.begin(), seen.end(), "report id=f1 action=" + action) != seen.end();
        });
    };

    auto p = readyFilm();
    auto ad = std::make_shared<RecordingPlacement>(), adVod = std::make_shared<RecordingPlacement>();
    PlayerViewControllerTestPeer::setPlacements(*p, ad, adVod, nullptr);
    // Making the film ready sends the start report, and waiting for it here keeps it apart from
    // the recovery report below.
    ASSERT_TRUE(reported("start"));

    p->btn_play()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(engine()->rate(), 0);
    EXPECT_TRUE(shows(p->btn_play()->currentImage(), "play_nor"));
    EXPECT_EQ(ad->loads, 1);

    p->btn_play()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(engine()->rate(), 1);
    EXPECT_TRUE(shows(p->btn_play()->currentImage(), "pause_nor"));
    EXPECT_EQ(adVod->destroys, 1);
    EXPECT_TRUE(reported("recovery"));
    PlayerViewControllerTestPeer::setPlacements(*p, nullptr, nullptr, nullptr);
}

TEST_F(PlayerControlsTest, SliderSeeksAreWholeSecondsKeptOffTheVeryEnd) {
    // 0.25 × 400 = 100; 0.999 × 400 = 399.6 and 1.0 × 400 = 400 both land at 398, two seconds
    // short of the end; 0 stays 0.
    struct Case {
        float value;
        double expected;
    } cases[] = {{0.25f, 100}, {0.999f, 398}, {1.0f, 398}, {0.0f, 0}};
    auto p = readyFilm(400);
    for (const auto& c : cases) {
        // TouchDown on the slider starts a progress gesture just as a drag on the picture does,
        // and TouchUpInside seeks and ends it.
        p->sl_progress()->sendActionsForControlEvents(ControlEvent::TouchDown);
        EXPECT_EQ(p->gestureType(), 3);
        EXPECT_FALSE(p->view_progress()->hidden());
        p->sl_progress()->setValue(c.value);
        p->sl_progress()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        EXPECT_EQ(p->gestureType(), 0);
        EXPECT_TRUE(p->view_progress()->hidden());
        ASSERT_FALSE(engine()->seekTargets().empty());
        EXPECT_EQ(engine()->seekTargets().back(), c.expected) << c.value;
        // Each seek lands before the next case starts.
        platform::MainLoop::drain();
    }
}

TEST_F(PlayerControlsTest, ASeekBeforeTheLengthIsKnownGoesToTheStart) {
    auto p = readyFilm(std::numeric_limits<double>::quiet_NaN());
    p->sl_progress()->setValue(0.7f);
    // With a NaN length, ending the scrub seeks to 0 whatever value the slider holds.
    p->scrubbingDidEnd();
    ASSERT_FALSE(engine()->seekTargets().empty());
    EXPECT_EQ(engine()->seekTargets().back(), 0);
}

TEST_F(PlayerControlsTest, VolumeSliderAndVolumeButtonsMoveTogether) {
    auto p = readyFilm();
    auto& audio = platform::media::AudioSession::sharedInstance();
    // Setting the value alone does nothing; the ValueChanged event is what passes it to the audio
    // session.
    p->sl_volume()->setValue(0.3f);
    p->sl_volume()->sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_FLOAT_EQ(audio.outputVolume(), 0.3f);
    EXPECT_TRUE(shows(p->img_volume()->image(), "volume"));

    audio.setOutputVolume(0); // a volume button, or anything else that changes the output
    EXPECT_FLOAT_EQ(p->sl_volume()->value(), 0);
    // Only silence shows the mute icon; even a small volume such as 0.0625 shows the ordinary one.
    EXPECT_TRUE(shows(p->img_volume()->image(), "volume_mute"));
    audio.setOutputVolume(0.0625f);
    EXPECT_FLOAT_EQ(p->sl_volume()->value(), 0.0625f);
    EXPECT_TRUE(shows(p->img_volume()->image(), "volume"));

    p->volumeAdd(-0.5); // the volume never goes below silence
    EXPECT_FLOAT_EQ(audio.outputVolume(), 0);
    EXPECT_FLOAT_EQ(p->sl_volume()->value(), 0);
    EXPECT_TRUE(shows(p->img_volume()->image(), "volume_mute"));
}

TEST_F(PlayerControlsTest, BecomingActivePausesAndAsksForThePauseAdUnlessAnAdWasFollowed) {
    struct Case {
        int clicked; // -1 none, else the index of the placement whose interstitial was followed
        bool interstitial;
        int pauseAdLoads;
    } cases[] = {{-1, false, 1}, {0, false, 0}, {1, false, 0}, {2, false, 0}, {-1, true, 0}};
    // The pause ad is loaded only when no ad was followed and no interstitial is up; in every case
    // the player pauses.
    for (const auto& c : cases) {
        auto p = readyFilm();
        std::shared_ptr<RecordingPlacement> placements[] = {std::make_shared<RecordingPlacement>(),
                                                            std::make_shared<RecordingPlacement>(),
                                                            std::make_shared<RecordingPlacement>()};
        // adVod, ad, adSwitch
        PlayerViewControllerTestPeer::setPlacements(*p, placements[1], placements[0], placements[2]);
        // Marks the placement whose ad was followed before the activation.
        if (c.clicked >= 0) placements[c.clicked]->clicked = true;
        PlayerViewControllerTestPeer::setShowInterstitial(*p, c.interstitial);

        platform::NotificationCenter::defaultCenter().post(
            PlayerViewController::kDidBecomeActiveNotification);
        EXPECT_FALSE(p->isPlaying());
        EXPECT_EQ(engine()->rate(), 0);
        EXPECT_TRUE(shows(p->btn_play()->currentImage(), "play_nor"));
        EXPECT_EQ(placements[1]->loads, c.pauseAdLoads) << c.clicked << " " << c.interstitial;
        // Handling the activation clears the clicked mark on every placement.
        for (const auto& placement : placements)
            EXPECT_FALSE(placement->clicked);

        // Both settings are undone before closing, so the next case starts from a plain ready
        // film.
        PlayerViewControllerTestPeer::setPlacements(*p, nullptr, nullptr, nullptr);
        PlayerViewControllerTestPeer::setShowInterstitial(*p, false);
        p->event_touch_close();
        settle(1);
    }
}

TEST_F(PlayerControlsTest, ATouchTakenAwayMidScrubEndsTheScrub) {
    auto p = readyFilm(400);
    p->sl_progress()->setValue(0.5);
    // 240 points to the right: 0.5 + 240/20000 = 0.512, which is 204.8 s of 400.
    drag({{100, 150}, {101, 150}, {341, 150}}, false);
    ASSERT_EQ(p->gestureType(), 3);
    // A cancelled touch ends the scrub as a lift would, seeking to the whole second 204.
    window->touchCancel();
    EXPECT_EQ(p->gestureType(), 0);
    EXPECT_TRUE(p->view_progress()->hidden());
    ASSERT_FALSE(engine()->seekTargets().empty());
    EXPECT_EQ(engine()->seekTargets().back(), 204);
    platform::MainLoop::drain();
    settle(1); // the time display moves the slider again
    // One second of playback from 204 brings the slider to about 205/400.
    EXPECT_NEAR(p->sl_progress()->value(), 205.0 / 400, 0.01);
}

TEST_F(PlayerControlsTest, ClosingWhileTheBarsSlideLeavesNoDelayedCall) {
    auto p = readyFilm();
    // Hiding and then showing starts a slide that leaves a delayed controlBarDisplay: call
    // pending, and closing the player has to cancel it.
    p->controlBarDisplay(false);
    p->controlBarDisplay(true);
    p->event_touch_close();
    EXPECT_EQ(platform::DelayedCalls::pending(p.get(), "controlBarDisplay:"), 0u);
    // Six seconds covers the five-second hide delay, and the volume panel does not come back.
    settle(6);
    EXPECT_EQ(platform::DelayedCalls::pending(p.get(), "controlBarDisplay:"), 0u);
    EXPECT_TRUE(p->view_volume()->hidden());
}

} // namespace

TEST_F(PlayerControlsTest, PlayButtonShowsWhatTheEngineDoesAfterEveryPathThatStartsOrStopsIt) {
    auto site = siteWithEpisodes(3);
    // Each episode gets two definitions whose addresses are built from its vid, so both the
    // definition switch and the next episode have something to play.
    for (const auto& page : *site->siteSubMovies())
        for (const auto& e : *page->subMovies()) {
            const std::string base = "http://127.0.0.1:9/" + e->vid().value_or("");
            e->setPlay_urls(platform::Json{{"720", base + "-720.m3u8"}, {"1080", base + "-1080.m3u8"}});
        }
    // siteWithEpisodes(3) puts e3 and then e1 on the first page, so back() is e1.
    auto first = site->siteSubMovies()->at(0)->subMovies()->back(); // e1, first by number
    ASSERT_EQ(first->vid(), "e1");
    auto p = present({title("v2", "江湖夜雨", "teleplay"), site, first, false, false, {}});
    settle(PlayerViewController::kPlayVideoDelay);
    ASSERT_NE(engine(), nullptr);
    engine()->makeReady(400);
    platform::MainLoop::drain();
    // The icon shows pause while the engine plays and play while it stands.
    auto showsEngine = [&] {
        return shows(p->btn_play()->currentImage(), engine()->rate() > 0 ? "pause_nor" : "play_nor");
    };
    // Pauses through the button and asserts that the engine stopped and the icon shows play.
    auto pause = [&] {
        p->btn_play()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        ASSERT_EQ(engine()->rate(), 0);
        ASSERT_TRUE(shows(p->btn_play()->currentImage(), "play_nor"));
    };
    // The new item is made ready after kReplaceDelay, and 0.1 s more lets the player start it.
    auto becomeReady = [&] {
        settle(PlayerViewController::kReplaceDelay);
        engine()->makeReady(400);
        settle(0.1);
    };

    // Paused, then another definition: the new item plays, and the button says so.
    pause();
    p->event_touch_changeDefinition();
    // The menu's 1080 entry, found by its identifier.
    auto other = std::dynamic_pointer_cast<Button>(
        p->view_definition()->findAll([](const View& v) { return v.identifier() == "definition_1080"; })[0]);
    other->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    becomeReady();
    EXPECT_EQ(engine()->rate(), 1);
    EXPECT_TRUE(showsEngine()) << "after a definition switch made while paused";
    // One tap on it now pauses, as the icon promises.
    pause();

    // Paused, then the next episode: it plays, and the button says so.
    p->event_touch_next();
    becomeReady();
    EXPECT_EQ(p->videoPlay()->vid(), "e2");
    EXPECT_EQ(engine()->rate(), 1);
    EXPECT_TRUE(showsEngine()) << "after the next episode";

    // Back from the background the engine stands: play shows.
    platform::NotificationCenter::defaultCenter().post(PlayerViewController::kDidBecomeActiveNotification);
    EXPECT_EQ(engine()->rate(), 0);
    EXPECT_TRUE(showsEngine()) << "after coming back to the program";
    // A tap on play starts the engine again from there.
    p->btn_play()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(engine()->rate(), 1);
    EXPECT_TRUE(showsEngine());
}

TEST_F(PlayerControlsTest, TheNextEpisodeStartsWithTheBarsShownAtItsStartAndHidesThemFiveSecondsLater) {
    // This site gives each episode a single m3u8 address instead of a definition map.
    auto site = siteWithEpisodes(3);
    for (const auto& page : *site->siteSubMovies())
        for (const auto& e : *page->subMovies())
            e->setM3u8("http://127.0.0.1:9/" + e->vid().value_or("") + ".m3u8");
    auto first = site->siteSubMovies()->at(0)->subMovies()->back();
    auto p = present({title("v2", "江湖夜雨", "teleplay"), site, first, false, false, {}});
    auto& app = Application::sharedApplication();
    settle(PlayerViewController::kPlayVideoDelay);
    ASSERT_NE(engine(), nullptr);
    // The first episode runs 60 s, and after kBarsHideDelay the bars are hidden.
    engine()->makeReady(60);
    settle(0.1);
    settle(PlayerViewController::kBarsHideDelay);
    ASSERT_TRUE(barsHidden());

    // The first episode plays to its end by itself with the bars hidden, its time shown to the end.
    settle(60 - PlayerViewController::kBarsHideDelay);
    // Reaching the end of e1 moved the player on to e2.
    ASSERT_EQ(p->videoPlay()->vid(), "e2");
    ASSERT_GT(p->sl_progress()->value(), 0.99f);
    ASSERT_EQ(p->lb_remaining()->text(), "00:00");
    // The second starts as the first did: the bars come back at once with its own start.
    settle(PlayerViewController::kReplaceDelay);
    // The watcher takes its snapshot when e2's item reports its length, before anything else in
    // that turn.
    TimeShown shown;
    auto watch = watchTimeShownWithTheLength(shown);
    // The new item starts at 0 of 60 s, so the remaining time reads 01:00.
    engine()->makeReady(60);
    EXPECT_TRUE(shown.barsUp);
    EXPECT_EQ(shown.slider, 0.0f);
    EXPECT_EQ(shown.current, "00:00");
    EXPECT_EQ(shown.remaining, "01:00");
    settle(0.1);
    p->view().layoutIfNeeded();
    EXPECT_TRUE(barsShown());
    EXPECT_FALSE(p->view_bottom()->hidden());
    EXPECT_FALSE(p->view_nav()->hidden());
    EXPECT_FALSE(p->view_volume()->hidden());
    EXPECT_FALSE(app.isStatusBarHidden());
    // The bottom bar rests on the bottom edge and the navigation bar at the top, neither slid
    // away.
    EXPECT_EQ(p->view_bottom()->frame().maxY(), p->view().bounds().height());
    EXPECT_EQ(p->view_nav()->frame().y(), 0);

    // kBarsHideDelay is counted from the new item's start, after which all of them go again.
    settle(PlayerViewController::kBarsHideDelay);
    EXPECT_TRUE(barsHidden());
    EXPECT_TRUE(p->view_volume()->hidden());
    EXPECT_TRUE(app.isStatusBarHidden());
    // And one tap brings all of them back together.
    tap(kPicture);
    EXPECT_TRUE(barsShown());
}
