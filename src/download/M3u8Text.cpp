#include "download/M3u8Text.h"

#include <algorithm>
#include <limits>

// Both patterns are scanned by hand, one pass each: a backtracking matcher retries every
// occurrence of a tag against the rest of its line and turns one long hostile line quadratic.
//
// Entry: "(#EXTINF:[^\n]+)\n([^\n\r]+)". The first group runs to the line feed, so an attempt
// at one occurrence fails exactly when it fails at every later occurrence on the same line: the
// scan moves on to the next line after a failure, and past the match after a success.
//
// Variant: "#EXT-X-STREAM-INF:PROGRAM-ID=[0-9]+,BANDWIDTH=([0-9]+)\r\n([^\n\r]+)". A failed
// attempt only reads digits and fixed text, none of which can start a new occurrence.

namespace {

constexpr std::string_view kExtinf = "#EXTINF:";
constexpr std::string_view kStreamInf = "#EXT-X-STREAM-INF:PROGRAM-ID=";
constexpr std::string_view kBandwidth = ",BANDWIDTH=";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// End of the run of characters that are neither CR nor LF starting at `from`.
size_t lineRunEnd(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
    return i;
}

size_t digitsEnd(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// Calls fn(entry) for each match in order; fn returns false to stop.
template <typename Fn> void forEachEntry(std::string_view text, Fn&& fn) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t tag = text.find(kExtinf, pos);
        if (tag == std::string_view::npos) return;
        const size_t lf = text.find('\n', tag + kExtinf.size());
        if (lf == std::string_view::npos) return; // no later occurrence has a line feed either
        const size_t addressEnd = lineRunEnd(text, lf + 1);
        if (lf == tag + kExtinf.size() || addressEnd == lf + 1) {
            pos = lf + 1;
            continue;
        }
        const M3u8Text::Entry e{text.substr(tag, lf - tag), text.substr(lf + 1, addressEnd - lf - 1), tag,
                                addressEnd};
        if (!fn(e)) return;
        pos = addressEnd;
    }
}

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
    // Every entry ends a line: room for all of them at once spares the copies of a growing list
    // (the memory is only touched as entries arrive).
    out.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    forEachEntry(text, [&](const Entry& e) {
        out.push_back(e);
        return true;
    });
    return out;
}

bool M3u8Text::hasSegmentEntry(std::string_view text) {
    bool found = false;
    forEachEntry(text, [&](const Entry&) { return !(found = true); });
    return found;
}

std::optional<std::string> M3u8Text::masterVariant(std::string_view text) {
    bool any = false;
    std::int32_t top = 0;
    std::string best;
    size_t pos = 0;
    while ((pos = text.find(kStreamInf, pos)) != std::string_view::npos) {
        size_t i = pos + kStreamInf.size();
        pos = i; // the next attempt: no occurrence can start inside what this one reads
        size_t end = digitsEnd(text, i);
        if (end == i || text.substr(end, kBandwidth.size()) != kBandwidth) continue;
        const size_t bwBegin = end + kBandwidth.size();
        const size_t bwEnd = digitsEnd(text, bwBegin);
        if (bwEnd == bwBegin || text.substr(bwEnd, 2) != "\r\n") continue;
        const size_t addressBegin = bwEnd + 2;
        const size_t addressEnd = lineRunEnd(text, addressBegin);
        if (addressEnd == addressBegin) continue;
        any = true;
        const std::int32_t bw = saturatingInt32(text.substr(bwBegin, bwEnd - bwBegin));
        if (bw > top) {
            top = bw;
            best = std::string(text.substr(addressBegin, addressEnd - addressBegin));
        }
        pos = addressEnd;
    }
    if (!any) return std::nullopt;
    return best;
}

std::optional<std::int32_t> M3u8Text::wholeSeconds(std::string_view extinfLine) {
    if (extinfLine.substr(0, kExtinf.size()) != kExtinf) return std::nullopt;
    std::string_view rest = extinfLine.substr(kExtinf.size());
    const size_t n = digitsEnd(rest, 0);
    if (n == 0) return std::nullopt;
    return saturatingInt32(rest.substr(0, n));
}
