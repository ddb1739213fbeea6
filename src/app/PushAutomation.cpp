/*
 * Wires the shared push service to the runner's delegate and adds automation commands that stand
 * in for the service and the network. Each command checks its request, replies with a failure
 * object on bad input, and only then calls PushService or Reachability. The delivery callbacks
 * look up the delegate through the runner on every call, so they do nothing while none is set.
 * pushInfo gathers figures from the application, downloads, the push service, the installed player
 * screen and an observer set up at registration.
 */
#include "app/PushAutomation.h"

#include <gtk/gtk.h>
#include <map>

#include "app/AppRunner.h"
#include "app/ShownPlayerScreen.h"
#include "download/DownloadControl.h"
#include "platform/automation/Automation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"

using json = platform::Json;
using platform::automation::AutomationServer;
using platform::push::PushService;
using platform::ui::Application;
using platform::ui::ApplicationState;

namespace {

// The one failure shape for every command here; success is {"ok":true}.
json failure(const std::string& why) {
    return json{{"ok", false}, {"error", why}};
}

void pushToken(const json& request, AutomationServer::Reply reply) {
    auto token = request.find("token");
    // A missing or non-string token becomes nullopt just like badly formed hex, so all three reach
    // the same error reply.
    auto bytes = token != request.end() && token->is_string() ? PushService::tokenFromHex(token->get<std::string>())
                                                              : std::nullopt;
    if (!bytes) return reply(failure("\"token\" must be 2 to 128 hexadecimal digits"), nullptr);
    PushService::shared().deliverToken(*bytes);
    reply(json{{"ok", true}}, nullptr);
}

void push(const json& request, AutomationServer::Reply reply) {
    auto payload = request.find("payload");
    if (payload == request.end() || !payload->is_object())
        return reply(failure("\"payload\" must be an object"), nullptr);
    // "opened" is optional and absent means arrival; when present it must be a boolean, so
    // "opened":1 is rejected rather than read as true.
    auto opened = request.find("opened");
    if (opened != request.end() && !opened->is_boolean())
        return reply(failure("\"opened\" must be true or false"), nullptr);
    if (opened != request.end() && opened->get<bool>())
        PushService::shared().open(*payload);
    else
        PushService::shared().arrive(*payload);
    reply(json{{"ok", true}}, nullptr);
}

void network(const json& request, AutomationServer::Reply reply) {
    using platform::net::NetworkStatus;
    // Built once; only these three lowercase names map, so "WiFi" or "4g" gets the error reply.
    static const std::map<std::string, NetworkStatus> states{{"wifi", NetworkStatus::ReachableViaWiFi},
                                                             {"mobile", NetworkStatus::ReachableViaWWAN},
                                                             {"none", NetworkStatus::NotReachable}};
    auto state = request.find("state");
    auto it = state != request.end() && state->is_string() ? states.find(state->get<std::string>()) : states.end();
    if (it == states.end()) return reply(failure("\"state\" must be wifi, mobile or none"), nullptr);
    // The same forced-status call that prepare() makes for the command line's network option.
    platform::net::Reachability::shared().forceStatus(it->second);
    reply(json{{"ok", true}}, nullptr);
}

} // namespace

void connectPushService(AppRunner& runner) {
    platform::push::PushDelivery delivery;
    // The runner is captured by reference; its destructor stops the shared service before anything
    // else.
    delivery.token = [&runner](const std::string& bytes) {
        if (auto delegate = runner.delegate()) delegate->didRegisterForRemoteNotificationsWithDeviceToken(bytes);
    };
    delivery.received = [&runner](const json& payload) {
        if (auto delegate = runner.delegate()) delegate->didReceiveRemoteNotification(payload);
    };
    delivery.opened = [&runner](const json& payload) { deliverOpenedNotification(runner, payload); };
    // The backend host is read at this call; launch() calls this after prepare() has applied any
    // backend host from the command line.
    PushService::shared().configure(platform::Settings::backendHost(), std::move(delivery));
}

void deliverOpenedNotification(AppRunner& runner, const json& payload) {
    auto delegate = runner.delegate();
    if (!delegate) return;
    auto& shell = runner.appWindow();
    // The person went to the notification: the application is no longer active.
    if (Application::sharedApplication().applicationState() == ApplicationState::Active) {
        // Focusing then unfocusing makes the window report a loss of focus, which the handler set
        // in launch() turns into applicationWillResignActive.
        shell.setFocused(true);
        shell.setFocused(false);
    }
    delegate->didReceiveRemoteNotification(payload);
    // Presented only when there is a GTK toplevel; the un-iconify and focus that follow reach the
    // delegate as applicationDidBecomeActive through the same handler.
    if (shell.toplevel()) gtk_window_present(GTK_WINDOW(shell.toplevel()));
    shell.setIconified(false);
    shell.setFocused(true);
}

void registerPushAutomation(platform::automation::Automation& automation, AppRunner& runner) {
    automation.addCommand("pushToken", pushToken);
    automation.addCommand("push", push);
    automation.addCommand("network", network);
    // Nothing in the program listens for the activation announcement; the count shows it is made.
    struct Heard {
        // Counts every "appDidActive" notification since registration; pushInfo reports it.
        int appDidActive = 0;
        platform::Subscription subscription;
    };
    // Shared with the pushInfo command, so the subscription and the counter it points into live as
    // long as that command does.
    auto heard = std::make_shared<Heard>();
    heard->subscription = platform::NotificationCenter::defaultCenter().observe(
        "appDidActive", nullptr, [count = &heard->appDidActive](const platform::Notification&) { ++*count; });
    // The runner is captured by reference and asked for its delegate each time, so the token is
    // empty while no delegate is set.
    automation.addCommand("pushInfo", [&runner, heard](const json&, AutomationServer::Reply reply) {
        auto delegate = runner.delegate();
        // Null when no player screen is installed or the installed one is another type;
        // activations then read 0.
        auto* shown = dynamic_cast<ShownPlayerScreen*>(ShownPlayer::installed());
        reply(json{{"ok", true},
                   {"badge", Application::sharedApplication().applicationIconBadgeNumber()},
                   {"active", Application::sharedApplication().applicationState() == ApplicationState::Active},
                   {"appToken", delegate ? delegate->appToken() : ""},
                   {"downloads", DownloadControl::sharedInstance().downloadVideos().size()},
                   {"showNetworkAlert", delegate && delegate->showNetworkAlert()},
                   {"shownNotifications", PushService::shared().shownNotifications().size()},
                   {"playerActivations", shown ? shown->activations() : 0},
                   {"appDidActive", heard->appDidActive}},
              nullptr);
    });
}
