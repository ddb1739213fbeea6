/*
 * Maps twelve episode fields, and two of them, number and givenNumber, both draw on the reply's
 * "number" key: number as an unsigned value and givenNumber, through its rename, as the raw JSON.
 * wholeNumber then checks that raw value, so a malformed number reads as no number instead of
 * another episode's.
 */
#include "core/VideoPlay.h"

#include <charconv>
#include <climits>
#include <cmath>

void VideoPlay::mapFields(FieldMapper& m) {
    m("vid", vid_);
    m("title", title_);
    m("number", number_);
    m("givenNumber", givenNumber_); // after `number`: filling may move the value out
    m("m3u8", m3u8_);
    m("vodurl", vodurl_);
    m("playMethod", playMethod_);
    m("downloadMethod", downloadMethod_);
    m("isMp4", isMp4_);
    m("allow_mp4download", allow_mp4download_);
    m("definitionDownload", definitionDownload_);
    m("play_urls", play_urls_);
}

const std::map<std::string, std::string>& VideoPlay::replacedKeyFromPropertyName() const {
    // givenNumber points at the same key as number, so the reply's one value fills both fields.
    static const std::map<std::string, std::string> renames = {{"vid", "id"},
                                                               {"givenNumber", "number"},
                                                               {"playMethod", "vod_method"},
                                                               {"downloadMethod", "allow_download"}};
    return renames;
}

std::optional<std::uint64_t> VideoPlay::wholeNumber() const {
    // No raw value means no episode number, even when number() holds 0.
    if (!givenNumber_) return std::nullopt;
    const platform::Json& v = *givenNumber_;
    std::optional<std::uint64_t> n;
    if (v.is_number_unsigned()) {
        n = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        if (v.get<std::int64_t>() >= 0) n = static_cast<std::uint64_t>(v.get<std::int64_t>());
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // 9.0e18 lies below 2^63, so the cast to uint64 stays in range. For example, 4.0 gives 4,
        // while 3.5, -1.0 and 1e19 give nothing.
        if (d >= 0 && d < 9.0e18 && std::trunc(d) == d) n = static_cast<std::uint64_t>(d);
    } else if (v.is_string()) {
        // Digits only, blanks around them allowed: no sign, no fraction.
        std::string_view text = v.get_ref<const std::string&>();
        // Only spaces and tabs are trimmed, so " 7\t" gives 7. from_chars for an unsigned type
        // takes no "+" or "-", so "-3" and "+5" fail, and "12a" fails because it does not end at
        // the text's end.
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        std::uint64_t parsed = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) n = parsed;
    }
    // Rejects values above LONG_MAX even when uint64 could hold them, for example an unsigned
    // 2^63.
    if (n && *n > static_cast<std::uint64_t>(LONG_MAX)) return std::nullopt;
    return n;
}
