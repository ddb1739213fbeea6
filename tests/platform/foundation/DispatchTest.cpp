/*
 * Tests the main-thread dispatch calls and OperationQueue. Posted work runs when the test drives
 * the loop with MainLoop::runUntil, run or drain, so each main-thread test spins the loop until
 * its condition holds. The OperationQueue tests check width, ordering, cancellation and waiting
 * for finished operations on worker threads.
 */
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/OperationQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using platform::MainLoop;
using platform::OperationQueue;
namespace dispatch = platform::dispatch;

TEST(DispatchTest, PostsFromOtherThreadsRunOnTheMainThreadInEachThreadsOrder) {
    constexpr int kThreads = 4, kPerThread = 200;
    // seen and total are written only inside posted blocks, which run on the main thread, so they
    // need no lock; offMain is atomic because it would count blocks that ran elsewhere.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain{0};
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                dispatch::async([&, t, i] {
                    if (!MainLoop::isMainThread()) ++offMain;
                    seen[t].push_back(i);
                    ++total;
                });
        });
    for (auto& th : threads)
        th.join();
    // The threads are joined first, so every block is queued before the loop spins; the second
    // argument is the timeout.
    ASSERT_TRUE(MainLoop::runUntil([&] { return total == kThreads * kPerThread; }, 10));
    EXPECT_EQ(offMain, 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kPerThread));
        // Only each thread's own order is checked; blocks from different threads may interleave.
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(s[i], i);
    }
}

TEST(DispatchTest, WorkPostedWhileRunningPostedWorkComesAfterWhatWasAlreadyQueued) {
    std::vector<int> order;
    dispatch::async([&] {
        order.push_back(1);
        dispatch::async([&] { order.push_back(3); });
    });
    dispatch::async([&] { order.push_back(2); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return order.size() == 3; }, 5));
    // The nested post joins the queue behind 2, which was queued before block 1 ran.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchTest, SyncMainFromAThreadWaitsForTheMainThread) {
    bool ranOnMain = false;
    bool threadSawResult = false;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        dispatch::syncMain([&] { ranOnMain = MainLoop::isMainThread(); });
        threadSawResult = ranOnMain; // written before syncMain returned
        finished = true;
    });
    // The worker stays blocked inside syncMain until the main thread runs the loop here.
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.load(); }, 5));
    worker.join();
    EXPECT_TRUE(threadSawResult);

    int direct = 0;
    dispatch::syncMain([&] { ++direct; }); // on the main thread: at once
    EXPECT_EQ(direct, 1);
}

TEST(DispatchTest, RunUntilGivesUpAfterTheTimeoutAndQuitEndsRun) {
    EXPECT_FALSE(MainLoop::runUntil([] { return false; }, 0.05));

    bool after = false;
    dispatch::async([] { MainLoop::quit(); });
    dispatch::async([&] { after = true; });
    // run returns once the quit block has run; drain then runs anything still queued, so after is
    // true whether or not run reached it.
    MainLoop::run();
    MainLoop::drain();
    EXPECT_TRUE(after);
}

TEST(DispatchTest, OnceRunsOncePerToken) {
    bool token = false, other = false;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        dispatch::once(token, [&] { ++count; });
    dispatch::once(other, [&] { ++count; });
    // Each bool token allows one call: three calls with token give 1, and other gives 1 more.
    EXPECT_EQ(count, 2);
}

TEST(OperationQueueTest, WidthOneRunsInOrderOneAtATimeOffTheMainThread) {
    OperationQueue queue("serial");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0}, most{0}, onMain{0};
    for (int i = 0; i < 50; ++i)
        queue.addOperation([&, i] {
            // running counts operations inside their body and most keeps its peak; with width one
            // the peak must stay 1. The sleep keeps each operation busy long enough for an overlap
            // to show.
            int now = ++running;
            most = std::max(most.load(), now);
            if (MainLoop::isMainThread()) ++onMain;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --running;
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(onMain, 0);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(OperationQueueTest, CancelDropsOnlyWhatHasNotStarted) {
    OperationQueue queue("cancel");
    std::atomic<bool> release{false}, started{false};
    std::atomic<int> ran{0};
    queue.addOperation([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    for (int i = 0; i < 5; ++i)
        queue.addOperation([&] { ++ran; });
    // Waiting until the first operation has started means 6 is that one plus the 5 still waiting.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(queue.operationCount(), 6);
    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1);
    release = true;
    queue.waitUntilAllOperationsAreFinished();
    // Only the blocking operation ran; the five cancelled ones never did.
    EXPECT_EQ(ran, 1);
}

TEST(OperationQueueTest, WiderQueueRunsOperationsAtTheSameTime) {
    OperationQueue queue("wide", 3);
    std::atomic<int> arrived{0};
    std::atomic<bool> allThere{false};
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&] {
            if (++arrived == 3) allThere = true;
            // Each waits for the others: only concurrent operations can all finish.
            for (int spin = 0; spin < 5000 && !allThere; ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(allThere);
}

TEST(DispatchTest, WorkThatSpinsTheLoopStillSeesWhatWasQueuedBehindIt) {
    bool waited = false, second = false, done = false;
    dispatch::async([&] {
        // The nested runUntil must run the second block, queued behind the one that is spinning,
        // or waited would be false after its timeout.
        waited = MainLoop::runUntil([&] { return second; }, 2.0);
        done = true;
    });
    dispatch::async([&] { second = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done; }, 5.0));
    EXPECT_TRUE(waited);
}
