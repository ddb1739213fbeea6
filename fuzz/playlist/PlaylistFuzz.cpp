// Reading a fetched playlist the way a download does: the variant choice of a master playlist, the
// segment entries, their addresses made absolute, the local copy written with every entry pending,
// each segment marked stored in turn and the end tag restored. The input's first line is the
// playlist's own address, the rest its text; like every fetched playlist the text is UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Expect.h"
#include "download/LocalPlaylist.h"
#include "download/M3u8Text.h"

namespace {

// Marking is one pass over the whole text per segment; a few keep the run fast and still show
// how pairs interact.
constexpr size_t kMarkedEntries = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!isUtf8(input)) return 0;
    const size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    std::string base(input.substr(0, lineEnd));
    const std::string_view text = input.substr(lineEnd + 1);

    if (auto variant = M3u8Text::masterVariant(text); variant && !variant->empty())
        base = LocalPlaylist::absoluteAddress(*variant, base);

    const auto entries = M3u8Text::segmentEntries(text);
    FUZZ_EXPECT(M3u8Text::hasSegmentEntry(text) == !entries.empty());
    size_t previousEnd = 0;
    for (const auto& e : entries) {
        // Entries are in order, apart, inside the text, and start with their own lines.
        FUZZ_EXPECT(previousEnd <= e.begin && e.begin < e.end && e.end <= text.size());
        FUZZ_EXPECT(text.compare(e.begin, e.extinfLine.size(), e.extinfLine) == 0);
        FUZZ_EXPECT(!e.address.empty() && e.address.find_first_of("\r\n") == std::string::npos);
        previousEnd = e.end;
        (void)M3u8Text::wholeSeconds(e.extinfLine);
    }

    const EpisodePlace at{"site", "video", "1"};
    std::string local = LocalPlaylist::setUpRewrite(text, base);
    for (size_t i = 0; i < std::min(entries.size(), kMarkedEntries); ++i) {
        const std::string url = LocalPlaylist::absoluteAddress(entries[i].address, base);
        local = LocalPlaylist::markStored(local, LocalPlaylist::segmentKey(url), at);
    }
    (void)LocalPlaylist::restoreEndTag(local);
    return 0;
}
