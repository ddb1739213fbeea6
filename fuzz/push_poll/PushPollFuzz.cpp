// A poll answer of the push endpoint: the payloads it brings after the last sequence number seen.
// The input is the answer's body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Expect.h"
#include "platform/push/PushService.h"

using platform::push::PushService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (std::int64_t start : {std::int64_t{0}, std::int64_t{5}}) {
        std::int64_t after = start;
        const auto payloads = PushService::readPollAnswer(body, after);
        if (!payloads) {
            FUZZ_EXPECT(after == start);
            continue;
        }
        // Payloads are objects within the limits; the sequence number only moves on.
        FUZZ_EXPECT(after >= start && payloads->size() <= 64);
        for (const auto& payload : *payloads)
            FUZZ_EXPECT(payload.is_object() && payload.dump().size() <= PushService::kMaxPayloadBytes);
        // Asked again from where it stopped, the same answer brings nothing new.
        std::int64_t again = after;
        const auto repeated = PushService::readPollAnswer(body, again);
        FUZZ_EXPECT(repeated && repeated->empty() && again == after);
    }
    return 0;
}
