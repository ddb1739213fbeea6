// Whom the local server's front closes when its connection cap is full and a newcomer arrives.
#include "platform/server/RequestFront.h"

#include <gtest/gtest.h>

using platform::server::RequestFront;
using namespace std::chrono_literals;

TEST(RequestFront, ClosesForANewcomerOnlyThoseThatCannotBeThePlayer) {
    using Standing = RequestFront::Standing;
    const auto now = RequestFront::Clock::now();
    constexpr uint64_t kRate = 16 * 1024;
    // Waiting for a header since `ago`; an answer begun `ago`, with `sent` bytes taken, quiet since `quiet`.
    auto header = [&](auto ago, bool read = true) { return Standing{read, false, now - ago, now - ago, 0}; };
    auto answer = [&](auto ago, uint64_t sent, auto quiet) {
        return Standing{true, true, now - ago, now - quiet, sent};
    };
    const struct {
        const char* what;
        std::vector<Standing> held;
        std::optional<size_t> chosen;
    } cases[] = {
        {"nothing held", {}, std::nullopt},
        {"the longest wait for a header first", {header(1s), header(3s), header(2s)}, 1},
        // Accepted after the others were read, and not yet read itself: its request may be here.
        {"never one not yet read", {header(0s, false), header(5s, false)}, std::nullopt},
        {"a trickle is no newer than its acceptance", {header(0s, false), header(1s)}, 1},
        // 2.8 MB taken in the first second, then a pause of two: far above the minimum rate.
        {"never a paused reader that kept the rate", {answer(3s, 2'800'000, 2s)}, std::nullopt},
        {"a header before any answer", {answer(100s, 1000, 90s), header(0ms)}, 1},
        {"an answer behind the rate, the quietest first",
         {answer(100s, 1000, 10s), answer(100s, 100 * kRate, 50s), answer(50s, 2000, 20s)},
         2},
        {"an answer that keeps the rate stays beside one behind",
         {answer(10s, 10 * kRate, 5s), answer(10s, 1, 1s)},
         1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestFront::whomToClose(c.held, now, kRate), c.chosen) << c.what;
}
