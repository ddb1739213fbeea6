// The process-wide download rate: bytes counted in one-second buckets over a short window.
#include "platform/net/HttpRequestImpl.h"

#include "platform/foundation/Clock.h"

#include <array>
#include <cmath>
#include <mutex>

namespace platform::net {

namespace {

constexpr int windowSeconds = 5;

struct Meter {
    std::mutex mutex;
    std::array<std::int64_t, windowSeconds + 1> bytes{};
    std::array<std::int64_t, windowSeconds + 1> second{};
};

Meter& meter() {
    static Meter* m = new Meter;
    return *m;
}

// The platform clock, so that a test can set the time the window is read at.
std::int64_t currentSecond() {
    return static_cast<std::int64_t>(std::floor(platform::Clock::now()));
}

} // namespace

void recordBytesReceived(std::int64_t n) {
    auto& m = meter();
    const std::int64_t now = currentSecond();
    const size_t slot = static_cast<size_t>(now % (windowSeconds + 1));
    std::lock_guard lock(m.mutex);
    if (m.second[slot] != now) {
        m.second[slot] = now;
        m.bytes[slot] = 0;
    }
    m.bytes[slot] += n;
}

std::int64_t HttpRequest::averageBandwidthUsedPerSecond() {
    auto& m = meter();
    const std::int64_t now = currentSecond();
    std::int64_t sum = 0;
    std::lock_guard lock(m.mutex);
    // The running second counts too, so a transfer that has just started shows at once.
    for (size_t i = 0; i < m.bytes.size(); ++i)
        if (now - m.second[i] >= 0 && now - m.second[i] < windowSeconds) sum += m.bytes[i];
    return sum / windowSeconds;
}

} // namespace platform::net
