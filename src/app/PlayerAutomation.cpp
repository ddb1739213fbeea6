/*
 * Adds the automation command "play", which builds the player from the "Main" storyboard, hands it
 * models read from the request and presents it over the topmost presented screen. Each model is
 * filled from its own request key and the flags are read strictly; the reply says ok or gives the
 * reason it could not present.
 */
#include "app/PlayerAutomation.h"

#include "core/SiteInfo.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "frame/Handovers.h"
#include "platform/automation/Automation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "playback/PlayerViewController.h"

using json = platform::Json;

namespace {
// Always returns a model: with the key absent it stays default-constructed, so a request without
// "siteInfo" still hands the player a SiteInfo.
template <class Model> std::shared_ptr<Model> model(const json& request, const char* key) {
    auto m = std::make_shared<Model>();
    if (auto it = request.find(key); it != request.end()) m->fillFromDictionary(*it);
    return m;
}

// Only a JSON true counts; a missing key, the string "true" or the number 1 all give false.
bool flag(const json& request, const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

void registerPlayerAutomation(platform::automation::Automation& automation, platform::ui::Window& window) {
    // Held weakly: if the window is gone when the command runs, lock() yields null and the command
    // replies with an error.
    std::weak_ptr<platform::ui::View> weakWindow = window.shared_from_this();
    automation.addCommand(
        "play", [weakWindow](const json& request, platform::automation::AutomationServer::Reply reply) {
            auto window = std::static_pointer_cast<platform::ui::Window>(weakWindow.lock());
            auto top = window ? window->rootViewController() : nullptr;
            // Follows the chain of presented screens to its end, e.g. root, then a modal detail,
            // then the player presented over that detail.
            while (top && top->presentedViewController())
                top = top->presentedViewController();
            auto board = platform::ui::Storyboard::storyboardWithName("Main");
            auto player = board ? std::dynamic_pointer_cast<PlayerViewController>(
                                      board->instantiateViewControllerWithIdentifier("PlayerViewController"))
                                : nullptr;
            // Covers no window or root, no "Main" storyboard, or a scene that is not a
            // PlayerViewController.
            if (!top || !player)
                return reply(json{{"ok", false}, {"error", "no screen to present the player on"}}, nullptr);
            // The handover is given before presentViewController runs, so the player holds its
            // inputs by then; the last member is left empty.
            player->receiveHandover(PlayHandover{model<VideoInfo>(request, "videoInfo"),
                                                 model<SiteInfo>(request, "siteInfo"),
                                                 model<VideoPlay>(request, "videoPlay"),
                                                 flag(request, "isLocal"),
                                                 flag(request, "localCompleted"),
                                                 {}});
            top->presentViewController(player, true);
            reply(json{{"ok", true}}, nullptr);
        });
}
