#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;

class NotificationCenterTest : public ::testing::Test {
  protected:
    ~NotificationCenterTest() override {
        for (int t : tokens)
            center.removeObserver(t);
    }
    int observe(const std::string& name, const void* sender, NotificationCenter::Handler h) {
        tokens.push_back(center.addObserver(name, sender, std::move(h)));
        return tokens.back();
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::vector<int> tokens;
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
    EXPECT_EQ(got, (std::vector<std::string>{"any:x.mp4", "a", "any:"}));
}

TEST_F(NotificationCenterTest, RemovedObserversAreNotCalledEvenDuringTheSamePost) {
    std::vector<std::string> got;
    int second = 0;
    int first = observe("n", nullptr, [&](const Notification&) {
        got.push_back("first");
        center.removeObserver(second);
        observe("n", nullptr, [&](const Notification&) { got.push_back("late"); });
    });
    second = observe("n", nullptr, [&](const Notification&) { got.push_back("second"); });
    center.post("n");
    EXPECT_EQ(got, (std::vector<std::string>{"first"}));

    center.removeObserver(first);
    got.clear();
    center.post("n");
    EXPECT_EQ(got, (std::vector<std::string>{"late"}));
}

TEST_F(NotificationCenterTest, DeliveryHappensOnThePostingThread) {
    std::thread::id where;
    observe("t", nullptr, [&](const Notification&) { where = std::this_thread::get_id(); });
    std::thread poster([&] { center.post("t"); });
    auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(where, posterId);
}
