// A request header as the local playback server's front reads it: the input arrives in pieces of
// lengths drawn from its first bytes, under a cap drawn from them too, and pipelined requests follow
// one another on one connection. After every piece the reader must say what a search of everything
// received would say (the first blank line within the cap ends the header; past the cap without one
// it is too large), and it must have looked at no more than what arrived plus three bytes a piece.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Expect.h"
#include "platform/server/HeaderReader.h"

using platform::server::HeaderReader;

namespace {

HeaderReader::State expected(std::string_view input, size_t cap, size_t& end) {
    const size_t at = input.substr(0, cap).find("\r\n\r\n");
    if (at != std::string_view::npos) {
        end = at + 4;
        return HeaderReader::State::Complete;
    }
    return input.size() >= cap ? HeaderReader::State::TooLarge : HeaderReader::State::Partial;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const size_t cap = 1 + data[0] * 16u;
    uint32_t seed = data[1] | 1u;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

    HeaderReader reader(cap);
    std::string input;
    size_t taken = 0, calls = 0, arrived = 0;
    uint64_t scannedBefore = 0;
    while (taken < rest.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(1 + (seed >> 16) % 64, rest.size() - taken);
        input.append(rest.substr(taken, piece));
        taken += piece;
        arrived += piece;
        ++calls;
        const auto state = reader.advance(input);
        size_t end = 0;
        FUZZ_EXPECT(state == expected(input, cap, end));
        FUZZ_EXPECT(reader.scanned() - scannedBefore <= arrived + 3 * calls);
        if (state == HeaderReader::State::TooLarge) break;
        if (state == HeaderReader::State::Complete) {
            FUZZ_EXPECT(reader.end() == end && end <= cap);
            // The next request on the connection starts with what followed this one.
            input.erase(0, end);
            reader.reset();
            scannedBefore = reader.scanned();
            arrived = input.size();
            calls = 0;
        }
    }
    return 0;
}
