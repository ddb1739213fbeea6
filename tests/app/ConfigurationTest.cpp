// The launch against a configuration script that answers whatever a case needs: how each key is
// applied, which values the failure guard refuses, and what survives a guarded failure.
#include "app/AppDelegateTestPeer.h"
#include "core/NSString_DES.h"
#include "core/PListHandle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/LocalServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

using json = platform::Json;

namespace {

// Each test gets a fresh data directory and a local server. Its /init.php sends back `answer`
// serialised and enciphered with the DES helper and Settings::envelopeKey(), or, in trickle mode,
// a response that never ends. The config host points at this server and the backend host at a
// fixed local address.
class ConfigurationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The data directory is set first so the files a launch writes land in this test's
        // temporary folder.
        ASSERT_TRUE(platform::Paths::setDataDir(data.path()));
        // The handler runs on the server's thread, so it reads `answer` and writes lastQuery and
        // initRequests only under the mutex.
        server.server().Get("/init.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            lastQuery = req.params;
            ++initRequests;
            // Every 100 ms the provider writes one byte. It returns false, which ends the
            // response, once stopTrickle is set or a write fails.
            if (trickle) {
                // One byte now and then: never silent for long, never finished.
                res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return !stopTrickle && sink.write("A", 1);
                });
                return;
            }
            // Enciphered with the same key the delegate must use to read it; a mismatch would look
            // to the delegate like an unreadable answer.
            res.set_content(
                *NSString_DES::encryptUseDESWithkey(answer.dump(), platform::Settings::envelopeKey()),
                "text/plain");
        });
        server.start();
        platform::Settings::setConfigHost(server.url("/"));
        platform::Settings::setBackendHost("http://127.0.0.1:9/");
    }
    void TearDown() override {
        // Set before the server stops, so a trickling provider ends its loop instead of writing
        // on.
        stopTrickle = true;
        server.stop();
        // Clears the hosts set in SetUp so they do not reach other tests.
        platform::Settings::reset();
    }

    // Launches a fresh delegate against an answer whose `data` is `data`.
    std::shared_ptr<AppDelegate> launch(const json& data, const json& options = json::object(),
                                        int status = 200) {
        {
            // Under the lock because the server thread reads `answer`. The data is wrapped as
            // {"status": status, "data": data}, which is the envelope the delegate reads.
            std::lock_guard lock(mutex);
            answer = json{{"status", status}, {"data", data}};
        }
        auto delegate = std::make_shared<AppDelegate>();
        // Each launch gets a new window, and the fixture's `window` is replaced, so window checks
        // always see the latest launch.
        window = platform::ui::View::make<platform::ui::Window>();
        delegate->setWindow(window);
        // The tests read the results as soon as this returns, so by then the answer has been
        // applied.
        delegate->didFinishLaunchingWithOptions(options);
        return delegate;
    }

    support::TempDir data{"tavex-config"};
    support::LocalServer server;
    std::mutex mutex;
    json answer;
    httplib::Params lastQuery;
    int initRequests = 0;
    std::atomic<bool> trickle{false}, stopTrickle{false};
    std::shared_ptr<platform::ui::Window> window;
};

// A one-channel list used as the channels value in several answers.
const json kChannels = json::array({{{"title", "首页"}, {"url", "http://h/home.php"}}});

// The badge is set to 5 and an old token is stored first, so the test can see that the launch
// clears both and then asks for notification types 7.
TEST_F(ConfigurationTest, RequestCarriesTheLaunchParameters) {
    platform::ui::Application::sharedApplication().setApplicationIconBadgeNumber(5);
    AppState::shared().setAppToken("<old>");
    auto d = launch(json::object());
    EXPECT_EQ(peer(*d).requestedNotificationTypes(), 7u); // badge, sound and alert
    EXPECT_EQ(d->appToken(), "");
    EXPECT_EQ(platform::ui::Application::sharedApplication().applicationIconBadgeNumber(), 0);
    ASSERT_EQ(initRequests, 1);
    // A missing parameter reads as "<absent>", so its check fails with a clear value rather than
    // an empty one.
    auto param = [this](const char* k) {
        auto it = lastQuery.find(k);
        return it == lastQuery.end() ? std::string("<absent>") : it->second;
    };
    EXPECT_EQ(param("id"), platform::Device::current().identifierForVendor());
    EXPECT_EQ(param("t"), "launch");
    EXPECT_EQ(param("p"), "0");
    EXPECT_EQ(param("deviceid"), platform::Device::current().identifierForVendor());
    EXPECT_EQ(param("devicetype"), "0");
    EXPECT_EQ(param("app"), platform::Device::current().bundleIdentifier());
}

