/*
 * Runs the push endpoint's client loop: register for a token, then poll over and over. Each poll
 * answer advances after_ and hands its payloads to arrive(). Every end of a request leads to
 * exactly one next step: a new poll, a new registration, or the retry timer. The retry delay
 * doubles from 1 up to 30 seconds and goes back to 1 on success. Every delivery to the program
 * goes through deliver(), which queues it until setReady(true). request_ holds the single request
 * under way, and stop() cancels it and resets all state.
 */
#include "platform/push/PushService.h"

#include <algorithm>

#include "platform/foundation/Device.h"
#include "platform/foundation/JsonNesting.h"
#include "platform/net/HttpRequest.h"
#include "platform/push/DesktopNotifier.h"
#include "platform/ui/Application.h"

using json = platform::Json;

namespace platform::push {

namespace {

// Retry delays run 1, 2, 4, 8, 16, 30, 30… seconds.
constexpr double kLongestRetry = 30;
// Beyond this many queued deliveries, the oldest is dropped.
constexpr std::size_t kMostWaiting = 64;
constexpr std::size_t kMostShown = 32;
constexpr std::size_t kMostPerAnswer = 64;
constexpr std::size_t kMostTitleChars = 64;
constexpr std::size_t kMostBodyChars = 256;
constexpr long kMostBadge = 99999;

// The answer's JSON, when the body is whole, not too deep and an object.
std::optional<json> readAnswerBody(const std::string& body, int depth) {
    // Nesting is checked before parsing, so a body that is too deep is never parsed.
    if (body.empty() || !jsonNestsWithin(body, depth)) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is checked next.
    json answer = json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    return answer;
}

std::optional<json> readAnswer(const net::HttpRequest& request, int depth) {
    // Any status other than 200 counts as no answer, and callers then retry.
    if (request.responseStatusCode() != 200) return std::nullopt;
    return readAnswerBody(request.responseData(), depth);
}

// What the notification says: the alert text, or its title and body.
std::pair<std::string, std::string> alertTexts(const json& payload) {
    // This title stays when the alert gives none. A plain string alert sets only the body.
    std::string title = "新消息", body;
    auto aps = payload.find("aps");
    if (aps == payload.end() || !aps->is_object()) return {title, body};
    auto alert = aps->find("alert");
    if (alert == aps->end()) return {title, body};
    if (alert->is_string()) body = alert->get<std::string>();
    if (alert->is_object()) {
        if (auto t = alert->find("title"); t != alert->end() && t->is_string()) title = t->get<std::string>();
        if (auto b = alert->find("body"); b != alert->end() && b->is_string()) body = b->get<std::string>();
    }
    // Both texts are cut, the title to 64 characters and the body to 256.
    return {DesktopNotifier::fitText(title, kMostTitleChars), DesktopNotifier::fitText(body, kMostBodyChars)};
}

} // namespace

PushService& PushService::shared() {
    // The instance is allocated and never deleted, so it is never destroyed at exit.
    static auto* instance = new PushService;
    return *instance;
}

PushService::PushService() = default;
PushService::~PushService() = default;

std::optional<std::string> PushService::tokenFromHex(const std::string& hex) {
    // The length must be even and between 2 and 128. For example, "0aFF" yields two bytes: 0*16+10
    // = 10 and 15*16+15 = 255.
    if (hex.size() < 2 || hex.size() > 128 || hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

std::optional<json> PushService::readPayload(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto payload = entry.find("payload");
    if (payload == entry.end() || !payload->is_object()) return std::nullopt;
    // The size limit applies to the re-encoded payload, not to its text in the answer.
    const std::string text = payload->dump();
    if (text.size() > kMaxPayloadBytes || !jsonNestsWithin(text, kMaxPayloadDepth)) return std::nullopt;
    return *payload;
}

void PushService::configure(std::string endpointBase, PushDelivery delivery) {
    stop();
    endpoint_ = std::move(endpointBase);
    if (!endpoint_.empty() && endpoint_.back() != '/') endpoint_ += '/';
    delivery_ = std::move(delivery);
}

void PushService::registerForRemoteNotifications() {
    // registering_ stays set until stop(), so repeated calls never start a second registration
    // loop.
    if (endpoint_.empty() || !delivery_.token || registering_) return;
    registering_ = true;
    startRegistration();
}

void PushService::startRegistration() {
    auto request = net::HttpRequest::create(endpoint_ + "push/register");
    const auto& device = Device::current();
    request->setPostValue("bid", device.bundleIdentifier());
    request->setPostValue("device", device.identifierForVendor());
    request->setMaxBodyBytes(4096);
    request->onFinished = [this](net::HttpRequest& r) { registrationEnded(r); };
    request->onFailed = [this](net::HttpRequest&) { retryLater([this] { startRegistration(); }); };
    request_ = request;
    request->startAsynchronous();
}

void PushService::registrationEnded(net::HttpRequest& request) {
    // Depth 2 is enough for an object holding a string token.
    auto answer = readAnswer(request, 2);
    std::optional<std::string> bytes;
    if (answer)
        if (auto t = answer->find("token"); t != answer->end() && t->is_string()) {
            bytes = tokenFromHex(t->get<std::string>());
            // The hex text is kept for poll addresses; the decoded bytes are what the program
            // receives.
            if (bytes) tokenHex_ = t->get<std::string>();
        }
    // A missing or malformed token leads to another registration attempt after the current delay.
    if (!bytes) return retryLater([this] { startRegistration(); });
    retryDelay_ = 1;
    // A new token polls from sequence 0.
    after_ = 0;
    token_ = bytes;
    deliverToken(*bytes);
    poll();
}

void PushService::poll() {
    // tokenFromHex has accepted only hex digits, so the token can go into the query unescaped.
    auto request = net::HttpRequest::create(endpoint_ + "push/poll?token=" + tokenHex_ +
                                            "&after=" + std::to_string(after_));
    request->setWaitsByDesign(true);
    // 40 seconds is longer than the endpoint's hold of about twenty seconds, so an ordinary empty
    // answer arrives first.
    request->setTimeOutSeconds(kPollSilenceSeconds);
    request->setMaxBodyBytes(kMaxAnswerBytes);
    request->onFinished = [this](net::HttpRequest& r) { pollEnded(r); };
    request->onFailed = [this](net::HttpRequest&) { retryLater([this] { poll(); }); };
    request_ = request;
    request->startAsynchronous();
}

void PushService::pollEnded(net::HttpRequest& request) {
    // A 404 is handled before the body is read; the next registration yields a new token.
    if (request.responseStatusCode() == 404) {
        // The endpoint no longer knows the token (it started afresh): ask for a new one.
        token_.reset();
        return retryLater([this] { startRegistration(); });
    }
    // readPollAnswer moves after_ in place as it takes entries.
    auto payloads = request.responseStatusCode() == 200 ? readPollAnswer(request.responseData(), after_)
                                                         : std::nullopt;
    if (!payloads) return retryLater([this] { poll(); });
    // Success resets the backoff; the next poll starts at once.
    retryDelay_ = 1;
    for (const auto& payload : *payloads)
        arrive(payload);
    poll();
}

std::optional<std::vector<json>> PushService::readPollAnswer(const std::string& body, std::int64_t& after) {
    // Three extra levels leave room for the answer object, the payloads array and the entry object
    // around a payload nested up to 16 deep.
    auto answer = readAnswerBody(body, kMaxPayloadDepth + 3);
    auto list = answer ? answer->find("payloads") : json::iterator{};
    if (!answer || list == answer->end() || !list->is_array()) return std::nullopt;
    std::vector<json> payloads;
    std::size_t taken = 0;
    for (const auto& entry : *list) {
        // Every entry counts, skipped ones included, so at most 64 are examined.
        if (++taken > kMostPerAnswer) break;
        auto seq = entry.is_object() ? entry.find("seq") : entry.end();
        // Entries at or below `after` are skipped. With after 5 and seqs 4, 6, 7, the 4 is skipped
        // and after ends at 7. `after` also moves past entries whose payload readPayload then
        // rejects, so they are not asked for again.
        if (seq == entry.end() || !seq->is_number_integer() || seq->get<std::int64_t>() <= after) continue;
        after = seq->get<std::int64_t>();
        if (auto payload = readPayload(entry)) payloads.push_back(std::move(*payload));
    }
    return payloads;
}

void PushService::retryLater(std::function<void()> again) {
    // The ended request is dropped before the timer is set.
    request_.reset();
    const double delay = retryDelay_;
    // The current delay is used, and the doubled one is stored for the next failure.
    retryDelay_ = std::min(retryDelay_ * 2, kLongestRetry);
    retry_.start(delay, std::move(again));
}

void PushService::setReady(bool ready) {
    ready_ = ready;
    if (!ready_) return;
    // Runs a local list, so a callback that changes waiting_ (stop(), for one) does not disturb
    // the loop.
    auto waiting = std::move(waiting_);
    // A moved-from vector is only valid, so it is emptied explicitly.
    waiting_.clear();
    for (auto& fn : waiting)
        fn();
}

void PushService::deliver(std::function<void()> fn) {
    if (ready_) return fn();
    if (waiting_.size() >= kMostWaiting) waiting_.erase(waiting_.begin());
    waiting_.push_back(std::move(fn));
}

void PushService::stop() {
    // The request under way is cancelled before the state its handlers use is reset.
    if (request_) request_->clearDelegatesAndCancel();
    request_.reset();
    retry_.cancel();
    endpoint_.clear();
    delivery_ = {};
    registering_ = false;
    ready_ = false;
    token_.reset();
    tokenHex_.clear();
    after_ = 0;
    retryDelay_ = 1;
    waiting_.clear();
    shown_.clear();
    // Destroying the notifier disconnects callbacks that capture this.
    notifier_.reset();
}

void PushService::deliverToken(const std::string& tokenBytes) {
    // delivery_ is read when the delivery runs, not when it is queued, so a delivery that stop()
    // cleared finds nothing to call.
    deliver([this, tokenBytes] {
        if (delivery_.token) delivery_.token(tokenBytes);
    });
}

void PushService::arrive(const json& payload) {
    if (!payload.is_object()) return;
    deliver([this, payload] {
        // The application state is checked when the queued delivery runs, not when the payload
        // came in.
        if (ui::Application::sharedApplication().applicationState() == ui::ApplicationState::Active) {
            if (delivery_.received) delivery_.received(payload);
        } else {
            showNotification(payload);
        }
    });
}

void PushService::showNotification(const json& payload) {
    auto aps = payload.find("aps");
    // The badge is capped at 99999: unsigned values only from above, signed values clamped to
    // 0..99999 (so -3 gives 0 and 150000 gives 99999).
    if (aps != payload.end() && aps->is_object())
        if (auto badge = aps->find("badge"); badge != aps->end() && badge->is_number_integer())
            ui::Application::sharedApplication().setApplicationIconBadgeNumber(
                badge->is_number_unsigned()
                    ? static_cast<long>(std::min<std::uint64_t>(badge->get<std::uint64_t>(), kMostBadge))
                    : static_cast<long>(std::clamp<std::int64_t>(badge->get<std::int64_t>(), 0, kMostBadge)));
    // Only the 32 newest shown payloads are kept; the oldest goes first.
    if (shown_.size() >= kMostShown) shown_.erase(shown_.begin());
    shown_.push_back(payload);
    if (!notifier_) notifier_ = std::make_unique<DesktopNotifier>();
    auto [title, body] = alertTexts(payload);
    notifier_->show(title, body, [this, payload] { open(payload); });
}

void PushService::open(json payload) { // a copy: it may be one of shown_
    if (!payload.is_object()) return;
    // Only the first equal payload is removed; duplicates stay.
    for (auto it = shown_.begin(); it != shown_.end(); ++it)
        if (*it == payload) {
            shown_.erase(it);
            break;
        }
    deliver([this, payload] {
        if (delivery_.opened) delivery_.opened(payload);
    });
}

} // namespace platform::push
