// The configuration and presence state that the application delegate holds for the life of the
// process: channel tabs, review mode, the operator's two base addresses, the push token text and
// the player's presence. Filled at launch; read by the API client and the screens.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

class ShownPlayer;

class AppState {
  public:
    static AppState& shared();

    bool inReview() const;
    void setInReview(bool on);
    // Channel tabs: objects with "title" and "url"; absent until the configuration names them.
    std::optional<platform::Json> appChannels() const;
    void setAppChannels(std::optional<platform::Json> channels);
    // The push token text; "" until registration succeeds.
    std::string appToken() const;
    void setAppToken(std::string token);
    // Base addresses of the frontend (address kind 0) and backend (kind 1) scripts, ending in "/".
    std::string frontend_base() const;
    void setFrontend_base(std::string base);
    std::string backend_base() const;
    void setBackend_base(std::string base);
    // Address fragments the stream-address finder refuses to open; absent until configured.
    std::optional<platform::Json> app_black_list() const;
    void setApp_black_list(std::optional<platform::Json> list);
    bool inPlayer() const;
    // Also turns the application: landscape right only while the player is shown, else portrait.
    void setInPlayer(bool on);
    // The player screen while it is shown, held weakly: the screen owns this handle and drops it
    // when it closes, and a screen that goes any other way is freed all the same.
    std::shared_ptr<ShownPlayer> player() const;
    void setPlayer(std::weak_ptr<ShownPlayer> player);

  private:
    AppState() = default;

    mutable std::mutex mutex_; // the API client reads the bases from other threads too
    bool inReview_ = false;
    std::optional<platform::Json> appChannels_;
    std::string appToken_;
    std::string frontend_base_;
    std::string backend_base_;
    std::optional<platform::Json> app_black_list_;
    bool inPlayer_ = false;
    std::weak_ptr<ShownPlayer> player_;
};