// answeredBases true means both bases come back as answered. splash is the id of the splash
// launched, if any. guardTripped is whether configurationFailed() reports the guarded failure.
struct KeyCase {
    const char* name;
    json data;
    bool channelsSet;
    bool inReview;
    bool answeredBases; // else both defaults
    std::optional<long> splash;
    bool guardTripped;
};

// The cases show the rules. inreview 1, "true" and "yes" turn review on and "0" does not, while a
// list or an object trips the guard. "adv" must be a list of objects: ids 26, 28, 59 and 69 (even
// as text) launch a splash, and 27 does not. A tripped guard leaves the bases at their defaults
// and review off, yet channels read before the failure stay set.
TEST_F(ConfigurationTest, KeysAndTheirBadTypes) {
    const std::string front = "http://front.example/api", back = "http://back.example/b/";
    const json bases{{"frontend_base", front}, {"backend_base", back}};
    // Starts from both bases and the channel list and lays `extra` over them. For example,
    // with({{"frontend_base", 5}}) swaps the good front base for a number.
    auto with = [&](json extra) {
        json d = bases;
        d["channels"] = kChannels;
        for (auto& [k, v] : extra.items())
            d[k] = v;
        return d;
    };
    // In the last case inreview is 1 but "adv" is the text "x"; the guard trips, and review stays
    // off even though it came first in the answer.
    const std::vector<KeyCase> cases{
        {"complete answer, bases kept without a closing slash",
         with({{"inreview", 0}}),
         true,
         false,
         true,
         {},
         false},
        {"inreview number 1", with({{"inreview", 1}}), true, true, true, {}, false},
        {"inreview text true", with({{"inreview", "true"}}), true, true, true, {}, false},
        {"inreview text 0", with({{"inreview", "0"}}), true, false, true, {}, false},
        {"inreview text yes", with({{"inreview", "yes"}}), true, true, true, {}, false},
        {"inreview list", with({{"inreview", json::array({1})}}), true, false, false, {}, true},
        {"inreview object", with({{"inreview", json::object()}}), true, false, false, {}, true},
        {"no bases", json{{"channels", kChannels}}, true, false, false, {}, false},
        {"frontend_base a number", with({{"frontend_base", 5}}), true, false, false, {}, true},
        {"data a list", json::array({1, 2}), false, false, false, {}, true},
        {"data a text", json("x"), false, false, false, {}, true},
        {"adv an object", with({{"adv", {{"id", 26}}}}), true, false, false, {}, true},
        {"adv empty", with({{"adv", json::array()}}), true, false, true, {}, false},
        {"adv 26", with({{"adv", json::array({{{"id", 26}}})}}), true, false, true, 26, false},
        {"adv 28", with({{"adv", json::array({{{"id", 28}, {"data", {{"title", "t"}}}}})}}), true, false,
         true, 28, false},
        {"adv 59", with({{"adv", json::array({{{"id", 59}}})}}), true, false, true, 59, false},
        {"adv 69 as text", with({{"adv", json::array({{{"id", "69"}}})}}), true, false, true, 69, false},
        {"adv 27", with({{"adv", json::array({{{"id", 27}}})}}), true, false, true, {}, false},
        {"adv entry not an object", with({{"adv", json::array({26})}}), true, false, false, {}, true},
        {"adv id a list",
         with({{"adv", json::array({{{"id", json::array()}}})}}),
         true,
         false,
         false,
         {},
         true},
        {"review kept out by a later failure",
         with({{"inreview", 1}, {"adv", "x"}}),
         true,
         false,
         false,
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh launch for each case, so no state from an earlier case can meet these
        // expectations.
        auto d = launch(c.data);
        EXPECT_EQ(d->appChannels().has_value(), c.channelsSet);
        EXPECT_EQ(d->inReview(), c.inReview);
        EXPECT_EQ(d->frontend_base(), c.answeredBases ? front : AppDelegate::defaultFrontendBase());
        EXPECT_EQ(d->backend_base(), c.answeredBases ? back : AppDelegate::defaultBackendBase());
        EXPECT_EQ(peer(*d).launchedSplash(), c.splash);
        EXPECT_EQ(peer(*d).configurationFailed(), c.guardTripped);
    }
    // The default bases are just the hosts SetUp gave Settings: the server's root and the backend
    // address.
    EXPECT_EQ(AppDelegate::defaultFrontendBase(), server.url("/"));
    EXPECT_EQ(AppDelegate::defaultBackendBase(), "http://127.0.0.1:9/");
}

// A 500 status does not stop the data from being read: channels, review and the front base all
// take effect.
TEST_F(ConfigurationTest, AnswerIsAppliedWhateverItsStatus) {
    auto d = launch(json{{"channels", kChannels}, {"inreview", 1}, {"frontend_base", "http://f/"}},
                    json::object(), 500);
    EXPECT_EQ(d->appChannels(), kChannels);
    EXPECT_TRUE(d->inReview());
    EXPECT_EQ(d->frontend_base(), "http://f/");
}

// Lists are kept exactly as answered, with non-object entries such as 5 or 3 left in. A front base
// of "x" is taken without complaint and the guard does not trip. An empty answer leaves both lists
// unset.
TEST_F(ConfigurationTest, ListsAreStoredAsAnswered) {
    const json channels = json::array({{{"title", "首页"}}, {{"url", "http://h/c.php"}}, 5});
    const json blacklist = json::array({"/ads/", 3});
    auto d = launch(json{{"channels", channels}, {"openurl_blacklists", blacklist}, {"frontend_base", "x"}});
    EXPECT_EQ(d->appChannels(), channels);
    EXPECT_EQ(d->app_black_list(), blacklist);
    EXPECT_EQ(d->frontend_base(), "x");
    EXPECT_FALSE(peer(*d).configurationFailed());

    auto empty = launch(json::object());
    EXPECT_FALSE(empty->appChannels().has_value());
    EXPECT_FALSE(empty->app_black_list().has_value());
}

// An empty "adv" list leaves the window as it was and stores no ad configuration. One entry, even
// the non-launching id 27, makes the window key, reads the launch image for the background colour
// and stores the entry and its id, but launches no splash.
TEST_F(ConfigurationTest, SplashStepMakesTheWindowKeyOnlyForAnEntry) {
    auto none = launch(json{{"adv", json::array()}});
    EXPECT_FALSE(peer(*none).windowMadeKeyForSplash());
    EXPECT_FALSE(window->isKeyWindow());
    EXPECT_FALSE(none->currentAdConfig().has_value());

    auto other = launch(json{{"adv", json::array({{{"id", 27}, {"appkey", "k"}}})}});
    EXPECT_TRUE(peer(*other).windowMadeKeyForSplash());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_NE(other->adBgColor(), nullptr); // the launch image was read
    ASSERT_TRUE(other->currentAdConfig().has_value());
    EXPECT_EQ((*other->currentAdConfig())["appkey"], "k");
    EXPECT_EQ(other->adIdStr(), json(27));
    EXPECT_FALSE(peer(*other).launchedSplash().has_value());
}

// The answer's data is a list, so the guard trips. Even so, the launch options' remote
// notification is handled exactly once, with its payload and the flag true.
TEST_F(ConfigurationTest, NotificationLaunchIsHandledEvenAfterAGuardedFailure) {
    const json payload{{"aps", {{"alert", "x"}}}, {"videoid", "2001"}};
    auto d = launch(json::array(), json{{AppDelegate::kLaunchOptionsRemoteNotificationKey, payload}});
    EXPECT_TRUE(peer(*d).configurationFailed());
    ASSERT_EQ(peer(*d).handledNotifications().size(), 1u);
    EXPECT_EQ(peer(*d).handledNotifications()[0].first, payload);
    EXPECT_TRUE(peer(*d).handledNotifications()[0].second);
}

// The first launch writes the starting contents. Overwriting two files and launching again shows
// that existing files are left as they are.
TEST_F(ConfigurationTest, LocalFilesAreMadeOnceAndThenLeftAlone) {
    launch(json::object());
    const std::string docs = platform::Paths::documents() + "/";
    EXPECT_EQ(platform::PropertyList::read(docs + "SearchHistory.plist"), json::array());
    EXPECT_EQ(platform::PropertyList::read(docs + "Favorite.plist"), json::array());
    EXPECT_EQ(platform::PropertyList::read(docs + "Wifi3GConfig.plist"), json::array({false}));
    EXPECT_EQ(platform::PropertyList::read(docs + "Downloadnums.plist"), json::array({2}));

    ASSERT_TRUE(platform::PropertyList::write(docs + "Downloadnums.plist", json::array({4})));
    ASSERT_TRUE(platform::PropertyList::write(docs + "Favorite.plist", json::array({{{"videoId", "1"}}})));
    launch(json::object());
    EXPECT_EQ(platform::PropertyList::read(docs + "Downloadnums.plist"), json::array({4}));
    EXPECT_EQ(platform::PropertyList::read(docs + "Favorite.plist"), json::array({{{"videoId", "1"}}}));
}

// The trickling server never finishes and the total bound is 0.6 s. A limit of 5 s leaves room for
// a slow machine while still catching a launch that waits on the trickle. Nothing is applied, so
// the channels stay unset and the front base stays at its default.
TEST_F(ConfigurationTest, TricklingServerIsCutOffByTheTotalBound) {
    trickle = true;
    {
        std::lock_guard lock(mutex);
        answer = json::object();
    }
    auto d = std::make_shared<AppDelegate>();
    // Set before the launch, since the bound applies to the request the launch makes.
    d->setConfigTotalSeconds(0.6);
    const auto start = std::chrono::steady_clock::now();
    d->didFinishLaunchingWithOptions(json::object());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 5.0);
    EXPECT_FALSE(d->appChannels().has_value());
    EXPECT_EQ(d->frontend_base(), AppDelegate::defaultFrontendBase());
}

