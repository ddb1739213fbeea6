// A local playlist read back from the episode folder when a download resumes: the segments that
// are done but still pending in it are marked stored in one pass (the repair), the next segment
// is marked, the end tag restored, and the player's reading of the result. The text on disk may be
// anything a cut-short write or another program left. The input's first byte picks which of the
// keys found in the text count as done; the rest is the file's text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Expect.h"
#include "download/LocalPlaylist.h"
#include "download/M3u8Text.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/playlist-repair-fuzz-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

bool isKeyChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Every key text ("#" then 32 lowercase hexadecimal digits, hidden or not) the text names, once.
std::vector<std::string> keysNamed(std::string_view text) {
    std::vector<std::string> keys;
    for (size_t pos = text.find('#'); pos != std::string_view::npos; pos = text.find('#', pos + 1)) {
        size_t at = pos + 1;
        if (text.substr(at).starts_with(LocalPlaylist::kPendingMark.substr(1)))
            at += LocalPlaylist::kPendingMark.size() - 1;
        if (text.size() - at < 32) continue;
        const std::string_view key = text.substr(at, 32);
        bool all = true;
        for (char c : key)
            all = all && isKeyChar(c);
        if (all && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
        if (keys.size() >= 64) break;
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const EpisodePlace at{"site", "video", "3"};

    const auto named = keysNamed(text);
    std::vector<std::string> done;
    for (size_t i = 0; i < named.size(); ++i)
        if (pick & (1u << (i % 7))) done.push_back(named[i]);
    // A segment whose row is done but whose pair the text lost.
    done.push_back(LocalPlaylist::segmentKey("http://example.com/lost.ts"));
    const std::string next = named.empty() || (pick & 0x80) == 0 ? LocalPlaylist::segmentKey("http://example.com/next.ts")
                                                                  : named.back();

    // The file as the store works on it, against the same steps on text.
    const std::string path = folder.path + "/" + std::string(LocalPlaylist::kFileName);
    FUZZ_EXPECT(LocalPlaylist::writeFileAtomically(path, text));
    LocalPlaylist::File file(path);
    FUZZ_EXPECT(file.markStored(done, at));
    std::string expected = LocalPlaylist::markStored(text, done, at);
    FUZZ_EXPECT(file.text() == expected);
    FUZZ_EXPECT(file.markStored(next, at));
    expected = LocalPlaylist::markStored(expected, next, at);
    FUZZ_EXPECT(file.text() == expected);
    FUZZ_EXPECT(file.restoreEndTag());
    expected = LocalPlaylist::restoreEndTag(expected);
    FUZZ_EXPECT(file.text() == expected);
    FUZZ_EXPECT(LocalPlaylist::readFile(path) == expected);

    // The player reads the repaired playlist like any other.
    size_t previousEnd = 0;
    for (const auto& e : M3u8Text::segmentEntries(expected)) {
        FUZZ_EXPECT(previousEnd <= e.begin && e.begin < e.end && e.end <= expected.size());
        previousEnd = e.end;
    }
    return 0;
}
