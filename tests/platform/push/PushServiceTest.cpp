// The push service against the demo operator's push endpoint (token, long poll, payloads while
// active and in the background, opening) and against a peer that answers hostile polls.
#include "demo-operator/DemoOperator.h"
#include "platform/foundation/MainLoop.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"
#include "support/LocalServer.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using json = platform::Json;
using platform::MainLoop;
using platform::push::PushService;
using platform::ui::Application;
using platform::ui::ApplicationState;

namespace {

struct Heard {
    std::vector<std::string> tokens;
    std::vector<json> received, opened;

    platform::push::PushDelivery delivery() {
        return {[this](const std::string& t) { tokens.push_back(t); },
                [this](const json& p) { received.push_back(p); }, [this](const json& p) { opened.push_back(p); }};
    }
};

class PushServiceTest : public ::testing::Test {
  protected:
    void TearDown() override {
        PushService::shared().stop();
        Application::sharedApplication().reset();
    }
    Heard heard;
};

TEST_F(PushServiceTest, TokenWaitsForTheProgramThenPayloadsFollowTheApplicationState) {
    support::TempDir dir{"tavex-push-op"};
    DemoOperator op(DemoOperator::Options::onFreePorts(dir.path()));
    ASSERT_TRUE(op.start());
    auto& push = PushService::shared();
    push.configure(op.backendBase(), heard.delivery());
    push.registerForRemoteNotifications();
    push.registerForRemoteNotifications(); // once is enough
    ASSERT_TRUE(MainLoop::runUntil([&] { return push.tokenBytes().has_value(); }, 10));
    ASSERT_EQ(op.push().tokens().size(), 1u);
    EXPECT_EQ(PushService::tokenFromHex(op.push().tokens()[0]), push.tokenBytes());
    EXPECT_TRUE(heard.tokens.empty()); // the program is still launching

    // Queued before the program is ready: held back, in order, with the token first.
    int queued = 0;
    EXPECT_FALSE(op.push().queue(R"({"aps":{"alert":"a"},"videoid":"1"})", "", queued));
    EXPECT_EQ(queued, 1);
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(heard.received.empty());
    push.setReady(true);
    ASSERT_EQ(heard.tokens.size(), 1u);
    EXPECT_EQ(heard.tokens[0], *push.tokenBytes());
    ASSERT_TRUE(MainLoop::runUntil([&] { return heard.received.size() == 1; }, 10));
    EXPECT_EQ(heard.received[0]["videoid"], "1");

    // Not active: a notification with its badge; opening it hands it over as opened.
    Application::sharedApplication().setApplicationState(ApplicationState::Inactive);
    EXPECT_FALSE(op.push().queue(R"({"aps":{"alert":"b","badge":3},"videoid":"2"})", op.push().tokens()[0], queued));
    ASSERT_TRUE(MainLoop::runUntil([&] { return push.shownNotifications().size() == 1; }, 10));
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 3);
    EXPECT_EQ(heard.received.size(), 1u);
    push.open(push.shownNotifications()[0]);
    ASSERT_EQ(heard.opened.size(), 1u);
    EXPECT_EQ(heard.opened[0]["videoid"], "2");
    EXPECT_TRUE(push.shownNotifications().empty());

    // What the operator refuses to queue.
    EXPECT_TRUE(op.push().queue("[1,2]", "", queued));
    EXPECT_TRUE(op.push().queue(R"({"a":1})", "ffff", queued));
    EXPECT_TRUE(op.push().queue("{\"a\":\"" + std::string(5000, 'x') + "\"}", "", queued));

    // Stopped: the poll is gone, and nothing more arrives.
    push.stop();
    Application::sharedApplication().setApplicationState(ApplicationState::Active);
    EXPECT_FALSE(op.push().queue(R"({"aps":{},"videoid":"3"})", "", queued));
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(heard.received.size(), 1u);
    op.stop(); // a poll still held would keep a server thread for its whole hold
}

TEST_F(PushServiceTest, HostilePollAnswersDeliverOnlyWhatIsSound) {
    support::ManualClock clock;
    // Declared before the peer: its handler threads use them until the peer has stopped.
    std::mutex mutex;
    std::vector<std::string> afters;
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const std::vector<std::string> answers{
        // Too deep as a whole: dropped, and asked again later.
        R"({"payloads":[{"seq":1,"payload":{"aps":{},"x":)" + deep + "}}]}",
        // A success without a body.
        "",
        // Entries that are not payloads, an old number, then a sound one.
        R"({"payloads":[{"seq":1,"payload":[1]},{"seq":"2","payload":{"aps":{}}},{"seq":3,"payload":{"aps":{},"v":"ok"}},{"seq":3,"payload":{"aps":{},"v":"again"}},{"payload":{"aps":{}}}]})",
    };
    support::LocalServer peer;
    peer.server().Post("/push/register", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"token":"0a0b"})", "application/json");
    });
    peer.server().Get("/push/poll", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        afters.push_back(req.get_param_value("after"));
        const size_t i = afters.size() - 1;
        if (i < answers.size())
            res.set_content(answers[i], "application/json");
        else
            res.status = 503; // and asked again only after a while
    });
    peer.start();
    auto& push = PushService::shared();
    push.configure(peer.url("/"), heard.delivery());
    push.setReady(true);
    push.registerForRemoteNotifications();
    auto polls = [&] {
        std::lock_guard lock(mutex);
        return afters.size();
    };
    ASSERT_TRUE(MainLoop::runUntil([&] { return polls() == 1; }, 10));
    EXPECT_EQ(heard.tokens, std::vector<std::string>{std::string("\x0a\x0b", 2)});
    // Each failed answer is asked again after a delay on the clock.
    for (size_t n = 2; n <= 4; ++n)
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                clock.advance(8);
                return polls() >= n;
            },
            10))
            << n;
    ASSERT_EQ(heard.received.size(), 1u);
    EXPECT_EQ(heard.received[0]["v"], "ok");
    std::lock_guard lock(mutex);
    EXPECT_EQ(afters[3], "3");
}

TEST(PushServiceReading, TokenBytesFromHex) {
    EXPECT_EQ(PushService::tokenFromHex("01aBff"), std::string("\x01\xab\xff", 3));
    for (const char* bad : {"", "0", "abc", "0g", "zz"})
        EXPECT_FALSE(PushService::tokenFromHex(bad)) << bad;
    EXPECT_FALSE(PushService::tokenFromHex(std::string(130, 'a')));
}

} // namespace
