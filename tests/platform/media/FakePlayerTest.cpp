// The fake engine that the player screen's tests run on: time, seeks, ends and observers on the
// manual clock, with the same promises as the real engine.
#include <cmath>
#include <gtest/gtest.h>

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/FakePlayer.h"
#include "support/ManualClock.h"

using namespace platform;
using namespace platform::media;

namespace {

// Records the sender of each end and failure notification while it lives. Subscriptions a and b
// are members, so observing stops when an Ends is destroyed.
struct Ends {
    std::vector<const void*> played, failed;
    Subscription a = NotificationCenter::defaultCenter().observe(
        kPlayerItemDidPlayToEndTimeNotification, nullptr,
        [this](const Notification& n) { played.push_back(n.sender); });
    Subscription b = NotificationCenter::defaultCenter().observe(
        kPlayerItemFailedToPlayToEndTimeNotification, nullptr,
        [this](const Notification& n) { failed.push_back(n.sender); });
};

class FakePlayerTest : public support::ManualClockTest {
  protected:
    std::shared_ptr<FakePlayer> player = FakePlayer::create();
    std::shared_ptr<PlayerItem> item = PlayerItem::withUrl("http://127.0.0.1/a.m3u8");
};

// The clock does not move time until makeReady, even while playing. Then 3 s at rate 1 gives 3,
// and 1 s at rate 2 gives 3 + 2 = 5. Pausing holds 5 and sets the rate to 0.
TEST_F(FakePlayerTest, TimeRunsWithTheClockOnlyWhileAReadyItemPlays) {
    player->replaceCurrentItem(item);
    player->play();
    clock.advance(2);
    EXPECT_EQ(player->currentTime(), 0) << "not ready yet";
    player->makeReady(100);
    clock.advance(3);
    EXPECT_DOUBLE_EQ(player->currentTime(), 3);
    player->setRate(2);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(player->currentTime(), 5);
    player->pause();
    clock.advance(10);
    EXPECT_DOUBLE_EQ(player->currentTime(), 5);
    EXPECT_EQ(player->rate(), 0);
}

TEST_F(FakePlayerTest, SeeksLandOnTheNextTurnAndANewSeekCutsTheLastShort) {
    player->replaceCurrentItem(item);
    std::vector<std::pair<int, bool>> done;
    // A seek made before the item is ready waits, then lands inside makeReady with true and time
    // 30.
    player->seekTo(30, [&](bool f) { done.push_back({1, f}); }); // before ready: waits
    player->makeReady(100);
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_DOUBLE_EQ(player->currentTime(), 30);

    player->seekTo(50, [&](bool f) { done.push_back({2, f}); });
    // The second seek cuts the first short. After a drain the first reports false, the second
    // reports true, and the time is 60.
    player->seekTo(60, [&](bool f) { done.push_back({3, f}); });
    EXPECT_EQ(done.size(), 1u) << "nothing lands inside the call";
    MainLoop::drain();
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, true}}));
    EXPECT_DOUBLE_EQ(player->currentTime(), 60);
    // seekTargets keeps every request in order, the one that was cut short included.
    EXPECT_EQ(player->seekTargets(), (std::vector<double>{30, 50, 60}));

    player->seekTo(70, [&](bool f) { done.push_back({4, f}); });
    // A seek still pending when the item is replaced completes with false.
    player->replaceCurrentItem(PlayerItem::withUrl("http://127.0.0.1/b.m3u8"));
    MainLoop::drain();
    EXPECT_EQ(done.back(), std::make_pair(4, false)) << "a replaced item ends its seek unfinished";
}

TEST_F(FakePlayerTest, AnItemEndsByItselfOnceAndThenLeavesThePlayer) {
    Ends ends;
    player->replaceCurrentItem(item);
    player->play();
    player->makeReady(10);
    // Length 10: no end at 9.9 s, one end by 10.1 s. The player then drops the item, and 20 more
    // seconds post no second end.
    clock.advance(9.9);
    EXPECT_TRUE(ends.played.empty());
    clock.advance(0.2);
    EXPECT_EQ(ends.played, std::vector<const void*>{item.get()});
    EXPECT_EQ(player->currentItem(), nullptr);
    clock.advance(20);
    EXPECT_EQ(ends.played.size(), 1u);
}

TEST_F(FakePlayerTest, ReplacingOrFailingIsNoEnd) {
    Ends ends;
    player->replaceCurrentItem(item);
    player->play();
    player->makeReady(10);
    clock.advance(5);
    auto next = PlayerItem::withUrl("http://127.0.0.1/b.m3u8");
    // Replacing the item at 5 s of 10 drops the old item's end, so 20 more seconds post nothing.
    player->replaceCurrentItem(next);
    clock.advance(20);
    EXPECT_TRUE(ends.played.empty()) << "the old item's end timer went with it";

    // A NaN length has no end, so 1000 s pass without one. failToEnd posts a failure with the
    // current item as sender.
    player->makeReady(NAN); // no end: plays on
    clock.advance(1000);
    EXPECT_TRUE(ends.played.empty());
    player->failToEnd("broken");
    EXPECT_EQ(ends.failed, std::vector<const void*>{next.get()});
    // openedUrls lists each item handed to the player, in order.
    EXPECT_EQ(player->openedUrls(), (std::vector<std::string>{item->url(), next->url()}));
}

