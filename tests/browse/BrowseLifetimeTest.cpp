// The browsing screens are freed when they leave, whatever they left running: a list request or a
// suggestion in flight, suggestions scheduled, a question on screen.
#include "browse/ChannelViewController.h"
#include "browse/HistoryViewController.h"
#include "browse/MyFavViewController.h"
#include "browse/SearchViewController.h"
#include "core/AppState.h"
#include "platform/ui/AlertView.h"
#include "ScreenHost.h"
#include "ScriptServer.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Pushes each browsing screen onto a navigation stack, leaves it with work still running, and uses
// a weak pointer to check that nothing keeps the screen alive. Every request to the script server
// gets a one-title list held back 0.3 seconds, so list pages and suggestions are still in flight
// when the screen is popped. Search gets a typed letter, and favourites and history get their
// clear-all question. Any visible alert is cancelled before the wait of up to one second for the
// screen to be freed.
TEST(BrowseLifetime, ScreensLeavingWithWorkUnderWayAreFreed) {
    browse_test::ScriptServer server;
    server.setHandler([](const browse_test::Asked&) -> std::optional<json> {
        return json{{"data", json::array({{{"id", 1}, {"title", "片"}}})}};
    });
    // Every request is held, so each screen leaves while its replies are still on their way.
    server.holdWhen([](const browse_test::Asked&) { return true; }, 0.3);
    // Screens made from the storyboard ask the script server. The base is set back to empty at the
    // end so that later tests don't reach a server that is gone.
    AppState::shared().setFrontend_base(server.base());
    browse_test::ScreenHost host;
    // A root screen stays underneath, so each pop returns to it and the stack is never empty.
    host.show<BaseViewController>("MoreViewController");
    auto storyboard = Storyboard::storyboardWithName("Main");

    const std::vector<std::pair<const char*, std::function<std::shared_ptr<ViewController>()>>> screens{
        {"channel page with its first page in flight",
         [&] {
             auto page = ViewController::make<ChannelViewController>();
             page->setApiUrl(server.url("/channel.php"));
             return page;
         }},
        {"search with suggestions scheduled and asked",
         [&] { return storyboard->instantiateViewControllerWithIdentifier("SearchViewController"); }},
        {"favourites with the clear-all question shown",
         [&] { return storyboard->instantiateViewControllerWithIdentifier("MyFavViewController"); }},
        {"history with the clear-all question shown",
         [&] { return storyboard->instantiateViewControllerWithIdentifier("HistoryViewController"); }},
        {"download count", [&] { return storyboard->instantiateViewControllerWithIdentifier("DownloadCountSettingViewController"); }},
        {"settings", [&] { return storyboard->instantiateViewControllerWithIdentifier("MoreViewController"); }},
    };
    for (const auto& [name, make] : screens) {
        SCOPED_TRACE(name);
        auto screen = make();
        ASSERT_TRUE(screen);
        std::weak_ptr<ViewController> weak = screen;
        host.nav->pushViewController(screen, false);
        host.settle();
        if (auto* search = dynamic_cast<SearchViewController*>(screen.get())) {
            search->bar_searchBar()->searchField()->becomeFirstResponder();
            // One letter in the field schedules a suggestion request, and draining the main loop
            // lets it start.
            search->bar_searchBar()->searchField()->insertText("a");
            platform::MainLoop::drain();
        }
        if (auto* fav = dynamic_cast<MyFavViewController*>(screen.get())) fav->cleanData();
        if (auto* history = dynamic_cast<HistoryViewController*>(screen.get())) history->cleanHistory();
        // The test drops its own reference first, so only what the stack, pending requests, timers
        // or alerts still hold can keep the screen alive.
        screen.reset();
        host.nav->popViewControllerAnimated(false);
        host.settle();
        // Alerts are cancelled without animation because an alert left open could hold the screen
        // that raised it.
        for (const auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        // Up to one second for delayed work and held replies to let go of the screen.
        platform::MainLoop::runUntil([&] { return weak.expired(); }, 1);
        EXPECT_TRUE(weak.expired());
    }
    // Replies that arrive after their screens left reach nobody.
    platform::MainLoop::runUntil([] { return false; }, 0.5);
    AppState::shared().setFrontend_base("");
}

} // namespace
