// The operator's push endpoint, on the backend port: each device gets a token (the same one again
// for the same bundle and device), a long poll per token is held until a payload is queued for it,
// and payloads come from the control endpoint. It also keeps the device registrations of
// "add_device_pelodrin.php", with the token text deciphered.
//
//   POST /push/register  bid, device            -> {"token":"<64 hexadecimal digits>"}
//   GET  /push/poll?token=<hex>&after=<seq>     -> {"payloads":[{"seq":N,"payload":{...}}, ...]}
//        held until a payload newer than `after` is queued, or kHoldSeconds; 404 for an unknown token
//   GET  /__control?push=<payload JSON>[&token=<hex>]   queues it for that token, or for every token
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

class Push {
  public:
    static constexpr double kHoldSeconds = 20;
    static constexpr std::size_t kMaxPayloadBytes = 4096;
    static constexpr std::size_t kMaxQueued = 64;

    struct Answer {
        int status = 200;
        std::string body; // JSON
    };
    struct Device {
        std::string token; // the deciphered token text
        std::string version, bundle;
    };

    static bool handles(const std::string& path) { return path == "/push/register" || path == "/push/poll"; }

    Answer registerDevice(const std::string& bundle, const std::string& device);
    // Blocks the calling server thread for up to `holdSeconds`.
    Answer poll(const std::string& token, const std::string& after, double holdSeconds = kHoldSeconds);
    // Queues a payload (a JSON object as text) for `token`, or for every token when it is empty:
    // how many tokens it went to, or the reason it was refused.
    std::optional<std::string> queue(const std::string& payload, const std::string& token, int& queuedFor);

    // The registrations "add_device_pelodrin.php" recorded, oldest first.
    void addDevice(Device device);
    std::vector<Device> devices() const;
    std::vector<std::string> tokens() const;

    // Wakes every held poll and answers later ones at once, until start().
    void stop();
    void start();

  private:
    struct Queue {
        std::int64_t nextSeq = 1;
        std::deque<std::pair<std::int64_t, nlohmann::json>> waiting;
    };
    nlohmann::json take(Queue& q, std::int64_t after) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, std::string> tokenOfDevice_; // bundle + "\n" + device -> token
    std::map<std::string, Queue> queues_;              // token -> its payloads
    std::vector<Device> devices_;
};

} // namespace demo
