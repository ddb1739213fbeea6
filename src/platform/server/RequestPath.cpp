#include "platform/server/RequestPath.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace platform::server {

std::optional<std::vector<std::string>> requestPathComponents(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() > kMaxRequestPath) return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.size() > kMaxPathComponent) return std::nullopt;
        parts.emplace_back(part);
    }
    return parts;
}

std::optional<std::string> resolveRequestPath(const std::string& root, std::string_view decodedPath) {
    auto parts = requestPathComponents(decodedPath);
    if (!parts || parts->empty() || root.empty()) return std::nullopt;
    std::string joined = root;
    for (const auto& p : *parts) {
        joined += '/';
        joined += p;
    }
    char resolved[PATH_MAX];
    if (!realpath(joined.c_str(), resolved)) return std::nullopt;
    std::string real(resolved);
    const std::string prefix = root.back() == '/' ? root : root + "/";
    if (real.size() <= prefix.size() || real.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return real;
}

std::string contentTypeForPath(std::string_view path) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {"m3u8", "application/vnd.apple.mpegurl"},
        {"ts", "video/mp2t"},
        {"mp4", "video/mp4"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"key", "application/octet-stream"},
        {"json", "application/json"},
        {"html", "text/html; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"jpg", "image/jpeg"},
        {"png", "image/png"},
    };
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string ext(path.substr(dot + 1));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const auto& [e, type] : types)
            if (ext == e) return std::string(type);
    }
    return "application/octet-stream";
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A decimal number of at most 19 digits (no sign, no blanks); nullopt otherwise.
std::optional<uint64_t> number(std::string_view s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

bool unitIsBytes(std::string_view unit) {
    static constexpr std::string_view bytes = "bytes";
    return unit.size() == bytes.size() && std::equal(unit.begin(), unit.end(), bytes.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

RangeRequest parseRangeHeader(std::string_view header, uint64_t size) {
    RangeRequest whole;
    const size_t eq = header.find('=');
    if (eq == std::string_view::npos || !unitIsBytes(trim(header.substr(0, eq)))) return whole;
    std::string_view rest = header.substr(eq + 1);
    RangeRequest out;
    size_t rangesSeen = 0;
    while (true) {
        const size_t comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        if (++rangesSeen > kMaxRanges) return whole;
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos) return whole;
        auto first = number(trim(item.substr(0, dash)));
        auto last = number(trim(item.substr(dash + 1)));
        const bool suffix = trim(item.substr(0, dash)).empty();
        if (suffix) {
            if (!last) return whole;
            // The last n bytes; a zero-length suffix touches nothing.
            if (*last > 0 && size > 0) out.ranges.push_back({size - std::min(*last, size), size - 1});
        } else {
            if (!first) return whole;
            if (!trim(item.substr(dash + 1)).empty() && (!last || *last < *first)) return whole;
            if (*first < size) out.ranges.push_back({*first, last ? std::min(*last, size - 1) : size - 1});
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    out.kind = out.ranges.empty() ? RangeRequest::Kind::Unsatisfiable : RangeRequest::Kind::Partial;
    return out;
}

} // namespace platform::server
