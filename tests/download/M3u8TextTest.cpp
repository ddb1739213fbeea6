// The hand-written playlist scans against a regular-expression engine on many small texts, and on
// hostile texts of 16 MiB that a backtracking matcher would need hours for.
#include "download/LocalPlaylist.h"
#include "download/M3u8Parser.h"
#include "download/M3u8Text.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// One match as both sides report it: the first and second captures and the byte range of the whole
// match; the defaulted equality lets a whole vector of scan results be compared with the regex
// results at once.
struct Match {
    std::string g1, g2;
    size_t begin, end;
    bool operator==(const Match&) const = default;
};

// Every match of `pattern` in UTF-8 `text`, by ICU's matcher.
std::vector<Match> regexMatches(const char* pattern, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> re(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    // Opening the text as UTF-8 gives start64 and end64 as byte offsets into `text`, so groups are
    // cut with substr and ranges line up with the scans' begin and end.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::RegexMatcher> m(re->matcher(status));
    m->reset(ut);
    std::vector<Match> out;
    auto group = [&](int g) {
        auto s = static_cast<size_t>(m->start64(g, status));
        return text.substr(s, static_cast<size_t>(m->end64(g, status)) - s);
    };
    // Matching stops at the first failed search or at an error status, whichever comes first.
    while (m->find(status) && U_SUCCESS(status))
        out.push_back({group(1), group(2), static_cast<size_t>(m->start64(status)),
                       static_cast<size_t>(m->end64(status))});
    utext_close(ut);
    return out;
}

// The first group may hold a carriage return, so "#EXTINF:4.0,\r\na.ts" gives the groups
// "#EXTINF:4.0,\r" and "a.ts"; the second line must be non-empty.
constexpr const char* kEntryPattern = "(#EXTINF:[^\\n]+)\\n([^\\n\\r]+)";
// Only a CRLF ending after the bandwidth digits matches; a variant line ending in a bare LF is
// never chosen.
constexpr const char* kVariantPattern =
    "#EXT-X-STREAM-INF:PROGRAM-ID=[0-9]+,BANDWIDTH=([0-9]+)\\r\\n([^\\n\\r]+)";

// The variant choice, written over the regular expression's matches.
std::optional<std::string> regexVariant(const std::string& text) {
    auto matches = regexMatches(kVariantPattern, text);
    if (matches.empty()) return std::nullopt;
    // Top starts at 0 and only a strictly greater bandwidth replaces the choice, so the first of
    // equal variants wins, and texts whose bandwidths are all 0 return "" rather than nothing.
    std::int64_t top = 0;
    std::string best;
    for (const auto& m : matches) {
        std::int64_t bw = 0;
        for (char c : m.g1)
            bw = std::min<std::int64_t>(bw * 10 + (c - '0'), INT32_MAX);
        if (bw > top) top = bw, best = m.g2;
    }
    return best;
}

// Texts built from the pieces the patterns care about, so that near-misses are frequent.
std::string randomText(std::mt19937& gen) {
    // Pieces include near-miss prefixes, lone CR and LF, a multi-byte character and an invalid
    // 0xFF byte; a length of zero gives the empty text.
    static const char* pieces[] = {"#EXTINF:", "#EXT-X-STREAM-INF:PROGRAM-ID=", ",BANDWIDTH=",
                                   "#EXTINF", "4.0,", "1", "0", "7", "\r", "\n", "\r\n", "a.ts",
                                   "#", ":", ",", " ", "\xE5\x8F\x98", "\xFF"};
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), length(0, 24);
    std::string s;
    for (size_t n = length(gen); n > 0; --n)
        s += pieces[pick(gen)];
    return s;
}

TEST(M3u8TextScans, AgreeWithTheRegularExpressions) {
    // The fixed seed yields the same 20000 texts on every run, so a failing text can be
    // reproduced.
    std::mt19937 gen(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = randomText(gen);
        std::vector<Match> entries;
        for (const auto& e : M3u8Text::segmentEntries(text))
            entries.push_back({std::string(e.extinfLine), std::string(e.address), e.begin, e.end});
        const auto expected = regexMatches(kEntryPattern, text);
        ASSERT_EQ(entries, expected) << testing::PrintToString(text);
        ASSERT_EQ(M3u8Text::hasSegmentEntry(text), !expected.empty()) << testing::PrintToString(text);
        ASSERT_EQ(M3u8Text::masterVariant(text), regexVariant(text)) << testing::PrintToString(text);
    }
}

TEST(M3u8TextScans, HostileTextsOf16MiB) {
    constexpr size_t kSize = 16 << 20;
    auto repeat = [](const std::string& unit, const std::string& tail = "") {
        std::string s;
        s.reserve(kSize + tail.size());
        // Only whole units fit, then the tail is appended, so the text may end a few bytes short
        // of kSize.
        while (s.size() + unit.size() <= kSize)
            s += unit;
        return s + tail;
    };
    // Every line is the address of the one before it, the last one has no address.
    const size_t lfPairs = kSize / std::string("#EXTINF:1,\n").size() / 2;
    // With CRLF the unit is 12 bytes: 1398101 lines, 699050 entries.
    const size_t crlfPairs = kSize / std::string("#EXTINF:1,\r\n").size() / 2;
    struct Case {
        std::string text;
        size_t entries;
        std::optional<std::string> variant;
    } cases[] = {
        {repeat("#EXTINF:"), 0, std::nullopt},
        {repeat("#EXTINF:", "\n"), 0, std::nullopt},
        {repeat("#EXTINF:", "\na.ts"), 1, std::nullopt},
        {repeat("#EXTINF:1,\n"), lfPairs, std::nullopt},
        {repeat("#EXTINF:1,\r\n"), crlfPairs, std::nullopt},
        {repeat("#EXT-X-STREAM-INF:PROGRAM-ID="), 0, std::nullopt},
        {repeat("#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=9"), 0, std::nullopt},
        // Every line is the address of the one before it.
        {repeat("#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=9\r\n"), 0, "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=9"},
        {repeat("#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=0\r\n"), 0, ""},
        {"#EXT-X-STREAM-INF:PROGRAM-ID=" + repeat("1", ",BANDWIDTH=5\r\nv.m3u8"), 0, "v.m3u8"},
    };
    for (const auto& c : cases) {
        const auto head = testing::PrintToString(c.text.substr(0, 48));
        EXPECT_EQ(M3u8Text::segmentEntries(c.text).size(), c.entries) << head;
        // A text passes validation exactly when it holds at least one segment entry.
        EXPECT_EQ(M3u8Parser::validateM3u8File(c.text), c.entries > 0) << head;
        EXPECT_EQ(M3u8Text::masterVariant(c.text), c.variant) << head;
        // The rewritten playlist must keep at least half the input's length.
        EXPECT_GE(LocalPlaylist::setUpRewrite(c.text, "http://h/i.m3u8").size(), c.text.size() / 2) << head;
    }
}

} // namespace
