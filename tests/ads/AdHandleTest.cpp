// The ad handler's own work, against a real operator on 127.0.0.1: the source-list request and its
// arrival, passing over sources without a loader, failure fallback, the click report and its
// answer, the close button, cancelling, and the handler's lifetime.
#include "AdFixtures.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Button.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace ads_test;
using platform::MainLoop;
using platform::ui::ControlEvent;
using platform::ui::View;

namespace {

// Built on a manual clock, so the handler's delayed steps, such as the step 0.3 seconds after a
// click, run only when a test advances `clock`. The fixture's AdServer points the app's front and
// back bases and the ad-network address at its local server for the whole test.
class AdHandleTest : public support::ManualClockTest {
  protected:
    // A handler for the placement with the recording screen as delegate, its list asked and arrived.
    std::shared_ptr<AdHandle> placement(const std::string& adType, json list, bool autoNext,
                                        unsigned ops = AdHandleDelegate::AllOperations) {
        // The reply is set before the handler exists, so the handler's very first list request
        // already gets this list.
        server.replyList(std::move(list));
        screen = std::make_shared<RecordingScreen>(ops);
        auto handle = AdHandle::initWithConfig(adType, 0);
        handle->setDelegate(screen);
        handle->setAutoNext(autoNext);
        // Counting the requests first lets the wait below recognise this handler's own request,
        // not one left by an earlier case or an earlier call in the same test.
        const size_t asked = server.listRequests().size();
        handle->loadAdConfig();
        EXPECT_TRUE(waitFor([&] { return server.listRequests().size() > asked; }));
        // The answer is in when the list has been taken (or, for a list that gives nothing, soon).
        waitFor([&] { return !handle->adConfigArr().empty(); }, 2);
        return handle;
    }
    // Returns 0 when there is no current source. None of the tests' source ids is 0, so 0 can only
    // mean "none".
    static std::uint64_t currentId(const AdHandle& h) {
        return h.currentAdConfig() ? h.currentAdConfig()->adId() : 0;
    }

