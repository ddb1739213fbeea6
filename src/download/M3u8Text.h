// Reading M3U8 playlist texts: the segment entries of a media playlist and the variant choice of
// a master playlist. Works on UTF-8 text with the patterns the downloader and the finder share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class M3u8Text {
  public:
    // Views into the scanned text, which must outlive them.
    struct Entry {
        std::string_view extinfLine; // "#EXTINF:..." up to, not including, its LF (a CR stays)
        std::string_view address;    // the next line, without its line end
        size_t begin = 0;            // byte range of the whole entry in the text
        size_t end = 0;
    };

    // Every "#EXTINF:" line with at least one character after the colon, followed by the next
    // line. One pass over the text.
    static std::vector<Entry> segmentEntries(std::string_view text);
    static bool hasSegmentEntry(std::string_view text);

    // The address of the variant with the highest BANDWIDTH (the first of equals; 0 never wins) of
    // a master playlist written "#EXT-X-STREAM-INF:PROGRAM-ID=<n>,BANDWIDTH=<n>" CR LF <address>.
    // Nothing when the text is no such playlist; empty when no variant has a positive bandwidth.
    static std::optional<std::string> masterVariant(std::string_view text);

    // The whole seconds that begin an entry's duration: "#EXTINF:0.9," gives 0, "#EXTINF:-1,"
    // nothing. Saturates at the 32-bit maximum.
    static std::optional<std::int32_t> wholeSeconds(std::string_view extinfLine);
};
