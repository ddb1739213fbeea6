/*
 * Tests Timer, dispatch::after, DelayedCalls and the member timers OneShotTimer and
 * RepeatingTimer. TimerTest uses ManualClockTest, where Clock::now() starts at 1000 and moves only
 * through clock.advance, which fires what falls due on the way in deadline order, with equal
 * deadlines in scheduling order. SystemClockTimerTest runs on the real clock and spins the main
 * loop instead.
 */
#include "platform/foundation/Timer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/TimerQueue.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::Clock;
using platform::DelayedCalls;
using platform::Timer;
namespace dispatch = platform::dispatch;

class TimerTest : public support::ManualClockTest {};

TEST_F(TimerTest, EverythingFiresInDeadlineOrderAtItsOwnDeadline) {
    std::vector<std::pair<std::string, double>> log;
    // Times are logged relative to the start at 1000.
    auto note = [&](std::string what) { log.emplace_back(std::move(what), Clock::now() - 1000.0); };
    dispatch::after(0.3, [&] { note("after"); });
    auto t = Timer::scheduled(0.2, false, [&](Timer&) { note("timer"); });
    int target = 0;
    DelayedCalls::perform(&target, 0.1, [&] { note("delayed"); });
    DelayedCalls::perform(&target, 0.2, [&] { note("delayed2"); }); // same deadline: scheduling order

    clock.advance(0.05);
    EXPECT_TRUE(log.empty());
    clock.advance(1.0);
    std::vector<std::pair<std::string, double>> expected{
        {"delayed", 0.1}, {"timer", 0.2}, {"delayed2", 0.2}, {"after", 0.3}};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log[i].first, expected[i].first);
        EXPECT_NEAR(log[i].second, expected[i].second, 1e-9);
    }
    // 1000 plus 0.05 plus 1.0: advance moves the clock the whole amount, past the last deadline.
    EXPECT_NEAR(Clock::now(), 1001.05, 1e-9);
    EXPECT_FALSE(t->isValid()); // one-shot timers end after firing
}

TEST_F(TimerTest, RepeatingTimerFiresEachIntervalUntilInvalidatedFromItsOwnAction) {
    std::vector<double> at;
    auto t = Timer::scheduled(0.5, true, [&](Timer& self) {
        at.push_back(Clock::now() - 1000.0);
        if (at.size() == 3) self.invalidate();
    });
    clock.advance(10);
    // Fired at 0.5, 1.0 and 1.5; the third firing invalidates it, so the rest of the ten seconds
    // adds none.
    EXPECT_EQ(at, (std::vector<double>{0.5, 1.0, 1.5}));
    EXPECT_FALSE(t->isValid());
}

TEST_F(TimerTest, WorkScheduledWhileAdvancingFiresWithinTheSameAdvance) {
    std::vector<double> at;
    dispatch::after(1.0, [&] {
        at.push_back(Clock::now() - 1000.0);
        dispatch::after(0.5, [&] { at.push_back(Clock::now() - 1000.0); });
        dispatch::after(5.0, [&] { at.push_back(-1); });
    });
    clock.advance(2.0);
    // The nested 0.5 call is due at 1.5, inside the advance to 2.0; the 5.0 one is due at 6.0 and
    // does not run.
    EXPECT_EQ(at, (std::vector<double>{1.0, 1.5}));
}

TEST_F(TimerTest, WorkPostedByATimerRunsBeforeTheNextDeadline) {
    std::vector<double> at;
    dispatch::async([&] { at.push_back(Clock::now() - 1000.0); });
    dispatch::after(1.0, [&] {
        dispatch::async([&] { dispatch::after(0.5, [&] { at.push_back(Clock::now() - 1000.0); }); });
    });
    clock.advance(3.0);
    // The async block runs at 0.0; the block posted at 1.0 runs before the clock moves on, so its
    // 0.5 delay lands at 1.5.
    EXPECT_EQ(at, (std::vector<double>{0.0, 1.5}));
}

