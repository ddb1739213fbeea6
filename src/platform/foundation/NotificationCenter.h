// Process-wide notifications by name: observers register for a name (and optionally one sender) and
// are called synchronously on the thread that posts.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Subscription.h"

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;
    platform::Json userInfo; // an object, empty when the poster gave none
};

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `sender` nullptr: every sender. The observer stays registered as long as the subscription.
    [[nodiscard]] Subscription observe(const std::string& name, const void* sender, Handler handler);
    // The same with a token for removeObserver(), for callers that keep tokens.
    int addObserver(const std::string& name, const void* sender, Handler handler);
    void removeObserver(int token);
    // Observers added while a post is delivered wait for the next post; observers removed while it is
    // delivered are not called any more.
    void post(const std::string& name, const void* sender = nullptr, platform::Json userInfo = {});

  private:
    struct Observer {
        int token;
        std::string name;
        const void* sender;
        std::shared_ptr<Handler> handler;
    };
    bool isRegistered(int token);

    std::mutex mutex_;
    std::vector<Observer> observers_;
    int nextToken_ = 1;
};

} // namespace platform