    AdServer server;
    std::shared_ptr<RecordingScreen> screen;
};

// Three idioms are checked: only the pad sends devicetype "1", and an unspecified idiom is sent as
// a phone, "0".
TEST_F(AdHandleTest, ListRequestNamesThePlacementAndTheDevice) {
    struct Case {
        platform::Idiom idiom;
        const char* devicetype;
    };
    for (const Case c : {Case{platform::Idiom::Phone, "0"}, Case{platform::Idiom::Pad, "1"},
                         Case{platform::Idiom::Unspecified, "0"}}) {
        // The device idiom is process-wide state, which is why the test resets it to Phone after
        // the loop for the tests that follow.
        platform::Device::current().setIdiom(c.idiom);
        auto handle = AdHandle::initWithConfig("banner", 4);
        const size_t before = server.listRequests().size();
        handle->loadAdConfig();
        ASSERT_TRUE(waitFor([&] { return server.listRequests().size() > before; }));
        // back() is the newest request, the one this case's handler just made.
        const auto params = server.listRequests().back().params;
        EXPECT_EQ(params.at("id"), platform::Device::current().identifierForVendor());
        EXPECT_EQ(params.at("t"), "banner");
        EXPECT_EQ(params.at("p"), "4");
        EXPECT_EQ(params.at("devicetype"), c.devicetype);
    }
    platform::Device::current().setIdiom(platform::Idiom::Phone);
}

// `current` and `index` are what the handler holds once the list is taken. Cases with no usable
// list (empty, not an array, or a failed request) leave no current source (0), index 0 and a
// silent screen.
TEST_F(AdHandleTest, ListArrival) {
    struct Case {
        const char* name;
        std::optional<json> data; // nothing: the request fails
        unsigned ops;
        std::vector<std::string> events;
        std::uint64_t current;
        size_t index;
    };
    // Every operation except ListLoaded, so this screen never hears "list". The handler then loads
    // on its own, passing over 7 to reach 21.
    const unsigned noList = AdHandleDelegate::AllOperations & ~AdHandleDelegate::ListLoaded;
    const std::vector<Case> cases{
        {"a splash id is told, then loads nothing",
         json::array({source(26)}),
         AdHandleDelegate::AllOperations,
         {"list"},
         26,
         1},
        {"ids without a loader are passed over",
         json::array({source(7), source(4), source(69), source(21)}),
         AdHandleDelegate::AllOperations,
         {"list"},
         21,
         3},
        {"a screen that does not take the list gets the first source loaded",
         json::array({source(7), source(21)}),
         noList,
         {},
         21,
         1},
        {"an empty list", json::array(), AdHandleDelegate::AllOperations, {}, 0, 0},
        {"data that is not a list", json{{"id", 21}}, AdHandleDelegate::AllOperations, {}, 0, 0},
        {"a failed request", std::nullopt, AdHandleDelegate::AllOperations, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This server is made after the fixture's and takes the app's bases over. Each case
        // therefore starts with no recorded requests and no leftover reply, and the server's
        // destructor blanks the bases again at the end of the case.
        AdServer local;
        if (c.data) local.replyList(*c.data);
        auto recorder = std::make_shared<RecordingScreen>(c.ops);
        auto handle = AdHandle::initWithConfig("banner", 3);
        handle->setDelegate(recorder);
        handle->loadAdConfig();
        ASSERT_TRUE(waitFor([&] { return !local.listRequests().empty(); }));
        // Cases that expect a source wait up to 10 s for it. Cases that expect none wait only half
        // a second, because the condition never comes true and the wait just gives a late callback
        // time to appear.
        waitFor([&] { return handle->currentAdConfig() != nullptr; }, c.current ? 10 : 0.5);
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(currentId(*handle), c.current);
        EXPECT_EQ(handle->currentAdIndex(), c.index);
        // A splash id reports nothing after the list either.
        MainLoop::drain();
        // Checked again after draining the loop, so a callback queued for a later turn would show
        // up as an extra event.
        EXPECT_EQ(recorder->events, c.events);
    }
}

TEST_F(AdHandleTest, FailedSourceReportsAndFallsBack) {
    struct Case {
        const char* name;
        json list;
        bool autoNext;
        std::string event;
        std::uint64_t currentAtOnce;
        std::uint64_t currentNextTurn;
    };
    const std::vector<Case> cases{
        {"banner with autoNext loads the next source at once", json::array({source(12), source(5)}), true,
         "failed", 5, 5},
        {"without autoNext nothing more loads", json::array({source(12), source(5)}), false, "failed", 12,
         12},
        {"a native source falls back on the next turn", json::array({source(33, true), source(21)}), true,
         "native failed", 33, 21},
        {"source 64 reports through loadAdCompleted whatever its flag",
         json::array({source(64, true), source(5)}), true, "failed", 64, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = placement("banner", c.list, c.autoNext);
        // The failing source is always the list's first, which placement() has already made
        // current.
        const std::uint64_t failing = c.list[0]["id"];
        ASSERT_EQ(currentId(*handle), failing);
        // stderr is captured around loadFailed because the handler prints the same text it puts
        // into the error's description.
        testing::internal::CaptureStderr();
        handle->loadFailed();
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_NE(console.find("load ad error! source id: " + std::to_string(failing)), std::string::npos);
        ASSERT_EQ(screen->events, (std::vector<std::string>{"list", c.event}));
        const AdError& error = screen->errors.at(0);
        EXPECT_EQ(error.domain, "com.tavex.error");
        EXPECT_EQ(error.code, 999);
        EXPECT_EQ(error.localizedDescription, "load ad error! source id: " + std::to_string(failing));
        // The current source right after the call depends on the case. A banner with autoNext
        // moves to 5 at once. A native source, or 64 whatever its flag, moves only on the next
        // turn. Without autoNext it stays on 12.
        EXPECT_EQ(currentId(*handle), c.currentAtOnce);
        MainLoop::drain();
        EXPECT_EQ(currentId(*handle), c.currentNextTurn);
        // The index is 1 in every case, including the one without autoNext where the current
        // source is still 12. The index therefore moves even when no next source is loaded.
        EXPECT_EQ(handle->currentAdIndex(), 1u);
    }
}

TEST_F(AdHandleTest, CloseButtonReportsTheClickAndTheNextSourceFollows) {
    auto handle = placement("banner", json::array({source(21), source(5)}), true);
    auto parent = View::make<View>();
    handle->createAdView();
    auto container = handle->adView();
    ASSERT_TRUE(container);
    parent->addSubview(container);
    // One press does everything checked below: the screen hears "click" then "close", the
    // container leaves its parent, the handler drops its current view, and a click report is sent.
    handle->btn_close()->sendActionsForControlEvents(ControlEvent::TouchUpInside);

    EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "click", "close"}));
    EXPECT_TRUE(parent->subviews().empty());
    EXPECT_FALSE(handle->currentAdView());
    EXPECT_FALSE(handle->interstitialClick());
    // The report is sent asynchronously, so the test waits for it to reach the server.
    ASSERT_TRUE(waitFor([&] { return !server.clickReports().empty(); }));
    const auto fields = server.clickReports()[0].params;
    const auto& device = platform::Device::current();
    EXPECT_EQ(fields.at("i"), "21");
    EXPECT_EQ(fields.at("v"), device.shortVersion());
    EXPECT_EQ(fields.at("d"), device.identifierForVendor());
    EXPECT_EQ(fields.at("app"), device.bundleIdentifier());
    // The answer (no list in it) leaves the placement going on with its own list.
    MainLoop::runUntil([] { return false; }, 0.3);

