// Form encoding of POST bodies and the reading of answer bodies as text.
#include "platform/net/HttpRequestImpl.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <string_view>

namespace platform::net {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The charset parameter of a Content-Type value, "" when there is none.
std::string charsetOf(const std::string& contentType) {
    const std::string lowered = lower(contentType);
    size_t pos = 0;
    while ((pos = lowered.find("charset", pos)) != std::string::npos) {
        size_t i = pos + 7;
        pos = i;
        while (i < lowered.size() && lowered[i] == ' ')
            ++i;
        if (i >= lowered.size() || lowered[i] != '=') continue;
        ++i;
        while (i < lowered.size() && lowered[i] == ' ')
            ++i;
        const bool quoted = i < lowered.size() && lowered[i] == '"';
        if (quoted) ++i;
        size_t end = i;
        while (end < contentType.size() && contentType[end] != ';' && contentType[end] != '"' &&
               contentType[end] != ' ')
            ++end;
        return contentType.substr(i, end - i);
    }
    return {};
}

// Whether the bytes are UTF-8 text of code points up to U+10FFFF; NUL counts as a character.
bool isUtf8Text(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t nul = bytes.find('\0');
        const std::string_view part = bytes.substr(0, nul);
        if (!g_utf8_validate_len(part.data(), part.size(), nullptr)) return false;
        if (nul == std::string_view::npos) break;
        bytes.remove_prefix(nul + 1);
    }
    return true;
}

} // namespace

std::string percentEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // ASCII ranges by hand: isalnum follows the process locale, which GTK sets.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += percentEscape(name);
        out += '=';
        out += percentEscape(value);
    }
    return out;
}

std::optional<std::string> decodeBodyText(const std::string& body, const std::string& contentType) {
    std::string charset = charsetOf(contentType);
    if (charset.empty()) charset = "ISO-8859-1";
    const std::string name = lower(charset);
    if (name == "utf-8" || name == "utf8") {
        if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) return std::nullopt;
        return body;
    }
    gsize written = 0;
    GError* error = nullptr;
    gchar* text = g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8", charset.c_str(), nullptr,
                            &written, &error);
    if (!text) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string out(text, written);
    g_free(text);
    // Some names of UTF-8 itself ("UTF8/", "utf-8//") reach the converter, which passes sequences
    // beyond U+10FFFF through: what comes out is checked like what needs no converting.
    if (!isUtf8Text(out)) return std::nullopt;
    return out;
}

} // namespace platform::net
