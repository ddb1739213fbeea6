/*
 * Tracks an item's status and length in a single waiters_ list keyed by id, where each entry is
 * either a status observer or a one-shot duration waiter. Engines move the item out of Unknown
 * with becomeReady() or fail(). Each of these first answers and removes the duration waiters, then
 * tells the status observers. A Subscription removes its entry by id, and every loop checks
 * has(id) again, so a waiter that an earlier handler cancelled is skipped.
 */
#include "platform/media/PlayerItem.h"

#include <algorithm>

#include "platform/foundation/MainLoop.h"

namespace platform::media {

std::shared_ptr<PlayerItem> PlayerItem::withUrl(std::string url) {
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(url), false));
}

std::shared_ptr<PlayerItem> PlayerItem::withFile(std::string path) {
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(path), true));
}

Subscription PlayerItem::keep(Waiter w) {
    int id = w.id;
    waiters_.push_back(std::move(w));
    // The item is captured weakly, so a subscription that outlives the item does nothing.
    return Subscription([weak = weak_from_this(), id] {
        if (auto self = weak.lock())
            std::erase_if(self->waiters_, [id](const Waiter& x) { return x.id == id; });
    });
}

bool PlayerItem::has(int id) const {
    return std::any_of(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
}

Subscription PlayerItem::observeStatus(std::function<void(PlayerItemStatus)> handler) {
    return keep(
        {nextId_++, std::make_shared<std::function<void(PlayerItemStatus)>>(std::move(handler)), nullptr});
}

Subscription PlayerItem::loadDuration(std::function<void(LoadStatus, double)> handler) {
    int id = nextId_++;
    auto fn = std::make_shared<std::function<void(LoadStatus, double)>>(std::move(handler));
    auto sub = keep({id, nullptr, fn});
    if (status_ != PlayerItemStatus::Unknown) {
        // Known already: answer later, as a load would, unless the caller gives up first.
        dispatch::async([weak = weak_from_this(), id] {
            auto self = weak.lock();
            // The waiter is looked up by id again because the list may have changed before this
            // turn.
            if (!self || !self->has(id)) return;
            auto it = std::find_if(self->waiters_.begin(), self->waiters_.end(),
                                   [id](const Waiter& w) { return w.id == id; });
            auto call = it->onDuration;
            // Removed before the call, so the handler runs once even if it loads again.
            self->waiters_.erase(it);
            bool loaded = self->status_ == PlayerItemStatus::ReadyToPlay;
            (*call)(loaded ? LoadStatus::Loaded : LoadStatus::Failed, self->duration_);
        });
    }
    return sub;
}

void PlayerItem::becomeReady(EngineKey, double duration) {
    // Only the first readiness counts, so becomeReady() after readiness or failure does nothing.
    if (status_ != PlayerItemStatus::Unknown) return;
    duration_ = duration;
    auto self = shared_from_this(); // a handler may drop the last reference
    // Duration waiters hear Loaded before status observers hear ReadyToPlay.
    finishDurationLoads(LoadStatus::Loaded);
    setStatus(PlayerItemStatus::ReadyToPlay);
}

void PlayerItem::fail(EngineKey, std::string error) {
    // A ready item can still fail, so only a repeated fail() is ignored.
    if (status_ == PlayerItemStatus::Failed) return;
    error_ = std::move(error);
    auto self = shared_from_this();
    finishDurationLoads(LoadStatus::Failed);
    setStatus(PlayerItemStatus::Failed);
}

void PlayerItem::finishDurationLoads(LoadStatus s) {
    // A waiter that an earlier one cancels is not called.
    std::vector<Waiter> copy = waiters_;
    for (auto& w : copy) {
        if (!w.onDuration || !has(w.id)) continue;
        // Erased before its call, so reentrant code never finds it and it is answered once.
        std::erase_if(waiters_, [id = w.id](const Waiter& x) { return x.id == id; });
        (*w.onDuration)(s, duration_);
    }
}

void PlayerItem::setStatus(PlayerItemStatus s) {
    status_ = s;
    // Observers removed by an earlier handler of this same change are not called.
    std::vector<Waiter> copy = waiters_;
    for (auto& w : copy)
        if (w.onStatus && has(w.id)) (*w.onStatus)(s);
}

} // namespace platform::media