    // The next source follows 0.3 s after the click. At 0.29 s the current source is still 21; at
    // 0.31 s (0.29 + 0.02) it is 5, at index 1.
    clock.advance(0.29);
    EXPECT_EQ(currentId(*handle), 21u);
    clock.advance(0.02);
    EXPECT_EQ(currentId(*handle), 5u);
    EXPECT_EQ(handle->currentAdIndex(), 1u);
}

TEST_F(AdHandleTest, ClickAnswerWithAListStartsThePlacementAgain) {
    auto handle = placement("banner", json::array({source(21), source(5)}), true);
    // From now on the click report's answer carries a new list, [50, 12], in place of an empty
    // reply.
    server.reply("/back/ad_clicked_pelodrin.php", json::array({source(50), source(12)}));
    handle->reportClick();
    // Four events: the click's "click" and "close", then a second "list" for the list that came
    // back in the answer.
    ASSERT_TRUE(waitFor([&] { return screen->events.size() == 4; }));
    EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "click", "close", "list"}));
    EXPECT_EQ(currentId(*handle), 50u);
    EXPECT_EQ(handle->currentAdIndex(), 0u);
    // The step left for the old list does not move the new one on.
    clock.advance(1);
    EXPECT_EQ(currentId(*handle), 50u);
}

TEST_F(AdHandleTest, ClickMarksOnlyInterstitialPlacements) {
    struct Case {
        const char* adType;
        bool marked;
        std::vector<std::string> events;
    };
    // vod, chaping and vod_switch are marked as interstitial clicks and hear only "click". A
    // banner also hears "close". native_detail hears only "click" and is not marked.
    for (const Case& c :
         {Case{"vod", true, {"click"}}, Case{"chaping", true, {"click"}}, Case{"vod_switch", true, {"click"}},
          Case{"banner", false, {"click", "close"}}, Case{"native_detail", false, {"click"}}}) {
        SCOPED_TRACE(c.adType);
        auto handle = placement(c.adType, json::array({source(22)}), true);
        screen->events.clear();
        handle->reportClick();
        EXPECT_EQ(handle->interstitialClick(), c.marked);
        EXPECT_EQ(screen->events, c.events);
        // With a one-source list, every placement's index still ends at 1, one past its only
        // source.
        EXPECT_EQ(handle->currentAdIndex(), 1u);
    }
}

TEST_F(AdHandleTest, CloseButtonSitsLeftOrRightAtRandom) {
    auto handle = AdHandle::initWithConfig("banner", 3);
    handle->createAdView();
    int left = 0, right = 0;
    // Two hundred layouts give the random side of the button a chance to land on both sides often.
    for (int i = 0; i < 200; ++i) {
        auto container = handle->adView();
        container->setFrame({0, 0, 320, 50});
        container->layoutIfNeeded();
        // Each layout replaces the button rather than adding a second one, so the container keeps
        // exactly one subview.
        ASSERT_EQ(container->subviews().size(), 1u) << "the old button is replaced";
        const auto frame = handle->btn_close()->frame();
        EXPECT_EQ(frame.width(), 20);
        EXPECT_EQ(frame.height(), 20);
        // A 20-point button in a 50-point-high container sits at y 15, that is (50 − 20) / 2. On
        // the left it starts 20 points in; on the right it ends at 300, that is 320 − 20.
        EXPECT_EQ(frame.y(), 15);
        if (frame.x() < 160) {
            ++left;
            EXPECT_EQ(frame.x(), 20); // the standard spacing from an edge
        } else {
            ++right;
            EXPECT_EQ(frame.maxX(), 300);
        }
    }
    // More than 60 of 200 on each side shows both placements happen often, without requiring an
    // exact split.
    EXPECT_GT(left, 60);
    EXPECT_GT(right, 60);
}