// Outside the player the masks are 2, and inside it they are 8 for both the window and the
// application. The main screen turns to 568 wide in the player and goes back to 320 when it
// leaves.
TEST(AppDelegateState, OrientationFollowsThePlayer) {
    AppDelegate d;
    d.setInPlayer(false);
    EXPECT_EQ(d.supportedInterfaceOrientationsForWindow(), 2u);
    EXPECT_EQ(platform::ui::Application::sharedApplication().supportedInterfaceOrientations(), 2u);
    d.setInPlayer(true);
    EXPECT_EQ(d.supportedInterfaceOrientationsForWindow(), 8u);
    EXPECT_EQ(platform::ui::Application::sharedApplication().supportedInterfaceOrientations(), 8u);
    EXPECT_EQ(platform::ui::Screen::mainScreen().width(), 568); // the phone turned to landscape
    d.setInPlayer(false);
    EXPECT_EQ(platform::ui::Application::sharedApplication().supportedInterfaceOrientations(), 2u);
    EXPECT_EQ(platform::ui::Screen::mainScreen().width(), 320);
}

// The nine token bytes become lowercase hex in groups of four bytes separated by spaces, inside
// angle brackets: "<01ab00ff 10203040 50>". The token is cleared before and after the test.
TEST(AppDelegateState, TokenTextIsEmptyUntilRegistrationThenGroupedHex) {
    AppDelegate d;
    d.setAppToken("");
    EXPECT_EQ(d.appToken(), "");
    d.didRegisterForRemoteNotificationsWithDeviceToken(
        std::string("\x01\xab\x00\xff\x10\x20\x30\x40\x50", 9));
    EXPECT_EQ(d.appToken(), "<01ab00ff 10203040 50>");
    d.setAppToken("");
}

