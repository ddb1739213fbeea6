/*
 * Keeps the push state under one mutex. registerDevice maps a bundle and device to a random token
 * and creates the token's queue. queue appends numbered payloads to one queue or to every queue,
 * then wakes waiters on changed_. poll waits on changed_ until its queue holds something newer
 * than the caller's sequence number, the hold time passes, or stop() is called. Each queue numbers
 * its payloads from 1 and drops the oldest beyond kMaxQueued.
 */
#include "demo-operator/Push.h"

#include "platform/foundation/JsonNesting.h"

#include <chrono>
#include <random>

using nlohmann::json;

namespace demo {

namespace {

constexpr std::size_t kMaxDevices = 1000;
constexpr int kMaxPayloadDepth = 16;

json readPayload(const std::string& text) {
    // Refuses text over 4096 bytes or nested deeper than 16 levels before parsing. Parsing without
    // exceptions yields a discarded value on bad input, which is not an object, so bad JSON,
    // arrays and plain values all come back as null.
    if (text.size() > Push::kMaxPayloadBytes || !platform::jsonNestsWithin(text, kMaxPayloadDepth)) return json();
    json payload = json::parse(text, nullptr, false);
    return payload.is_object() ? payload : json();
}

std::optional<std::int64_t> readSeq(const std::string& text) {
    // Empty text means 0, which asks for everything kept. More than 18 digits is refused, so n *
    // 10 cannot overflow 64 bits. Example: "42" gives 42, and "4a" gives nothing.
    if (text.empty() || text.size() > 18) return text.empty() ? std::optional<std::int64_t>(0) : std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

Push::Answer Push::registerDevice(const std::string& bundle, const std::string& device) {
    std::lock_guard lock(mutex_);
    const std::string key = bundle + "\n" + device;
    auto it = tokenOfDevice_.find(key);
    if (it == tokenOfDevice_.end()) {
        // The cap is checked only for new pairs, so a pair already registered still gets its token
        // back.
        if (tokenOfDevice_.size() >= kMaxDevices) return {429, R"({"error":"too many devices"})"};
        static const char* digits = "0123456789abcdef";
        std::random_device random;
        std::string token;
        for (int i = 0; i < 64; ++i)
            token += digits[random() % 16];
        it = tokenOfDevice_.emplace(key, token).first;
        queues_[token];
    }
    return {200, json{{"token", it->second}}.dump()};
}

json Push::take(Queue& q, std::int64_t after) const {
    // Payloads at or below `after` are dropped for good, so a later poll with a lower number
    // cannot get them again. The rest are returned in sequence order and stay queued.
    while (!q.waiting.empty() && q.waiting.front().first <= after)
        q.waiting.pop_front();
    json list = json::array();
    for (const auto& [seq, payload] : q.waiting)
        list.push_back({{"seq", seq}, {"payload", payload}});
    return json{{"payloads", list}};
}

Push::Answer Push::poll(const std::string& token, const std::string& afterText, double holdSeconds) {
    auto after = readSeq(afterText);
    if (!after) return {400, R"({"error":"after is not a number"})"};
    std::unique_lock lock(mutex_);
    auto it = queues_.find(token);
    if (it == queues_.end()) return {404, R"({"error":"unknown token"})"};
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(holdSeconds);
    // The predicate is checked before any wait, so a poll returns at once when newer payloads are
    // already queued or the endpoint is stopped. On timeout it still answers 200, with whatever is
    // newer, possibly nothing.
    changed_.wait_until(lock, until, [&] {
        if (stopping_) return true;
        for (const auto& entry : queues_[token].waiting)
            if (entry.first > *after) return true;
        return false;
    });
    return {200, take(queues_[token], *after).dump()};
}

std::optional<std::string> Push::queue(const std::string& text, const std::string& token, int& queuedFor) {
    queuedFor = 0;
    json payload = readPayload(text);
    if (payload.is_null()) return "push takes a JSON object of at most 4096 bytes";
    {
        std::lock_guard lock(mutex_);
        if (!token.empty() && !queues_.count(token)) return "unknown token";
        for (auto& [t, q] : queues_) {
            if (!token.empty() && t != token) continue;
            // A full queue loses its oldest payload. A slow poller misses it, but the sequence
            // numbers keep rising.
            if (q.waiting.size() >= kMaxQueued) q.waiting.pop_front();
            q.waiting.emplace_back(q.nextSeq++, payload);
            ++queuedFor;
        }
    }
    changed_.notify_all();
    return std::nullopt;
}

void Push::addDevice(Device device) {
    std::lock_guard lock(mutex_);
    // At 1000 registrations the oldest one is dropped to make room.
    if (devices_.size() >= kMaxDevices) devices_.erase(devices_.begin());
    devices_.push_back(std::move(device));
}

std::vector<Push::Device> Push::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

std::vector<std::string> Push::tokens() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [t, q] : queues_)
        out.push_back(t);
    return out;
}

void Push::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void Push::start() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

} // namespace demo