TEST_F(TimerTest, InvalidatedTimerNeverFiresEvenWhenOnlyTheQueueHeldIt) {
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        auto t = Timer::scheduled(1.0, true, [&](Timer&) { ++fired; });
        weak = t;
    }
    clock.advance(1.0);
    // After t goes out of scope, the loop's hold is what keeps the repeating timer.
    EXPECT_EQ(fired, 1); // the loop keeps a scheduled timer alive
    ASSERT_FALSE(weak.expired());
    weak.lock()->invalidate();
    clock.advance(5.0);
    EXPECT_EQ(fired, 1);
    // Invalidation released the loop's hold, the last reference.
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, TimerInvalidatedByAnotherDueAtTheSameMomentDoesNotFire) {
    int secondFired = 0;
    std::shared_ptr<Timer> second;
    auto first = Timer::scheduled(1.0, false, [&](Timer&) { second->invalidate(); });
    second = Timer::scheduled(1.0, true, [&](Timer&) { ++secondFired; });
    clock.advance(3.0);
    // Both are due at 1.0; first was scheduled first, so second is invalidated before its turn.
    EXPECT_EQ(secondFired, 0);
}

TEST_F(TimerTest, CancelAllDropsOnlyThatTargetsCalls) {
    int a = 0, b = 0;
    std::vector<std::string> ran;
    DelayedCalls::perform(&a, 1.0, [&] { ran.push_back("a1"); });
    DelayedCalls::perform(&b, 1.0, [&] { ran.push_back("b"); });
    DelayedCalls::perform(&a, 2.0, [&] { ran.push_back("a2"); });
    auto t = Timer::scheduled(1.5, false, [&](Timer&) { ran.push_back("timer"); });
    DelayedCalls::cancelAll(&a);
    DelayedCalls::perform(&a, 3.0, [&] { ran.push_back("a3"); }); // a later request still runs
    clock.advance(5);
    // a1 and a2 are cancelled; b fires at 1, the timer at 1.5 and a3 at 3.
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "timer", "a3"}));
}

// Re-arming one named call (the bars' auto-hide) must leave the target's other calls pending.
TEST_F(TimerTest, CancelBySelectorAndArgumentLeavesTheTargetsOtherCalls) {
    int screen = 0, other = 0;
    std::vector<std::string> ran;
    DelayedCalls::perform(&screen, "playVideo", 0.5, [&] { ran.push_back("play"); });
    DelayedCalls::perform(&screen, "controlBarDisplay:", 5.0, [&] { ran.push_back("hide"); }, "NO");
    DelayedCalls::perform(&screen, "controlBarDisplay:", 5.0, [&] { ran.push_back("show"); }, "YES");
    DelayedCalls::perform(&other, "controlBarDisplay:", 5.0, [&] { ran.push_back("other"); }, "NO");
    // Two requests on &screen have that name; the one on &other is for another target.
    EXPECT_EQ(DelayedCalls::pending(&screen, "controlBarDisplay:"), 2u);

    // Only the request whose argument is NO goes; show stays.
    DelayedCalls::cancel(&screen, "controlBarDisplay:", std::string("NO"));
    DelayedCalls::perform(&screen, "controlBarDisplay:", 5.0, [&] { ran.push_back("hide again"); }, "NO");
    EXPECT_EQ(DelayedCalls::pending(&screen, "playVideo"), 1u);
    clock.advance(6);
    // play fires at 0.5; show, other and hide again share 5.0 and fire in scheduling order.
    EXPECT_EQ(ran, (std::vector<std::string>{"play", "show", "other", "hide again"}));

    // Without an argument every request of the action goes; cancelAll takes named calls too.
    DelayedCalls::perform(&screen, "controlBarDisplay:", 1.0, [&] { ran.push_back("x"); }, "NO");
    DelayedCalls::perform(&screen, "controlBarDisplay:", 1.0, [&] { ran.push_back("y"); }, "YES");
    DelayedCalls::perform(&screen, "createAvPlayer", 1.0, [&] { ran.push_back("create"); });
    DelayedCalls::cancel(&screen, "controlBarDisplay:");
    EXPECT_EQ(DelayedCalls::pending(&screen, "controlBarDisplay:"), 0u);
    DelayedCalls::perform(&screen, "playVideo", 1.0, [&] { ran.push_back("z"); });
    DelayedCalls::cancelAll(&screen);
    clock.advance(2);
    // x and y went with cancel and create and z with cancelAll, so only the four earlier entries
    // remain.
    EXPECT_EQ(ran.size(), 4u);
}