TEST_F(FakePlayerTest, PeriodicObserverTicksWhilePlayingAndStopsWithItsSubscriptionOrPlayer) {
    std::vector<double> ticks;
    auto sub = player->addPeriodicTimeObserver(0.1, [&](double t) { ticks.push_back(t); });
    player->replaceCurrentItem(item);
    player->play();
    clock.advance(1);
    EXPECT_TRUE(ticks.empty()) << "no ticks before the item is ready";
    player->makeReady(100);
    // 1 s before ready gives no ticks. 1.05 s after ready at 0.1 s intervals gives about ten
    // ticks, the last near 1.0; the observer's own phase allows ±1.
    clock.advance(1.05);
    // The observer keeps its own phase: ten ticks, the last about a second in.
    EXPECT_NEAR(double(ticks.size()), 10, 1);
    EXPECT_NEAR(ticks.back(), 1.0, 0.1);
    player->pause();
    size_t paused = ticks.size();
    clock.advance(1);
    EXPECT_EQ(ticks.size(), paused);

    // While paused, a landed seek adds exactly one tick carrying the new time, 40.
    player->seekTo(40, [](bool) {});
    MainLoop::drain();
    ASSERT_EQ(ticks.size(), paused + 1) << "a landed seek tells the observers at once";
    EXPECT_DOUBLE_EQ(ticks.back(), 40);

    player->play();
    // Cancelling the subscription stops ticks even while playing.
    sub.cancel();
    clock.advance(1);
    EXPECT_EQ(ticks.size(), paused + 1);

    auto again = player->addPeriodicTimeObserver(0.1, [&](double t) { ticks.push_back(t); });
    // Resetting the player stops `again`'s ticks although its subscription is still held.
    player.reset();
    clock.advance(1);
    EXPECT_EQ(ticks.size(), paused + 1) << "the observer's timer ended with the player";
}

TEST_F(FakePlayerTest, CloseLeavesNoTimerAndAnswersNoPendingSeek) {
    bool called = false;
    Ends ends;
    player->replaceCurrentItem(item);
    player->play();
    player->makeReady(10);
    player->seekTo(3, [&](bool) { called = true; });
    // close drops the pending seek without ever calling it, and removes the end timer: 30 s past a
    // length of 10 post no end.
    player->close();
    MainLoop::drain();
    clock.advance(30);
    EXPECT_FALSE(called);
    EXPECT_TRUE(ends.played.empty());
    EXPECT_EQ(player->currentItem(), nullptr);
}

TEST(PlayerItemTest, LengthLoadsAnswerOnceAndNotAfterTheirSubscriptionEnds) {
    support::ManualClock clock;
    auto player = FakePlayer::create();
    auto item = PlayerItem::withUrl("http://127.0.0.1/a.mp4");
    player->replaceCurrentItem(item);
    std::vector<std::string> got;
    // Subscribed before ready, this answers inside makeReady with 42; the cancelled `dropped` load
    // never answers.
    auto early = item->loadDuration([&](LoadStatus s, double d) {
        got.push_back(s == LoadStatus::Loaded ? "loaded " + std::to_string(int(d)) : "failed");
    });
    auto dropped = item->loadDuration([&](LoadStatus, double) { got.push_back("dropped"); });
    dropped.cancel();
    // A status observer that stops observing inside its own call (as a failure reaction does).
    Subscription status;
    int statusCalls = 0;
    // The status observer cancels its own subscription inside its call; statusCalls staying 1
    // shows it is called only once.
    status = item->observeStatus([&](PlayerItemStatus) {
        ++statusCalls;
        status.cancel();
    });
    player->makeReady(42);
    EXPECT_EQ(got, std::vector<std::string>{"loaded 42"});
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);

    // A load made after the length is known answers on the next main-loop turn, not inside the
    // call.
    auto late =
        item->loadDuration([&](LoadStatus, double d) { got.push_back("late " + std::to_string(int(d))); });
    EXPECT_EQ(got.size(), 1u) << "a known length still answers later";
    MainLoop::drain();
    EXPECT_EQ(got.back(), "late 42");

    auto bad = PlayerItem::withUrl("http://127.0.0.1/missing.mp4");
    player->replaceCurrentItem(bad);
    auto failed = bad->loadDuration(
        [&](LoadStatus s, double) { got.push_back(s == LoadStatus::Failed ? "failed" : "?"); });
    // failItem answers pending loads with Failed and sets the item's status and error text.
    player->failItem("404");
    EXPECT_EQ(got.back(), "failed");
    EXPECT_EQ(bad->status(), PlayerItemStatus::Failed);
    EXPECT_EQ(bad->error(), "404");
    // A file item never given to a player has no length yet, so its duration is NaN.
    EXPECT_TRUE(std::isnan(PlayerItem::withFile("/x.mp4")->duration()));
}

} // namespace