TEST_F(AdHandleTest, NoContainerNoView) {
    auto handle = AdHandle::initWithConfig("banner", 3);
    EXPECT_FALSE(handle->adView());
}

TEST_F(AdHandleTest, CancelledHandlerSendsNothingAndItsDelayedStepsDoNothing) {
    // The 0.3-second step after a click.
    auto handle = placement("banner", json::array({source(21), source(5)}), true);
    handle->reportClick();
    // Cancelling straight after the click must drop the handler's comm() and keep the pending 0.3
    // s step from moving the placement on to 5.
    handle->cancelAll();
    EXPECT_FALSE(handle->comm());
    clock.advance(1);
    EXPECT_EQ(currentId(*handle), 21u);

    // The next-turn step after a native failure.
    auto native = placement("native_index_below", json::array({source(33, true), source(21)}), true);
    native->loadFailed();
    native->cancelAll();
    MainLoop::drain();
    // The native failure's next-turn step has been drained but must leave 33 current.
    EXPECT_EQ(currentId(*native), 33u);

    // Nothing is asked or reported afterwards, and the screen hears nothing more.
    MainLoop::runUntil([] { return false; }, 0.3);
    const size_t lists = server.listRequests().size(), clicks = server.clickReports().size();
    // `screen` now belongs to the native placement, because placement() replaced it, so the event
    // check covers that screen.
    const auto events = screen->events;
    // Every entry point is called on both cancelled handlers. None may send a request or tell the
    // screen anything.
    for (auto& h : {handle, native}) {
        h->loadAdConfig();
        h->reportClick();
        h->loadAd();
        h->loadFailed();
    }
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.listRequests().size(), lists);
    EXPECT_EQ(server.clickReports().size(), clicks);
    EXPECT_EQ(screen->events, events);
}

// A screen that owns its placement and is its delegate and root screen.
class OwningScreen : public platform::ui::ViewController, public AdHandleDelegate {
  public:
    // The handler's delegate and root screen both refer back to this owner, while the owner holds
    // the handler only through `ad`. The test requires that this loop keeps neither object alive.
    std::shared_ptr<AdHandle> ad;
};

TEST_F(AdHandleTest, HandlerIsFreedWithItsScreen) {
    server.replyList(json::array({source(21), source(5)}));
    std::weak_ptr<AdHandle> weakHandle;
    std::weak_ptr<OwningScreen> weakScreen;
    auto window = View::make<View>();
    {
        auto owner = platform::ui::ViewController::make<OwningScreen>();
        owner->ad = AdHandle::initWithConfig("banner", 4);
        owner->ad->setDelegate(std::static_pointer_cast<AdHandleDelegate>(owner));
        owner->ad->setRootViewController(owner);
        owner->ad->setAutoNext(true);
        owner->ad->loadAdConfig();
        ASSERT_TRUE(waitFor([&] { return !owner->ad->adConfigArr().empty(); }));
        owner->ad->createAdView();
        window->addSubview(owner->ad->adView());
        // Work is left outstanding on purpose as the scope ends: a click report in flight, the 0.3
        // s next-source step, and a second list request.
        owner->ad->reportClick();  // a click report in flight and the next source pending
        owner->ad->loadAdConfig(); // and a list request
        weakHandle = owner->ad;
        weakScreen = owner;
    }
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(weakHandle.expired());
    // Both objects are already gone. Running the delayed step and letting the in-flight answers
    // arrive checks that they find nothing left to act on.
    clock.advance(1);
    MainLoop::runUntil([] { return false; }, 0.3);
}

} // namespace