// Numbers, booleans and text give a reading; lists, objects and null give none. Text is read as a
// number from its leading sign and digits (" 007" gives 7 and "-3x" gives -3), but as a flag in
// its own way: "true" is on although it reads as 0, while "no" and "" are off. 2.9 reads as 2.
TEST(AppDelegateState, Readings) {
    struct Case {
        json value;
        std::optional<bool> b;
        std::optional<long> i;
    };
    const std::vector<Case> cases{
        {json(1), true, 1},
        {json(0), false, 0},
        {json(true), true, 1},
        {json("1"), true, 1},
        {json(" 007"), true, 7},
        {json("true"), true, 0},
        {json("no"), false, 0},
        {json("-3x"), true, -3},
        {json(""), false, 0},
        {json(2.9), true, 2},
        {json::array(), {}, {}},
        {json::object(), {}, {}},
        {json(nullptr), {}, {}},
        // Beyond the integer's range: the nearest end of it.
        {json(1e300), true, LONG_MAX},
        {json(-1e300), true, LONG_MIN},
        {json(18446744073709551615ull), true, LONG_MAX},
        {json("99999999999999999999"), true, LONG_MAX},
        {json("-99999999999999999999"), true, LONG_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(configBoolReading(c.value), c.b);
        EXPECT_EQ(configIntegerReading(c.value), c.i);
    }
}

} // namespace
