// The player's engine side on its own, with the fake engine on the manual clock: the order of what
// the screen hears, which items it hears about, and that close leaves nothing running.
#include "playback/PlayerSession.h"

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/FakePlayer.h"
#include "platform/ui/View.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::media::FakePlayer;

namespace {

// Runs a PlayerSession on its own. The factory hands it a fresh FakePlayer for each engine it
// makes, and each event callback is recorded so the tests can compare the order.
class PlayerSessionTest : public support::ManualClockTest {
  protected:
    PlayerSessionTest() {
        // Counts the engines made, and keeps the newest in fake so that tests can drive it.
        session.setPlayerFactory([this] {
            ++engines;
            return fake = FakePlayer::create();
        });
    }
    // Drains the main loop both before and after advancing the clock, so that work queued by
    // earlier calls runs first and the callbacks fired by the advance run too.
    void settle(double seconds = 0) {
        platform::MainLoop::drain();
        if (seconds > 0) clock.advance(seconds);
        platform::MainLoop::drain();
    }

    std::vector<std::string> heard;
    std::vector<double> times;
    std::vector<bool> rates; // what the engine was reported doing after each start and stop
    std::shared_ptr<FakePlayer> fake;
    int engines = 0;
    // The callbacks are, in order: the item's status, its length, the time ticks, the end, a
    // failure to reach the end, and the rate reported after each start or stop.
    PlayerSession session{PlayerSession::Events{
        [this](PlayerSession::ItemStatus s) {
            heard.push_back(s == PlayerSession::ItemStatus::ReadyToPlay ? "ready"
                            : s == PlayerSession::ItemStatus::Failed    ? "failed"
                                                                        : "unknown");
        },
        [this](std::optional<double> d) {
            // An absent length reads "no length", a NaN or infinite one reads "length unknown",
            // and any other length is cut to whole seconds, so 120.0 reads "length 120".
            heard.push_back(!d ? "no length" : std::isfinite(*d) ? "length " + std::to_string(int(*d)) : "length unknown");
        },
        [this](double t) { times.push_back(t); },
        [this] { heard.push_back("end"); },
        [this](const std::string& why) { heard.push_back("broke: " + why); },
        [this](bool playing) { rates.push_back(playing); },
    }};
};

// The length arrives before readiness. One second on the manual clock then gives nine to eleven
// time ticks, the last within 0.11 of 1.0.
TEST_F(PlayerSessionTest, LengthComesBeforeReadinessAndTimeTicksTenTimesASecond) {
    session.createPlayer("http://127.0.0.1/a.m3u8", false);
    ASSERT_TRUE(fake);
    session.play();
    fake->makeReady(120);
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"length 120", "ready"}));
    times.clear();
    settle(1.0);
    EXPECT_GE(times.size(), 9u);
    EXPECT_LE(times.size(), 11u);
    EXPECT_NEAR(times.back(), 1.0, 0.11);
    EXPECT_EQ(fake->openedUrls(), (std::vector<std::string>{"http://127.0.0.1/a.m3u8"}));
    // Each start and stop is reported as the engine stands after it.
    session.pause();
    session.play();
    // play, pause, play gives true, false, true, one entry per call.
    EXPECT_EQ(rates, (std::vector<bool>{true, false, true}));
}

// Replacing the item keeps the one engine. End and failure notices posted for the old item, or for
// an item that was dropped, produce no events.
TEST_F(PlayerSessionTest, OnlyTheCurrentItemIsHeardFrom) {
    session.createPlayer("http://h/1.m3u8", false);
    auto first = fake->currentItem();
    session.replaceItem("http://h/2.m3u8", false);
    EXPECT_EQ(engines, 1); // one engine, reused
    // The replaced item's end and failure say nothing.
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.post(platform::media::kPlayerItemDidPlayToEndTimeNotification, first.get());
    centre.post(platform::media::kPlayerItemFailedToPlayToEndTimeNotification, first.get(), {{"error", "x"}});
    EXPECT_TRUE(heard.empty());
    session.play();
    fake->makeReady(5);
    fake->playToEnd();
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"length 5", "ready", "end"}));
    // A dropped item is silent too.
    heard.clear();
    session.replaceItem("http://h/3.m3u8", false);
    auto third = fake->currentItem();
    session.dropItem();
    EXPECT_FALSE(session.hasCurrentItem());
    centre.post(platform::media::kPlayerItemDidPlayToEndTimeNotification, third.get());
    EXPECT_TRUE(heard.empty());
}

// A failed item reports no length and then failure. A NaN length still counts as a length report,
// and a failure partway through arrives last, carrying the engine's reason.
TEST_F(PlayerSessionTest, FailuresReachTheScreen) {
    session.createPlayer("http://h/bad.m3u8", false);
    fake->failItem();
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"no length", "failed"}));
    heard.clear();
    session.replaceItem("http://h/ok.m3u8", false);
    fake->makeReady(NAN); // a growing playlist: ready without an end
    fake->failToEnd("stream broke");
    settle();
    EXPECT_EQ(heard[0].rfind("length", 0), 0u);
    EXPECT_EQ(heard.back(), "broke: stream broke");
}

// The sync callback fires once in the first ten seconds. After close, the engine is closed with no
// item, the video view is taken off its parent, and 30 more seconds bring no time ticks and no
// more syncs.
TEST_F(PlayerSessionTest, CloseLeavesNothingRunning) {
    int syncs = 0;
    session.startSync([&] { ++syncs; });
    settle(10.0);
    EXPECT_EQ(syncs, 1);
    session.createPlayer("http://h/a.m3u8", false);
    auto view = session.videoView();
    auto parent = platform::ui::View::make();
    parent->addSubview(view);
    session.play();
    fake->makeReady(100);
    settle(0.5);
    auto engine = fake;
    session.close();
    heard.clear();
    times.clear();
    settle(30.0);
    EXPECT_TRUE(engine->isClosed());
    EXPECT_EQ(engine->currentItem(), nullptr);
    EXPECT_TRUE(times.empty());
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_FALSE(session.hasPlayer());
    // Nothing starts again after close.
    session.createPlayer("http://h/b.m3u8", false);
    session.startSync([&] { ++syncs; });
    settle(20.0);
    EXPECT_FALSE(session.hasPlayer());
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(heard.empty());
}

} // namespace
