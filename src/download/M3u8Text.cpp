#include "download/M3u8Text.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <limits>
#include <memory>

namespace {

// Runs `pattern` over UTF-8 text and hands each match's groups (as byte ranges) to `fn`.
template <typename Fn> void forEachMatch(const char* pattern, std::string_view text, Fn&& fn) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> re(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    if (U_FAILURE(status)) return;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    std::unique_ptr<icu::RegexMatcher> m(re->matcher(status));
    if (U_FAILURE(status)) {
        utext_close(ut);
        return;
    }
    m->reset(ut);
    while (m->find(status) && U_SUCCESS(status)) {
        auto group = [&](int g) {
            int64_t s = m->start64(g, status), e = m->end64(g, status);
            if (s < 0 || e < s) return std::string_view();
            return text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
        };
        fn(group, static_cast<size_t>(m->start64(status)), static_cast<size_t>(m->end64(status)));
    }
    utext_close(ut);
}

constexpr const char* kEntryPattern = "(#EXTINF:[^\\n]+)\\n([^\\n\\r]+)";
constexpr const char* kVariantPattern =
    "#EXT-X-STREAM-INF:PROGRAM-ID=[0-9]+,BANDWIDTH=([0-9]+)\\r\\n([^\\n\\r]+)";

std::int32_t saturatingInt32(std::string_view digits) {
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

std::vector<M3u8Text::Entry> M3u8Text::segmentEntries(std::string_view text) {
    std::vector<Entry> out;
    forEachMatch(kEntryPattern, text, [&](auto group, size_t b, size_t e) {
        out.push_back({std::string(group(1)), std::string(group(2)), b, e});
    });
    return out;
}

bool M3u8Text::hasSegmentEntry(std::string_view text) {
    return !segmentEntries(text).empty();
}

std::optional<std::string> M3u8Text::masterVariant(std::string_view text) {
    bool any = false;
    std::int32_t top = 0;
    std::string best;
    forEachMatch(kVariantPattern, text, [&](auto group, size_t, size_t) {
        any = true;
        std::int32_t bw = saturatingInt32(group(1));
        if (bw > top) {
            top = bw;
            best = std::string(group(2));
        }
    });
    if (!any) return std::nullopt;
    return best;
}

std::optional<std::int32_t> M3u8Text::wholeSeconds(std::string_view extinfLine) {
    constexpr std::string_view prefix = "#EXTINF:";
    if (extinfLine.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = extinfLine.substr(prefix.size());
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
        ++n;
    if (n == 0) return std::nullopt;
    return saturatingInt32(rest.substr(0, n));
}