// The member timers: start replaces, the owner's end cancels, and an action may restart its own timer.
TEST_F(TimerTest, MemberTimersDieWithTheirOwner) {
    struct Owner {
        std::vector<std::string> log;
        platform::OneShotTimer once;
        platform::RepeatingTimer tick;
    };
    auto owner = std::make_unique<Owner>();
    owner->once.start(1.0, [o = owner.get()] { o->log.push_back("replaced"); });
    owner->once.start(2.0, [o = owner.get()] {
        o->log.push_back(o->once.isActive() ? "active" : "once");
        o->once.start(1.0, [o] { o->log.push_back("again"); });
    });
    owner->tick.start(1.5, [o = owner.get()] { o->log.push_back("tick"); });
    clock.advance(3.0);
    // The first once action was replaced; tick fires at 1.5; once fires at 2.0, sees itself
    // inactive and restarts for 3.0; at 3.0 tick, rearmed at 1.5, was scheduled before again.
    EXPECT_EQ(owner->log, (std::vector<std::string>{"tick", "once", "tick", "again"}));
    EXPECT_FALSE(owner->once.isActive());
    EXPECT_TRUE(owner->tick.isActive());

    owner->once.start(1.0, [o = owner.get()] { o->log.push_back("late"); });
    owner.reset(); // both pending actions capture the owner: they must never run
    clock.advance(10.0);
    // Destroying the owner cancelled both pending member timers, leaving nothing queued.
    EXPECT_EQ(platform::TimerQueue::instance().size(), 0u);
}

TEST_F(TimerTest, ManualTimeStandsStillWithoutAdvance) {
    int fired = 0;
    dispatch::after(0.01, [&] { ++fired; });
    // runUntil waits out its timeout in real time, but the manual clock does not move, so the 0.01
    // call stays pending.
    platform::MainLoop::runUntil([&] { return fired > 0; }, 0.1);
    EXPECT_EQ(fired, 0);
    EXPECT_DOUBLE_EQ(Clock::now(), 1000.0);
    clock.advance(0.01);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, ZeroDelayIsDueAtOnceAndRunsOnTheLoop) {
    int fired = 0;
    dispatch::after(0, [&] { ++fired; });
    // A zero delay is due at the current manual time, so spinning the loop runs it without
    // advance.
    EXPECT_TRUE(platform::MainLoop::runUntil([&] { return fired == 1; }, 2.0));
}

TEST(SystemClockTimerTest, TimersFireOnTheRunningLoopInRealTime) {
    // This test is outside the fixture, so the manual clock must be off again.
    ASSERT_FALSE(Clock::isManual());
    std::vector<int> order;
    int ticks = 0;
    auto t = Timer::scheduled(0.02, true, [&](Timer& self) {
        order.push_back(1);
        if (++ticks == 2) self.invalidate();
    });
    dispatch::after(0.01, [&] { order.insert(order.begin(), 0); });
    EXPECT_TRUE(platform::MainLoop::runUntil([&] { return order.size() == 3; }, 5.0));
    // The call at 0.01 inserts 0 at the front; the timer fires at 0.02 and 0.04, then invalidates
    // itself.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 1}));
}

TEST(SystemClockTimerTest, TimerActionThatSpinsTheLoopStillSeesLaterTimers) {
    bool later = false, waited = false, done = false;
    dispatch::after(0.001, [&] {
        waited = platform::MainLoop::runUntil([&] { return later; }, 2.0);
        done = true;
    });
    dispatch::after(0.02, [&] { later = true; });
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return done; }, 5.0));
    // The runUntil nested inside the first action must still fire the call due at 0.02.
    EXPECT_TRUE(waited);
}
