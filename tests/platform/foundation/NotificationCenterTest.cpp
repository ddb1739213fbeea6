/*
 * Tests NotificationCenter::defaultCenter: matching by name and sender, removal during a post, the
 * delivering thread and the lifetime of a Subscription. The fixture keeps each Subscription made
 * through observe in subs, so those registrations last until the fixture is destroyed and handlers
 * can reach one another's subscriptions by index.
 */
#include "platform/foundation/NotificationCenter.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;

class NotificationCenterTest : public ::testing::Test {
  protected:
    // Index of the new subscription in `subs`; it ends with the fixture.
    size_t observe(const std::string& name, const void* sender, NotificationCenter::Handler h) {
        subs.push_back(center.observe(name, sender, std::move(h)));
        return subs.size() - 1;
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::deque<platform::Subscription> subs; // stable addresses while handlers add more
};

TEST_F(NotificationCenterTest, DeliversByNameAndSenderWithUserInfo) {
    int a = 0, b = 0;
    std::vector<std::string> got;
    observe("done", nullptr,
            [&](const Notification& n) { got.push_back("any:" + n.userInfo.value("file", "")); });
    observe("done", &a, [&](const Notification& n) {
        EXPECT_EQ(n.sender, &a);
        got.push_back("a");
    });
    observe("other", nullptr, [&](const Notification&) { got.push_back("other"); });

    center.post("done", &a, {{"file", "x.mp4"}});
    center.post("done", &b);
    // The post from &a reaches the any-sender observer and the one for &a in registration order;
    // the post from &b reaches only the any-sender one, whose missing file gives "".
    EXPECT_EQ(got, (std::vector<std::string>{"any:x.mp4", "a", "any:"}));
}

TEST_F(NotificationCenterTest, RemovedObserversAreNotCalledEvenDuringTheSamePost) {
    std::vector<std::string> got;
    size_t second = 0;
    size_t first = observe("n", nullptr, [&](const Notification&) {
        got.push_back("first");
        subs[second].cancel();
        observe("n", nullptr, [&](const Notification&) { got.push_back("late"); });
    });
    second = observe("n", nullptr, [&](const Notification&) { got.push_back("second"); });
    center.post("n");
    // second was cancelled before its turn and late was added during the post, so neither ran in
    // it.
    EXPECT_EQ(got, (std::vector<std::string>{"first"}));

    subs[first].cancel();
    got.clear();
    center.post("n");
    // With first cancelled, only late is left.
    EXPECT_EQ(got, (std::vector<std::string>{"late"}));
}

TEST_F(NotificationCenterTest, DeliveryHappensOnThePostingThread) {
    std::thread::id where;
    observe("t", nullptr, [&](const Notification&) { where = std::this_thread::get_id(); });
    std::thread poster([&] { center.post("t"); });
    auto posterId = poster.get_id();
    poster.join();
    // The handler ran on the poster thread, not on the main thread.
    EXPECT_EQ(where, posterId);
}

TEST_F(NotificationCenterTest, ObserverLivesExactlyAsLongAsItsSubscription) {
    int calls = 0;
    platform::Subscription outer;
    {
        auto inner = center.observe("s", nullptr, [&](const Notification&) { ++calls; });
        center.post("s");
        outer = std::move(inner); // moving hands the registration over, it does not end it
    }
    center.post("s");
    EXPECT_EQ(calls, 2);
    outer = platform::Subscription(); // replacing ends the old registration
    center.post("s");
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(outer.isActive());
}
