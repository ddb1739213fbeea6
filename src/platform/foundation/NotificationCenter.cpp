/*
 * Keeps a mutex-guarded list of observers, each with its own token and a shared handler. post
 * copies the matching handlers under the lock and calls them with it released, so a handler may
 * add or remove observers or post again; before each call it checks that the token is still
 * registered.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so it stays usable while other static objects are destroyed.
    static NotificationCenter* center = new NotificationCenter; // posts may come during exit
    return *center;
}

int NotificationCenter::addObserver(const std::string& name, const void* sender, Handler handler) {
    std::lock_guard lock(mutex_);
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    int token = nextToken_++;
    observers_.push_back({token, name, sender, std::make_shared<Handler>(std::move(handler))});
    return token;
}

Subscription NotificationCenter::observe(const std::string& name, const void* sender, Handler handler) {
    int token = addObserver(name, sender, std::move(handler));
    return Subscription([this, token] { removeObserver(token); });
}

void NotificationCenter::removeObserver(int token) {
    std::shared_ptr<Handler> released; // dropped after the lock: it may own an observer's state
    std::lock_guard lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Observer& o) { return o.token == token; });
    if (it == observers_.end()) return;
    released = std::move(it->handler);
    observers_.erase(it);
}

bool NotificationCenter::isRegistered(int token) {
    std::lock_guard lock(mutex_);
    return std::any_of(observers_.begin(), observers_.end(),
                       [&](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const std::string& name, const void* sender, platform::Json userInfo) {
    std::vector<std::pair<int, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if (o.name == name && (!o.sender || o.sender == sender)) targets.emplace_back(o.token, o.handler);
    }
    if (userInfo.is_null()) userInfo = platform::Json::object(); // handlers may look keys up freely
    Notification note{name, sender, std::move(userInfo)};
    // The copied shared_ptr keeps a handler alive even when its observer is removed during the
    // call.
    for (auto& [token, handler] : targets)
        if (isRegistered(token)) (*handler)(note);
}

} // namespace platform
