// The push service the program registers with. There is no phone push service here: the
// operator's push endpoint hands the program its token and then, over a long poll, the payloads
// queued for that token. A payload that arrives while the application is active goes straight to
// the program; one that arrives while it is not shows as a desktop notification (and sets the icon
// badge it names), and only opening that notification hands it to the program, as opened.
//
//   POST <endpoint>push/register   bid, device        -> {"token":"<hex>"}
//   GET  <endpoint>push/poll?token=<hex>&after=<seq>  -> {"payloads":[{"seq":N,"payload":{...}}]}
//        (held by the endpoint until something is queued, or for about twenty seconds)
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/Timer.h"

namespace platform::net {
class HttpRequest;
}

namespace platform::push {

class DesktopNotifier;

// What the program hears from the service, on the main thread.
struct PushDelivery {
    std::function<void(const std::string& tokenBytes)> token;
    // A payload that arrived while the application was active.
    std::function<void(const platform::Json& payload)> received;
    // A payload whose notification the person opened (or that the automation channel opened).
    std::function<void(const platform::Json& payload)> opened;
};

class PushService {
  public:
    static PushService& shared();

    // Largest payload taken (encoded as JSON), and the most the endpoint may send in one answer.
    static constexpr std::size_t kMaxPayloadBytes = 4096;
    static constexpr std::int64_t kMaxAnswerBytes = 80 * 1024;
    static constexpr int kMaxPayloadDepth = 16;
    // How long a poll may stay silent before it is given up and asked again.
    static constexpr double kPollSilenceSeconds = 40;

    // The endpoint's base address ("http://host:port/") and who hears what it delivers. Without
    // both, registration does nothing, as a failed registration does.
    void configure(std::string endpointBase, PushDelivery delivery);
    // Asks for a token, once until stop(); then keeps polling for payloads.
    void registerForRemoteNotifications();
    // Deliveries wait (in order) until the program is ready for them, that is until its launch
    // has finished; only the last token and the payloads are kept meanwhile.
    void setReady(bool ready);
    // Cancels what is under way and forgets the endpoint, the token and what waits: nothing more
    // is delivered.
    void stop();

    // A payload arriving, from the endpoint or the automation channel: to the program when the
    // application is active, else as a desktop notification. Payloads that are not objects are
    // dropped.
    void arrive(const platform::Json& payload);
    // What opening a notification does.
    void open(platform::Json payload);
    // A token arriving (the automation channel uses this too).
    void deliverToken(const std::string& tokenBytes);

    // The token bytes the endpoint gave, when it has.
    const std::optional<std::string>& tokenBytes() const { return token_; }
    // Payloads shown as desktop notifications and not opened yet, oldest first.
    const std::vector<platform::Json>& shownNotifications() const { return shown_; }

    // The payload of an answer's entry, when it is a JSON object within the size and depth limits.
    static std::optional<platform::Json> readPayload(const platform::Json& entry);
    // The payloads a poll answer's body brings after sequence number `after`, oldest first (at most
    // the first 64 entries are looked at), with `after` moved to the last one taken; nothing when
    // the body is no poll answer.
    static std::optional<std::vector<platform::Json>> readPollAnswer(const std::string& body, std::int64_t& after);
    // Bytes of a token given as hexadecimal text (2 to 128 digits), or nothing.
    static std::optional<std::string> tokenFromHex(const std::string& hex);

  private:
    PushService();
    ~PushService();
    void startRegistration();
    void registrationEnded(net::HttpRequest& request);
    void poll();
    void pollEnded(net::HttpRequest& request);
    void retryLater(std::function<void()> again);
    void deliver(std::function<void()> fn);
    void showNotification(const platform::Json& payload);

    std::string endpoint_;
    PushDelivery delivery_;
    bool registering_ = false;
    bool ready_ = false;
    std::optional<std::string> token_;
    std::string tokenHex_;
    std::int64_t after_ = 0;
    std::shared_ptr<net::HttpRequest> request_;
    OneShotTimer retry_;
    double retryDelay_ = 1;
    std::vector<std::function<void()>> waiting_;
    std::vector<platform::Json> shown_;
    std::unique_ptr<DesktopNotifier> notifier_;
};

} // namespace platform::push
