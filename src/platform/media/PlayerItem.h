// One piece of media for a Player: an address or a local file, its readiness, its length and the
// reasons it failed. The engine that plays it fills these in on the main thread; observers of the
// status and waiters for the length are called there too.
#pragma once
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Subscription.h"

namespace platform::media {

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };
enum class LoadStatus { Loaded, Failed };

// Posted by the engine on the main thread with the item as sender: the item played to its end, or
// stopped early because its media failed (userInfo "error" holds the reason). Replacing an item is
// neither.
inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification =
    "PlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* kPlayerItemFailedToPlayToEndTimeNotification =
    "PlayerItemFailedToPlayToEndTimeNotification";

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
  public:
    // The key engines show to change an item's state; only they can make one.
    class EngineKey {
        EngineKey() = default;
        friend class MpvPlayer;
        friend class FakePlayer;
    };

    // An address ("http://...", "https://...", "file://...") or a plain local path.
    static std::shared_ptr<PlayerItem> withUrl(std::string url);
    static std::shared_ptr<PlayerItem> withFile(std::string path);

    const std::string& url() const { return url_; }
    bool isFile() const { return isFile_; }

    PlayerItemStatus status() const { return status_; }
    // Seconds; NaN while unknown and for media without an end (a playlist still growing).
    double duration() const { return duration_; }
    // Why the item failed; empty otherwise.
    const std::string& error() const { return error_; }

    // Called on the main thread with each new status while the subscription lives.
    [[nodiscard]] Subscription observeStatus(std::function<void(PlayerItemStatus)> handler);
    // Called once on the main thread when the length is known (Loaded, NaN for no end) or cannot
    // be (Failed); never when the subscription ends first. Answers on the next turn of the main
    // queue when the outcome is already known.
    [[nodiscard]] Subscription loadDuration(std::function<void(LoadStatus, double seconds)> handler);

    // --- for engines
    void becomeReady(EngineKey, double duration);
    void fail(EngineKey, std::string error);
    void setDuration(EngineKey, double duration) { duration_ = duration; }

  private:
    PlayerItem(std::string url, bool isFile) : url_(std::move(url)), isFile_(isFile) {}
    void setStatus(PlayerItemStatus s);
    void finishDurationLoads(LoadStatus s);

    struct Waiter {
        int id;
        std::shared_ptr<std::function<void(PlayerItemStatus)>> onStatus;
        std::shared_ptr<std::function<void(LoadStatus, double)>> onDuration;
    };
    Subscription keep(Waiter w);
    bool has(int id) const;

    std::string url_;
    bool isFile_;
    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    double duration_ = std::nan("");
    std::string error_;
    std::vector<Waiter> waiters_;
    int nextId_ = 1;
};

} // namespace platform::media
