// Lets the launch tests read what the application delegate did without widening its interface.
#pragma once
#include "frame/AppDelegate.h"

// Keeps a reference to a delegate and reads its private fields, which the delegate must open to
// this class. The peer must not outlive that delegate.
class AppDelegateTestPeer {
  public:
    explicit AppDelegateTestPeer(const AppDelegate& d) : d_(d) {}
    std::optional<long> launchedSplash() const { return d_.launchedSplash_; }
    bool windowMadeKeyForSplash() const { return d_.windowMadeKeyForSplash_; }
    unsigned requestedNotificationTypes() const { return d_.requestedNotificationTypes_; }
    const std::vector<std::pair<platform::Json, bool>>& handledNotifications() const { return d_.handled_; }
    bool configurationFailed() const { return d_.configurationFailed_; }

  private:
    const AppDelegate& d_;
};

// Returns the peer by value for use within one expression, as in peer(*d).launchedSplash(), while
// d still exists.
inline AppDelegateTestPeer peer(const AppDelegate& d) {
    return AppDelegateTestPeer(d);
}
