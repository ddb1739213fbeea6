/*
 * Splits a request's header block into its parts, turns a percent-decoded request path into a
 * regular file opened beneath the document root, names a content type by extension, and reduces a
 * Range field value to byte ranges. parseRequestHead checks the request line and each field line,
 * then cuts the query from the path before decoding it. openFile passes that path through
 * requestPathComponents, joins what is left and opens it with openat2 confined to the root. When
 * openat2 cannot be used, it opens the file plainly and checks the opened descriptor's path
 * instead. The only state is the root's descriptor and path, fixed once opened.
 */
#include "platform/server/RequestPath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::server {

std::optional<std::vector<std::string>> requestPathComponents(std::string_view path) {
    // The cap is tested before any splitting, so an oversized path costs no allocation.
    if (path.empty() || path.front() != '/' || path.size() > kMaxRequestPath) return std::nullopt;
    // A NUL would cut the C string that the system calls see, so the file opened would differ from
    // the one checked.
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    size_t at = 0;
    // Running while `at` may equal the size takes the component after the last slash. For
    // "/a//./b" the parts are "", "a", "", "." and "b", and only a and b are kept. A trailing
    // slash ends on an empty part, which is dropped.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        // ".." is refused rather than resolved, so any path that names a parent yields nullopt
        // even if it would land back inside.
        if (part == ".." || part.size() > kMaxPathComponent) return std::nullopt;
        parts.emplace_back(part);
    }
    return parts;
}

std::unique_ptr<DocumentRoot> DocumentRoot::open(const std::string& path) {
    // An O_PATH descriptor allows no reads; it serves only as the base that openat2 and openat
    // resolve against.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<DocumentRoot>(new DocumentRoot(fd, path));
}

DocumentRoot::~DocumentRoot() {
    ::close(fd_);
}

// Checks an opened file after the fact, by the target of its /proc/self/fd link.
bool DocumentRoot::holds(int fd) const {
    char real[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), real, sizeof(real));
    // A link that fills the whole buffer may have been cut short, so it counts as outside.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(real)) return false;
    const std::string_view path(real, static_cast<size_t>(n));
    // The root must be followed by a slash and at least one more character, so the root itself is
    // refused. A sibling such as "/srv/media2" under the root "/srv/media" is also refused.
    return path.size() > path_.size() + 1 && path.substr(0, path_.size()) == path_ &&
           path[path_.size()] == '/';
}

int DocumentRoot::openFile(std::string_view decodedPath) const {
    auto parts = requestPathComponents(decodedPath);
    // "/" and "/./" have no components and so name no file.
    if (!parts || parts->empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string relative;
    for (const auto& p : *parts)
        relative += (relative.empty() ? "" : "/") + p;
    // Not blocking on a FIFO that someone left below the root; a regular file reads the same.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Zeroing leaves mode and every unused field 0, which openat2 requires.
    open_how how{};
    how.flags = flags;
    // RESOLVE_BENEATH makes the kernel refuse any step of the resolution that leaves fd_,
    // including through a symbolic link. RESOLVE_NO_MAGICLINKS refuses /proc-style links.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, fd_, relative.c_str(), &how, sizeof(how)));
    // Without openat2 (an older kernel, or a filter that refuses it), and for an absolute link, which
    // it never follows, the file is opened as named and its descriptor is checked: what is served is
    // what was checked.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == EXDEV || errno == EAGAIN)) {
        // The fallback still resolves relative to fd_, but links may lead anywhere, so the result
        // is only trusted once holds accepts it.
        fd = ::openat(fd_, relative.c_str(), flags);
        if (fd >= 0 && !holds(fd)) {
            ::close(fd);
            errno = ENOENT;
            return -1;
        }
    }
    if (fd < 0) {
        // Only running out of descriptors or memory is reported as such; every other failure,
        // refusals included, looks like a missing file.
        if (errno != EMFILE && errno != ENFILE && errno != ENOMEM) errno = ENOENT;
        return -1;
    }
    struct stat st {};
    // Directories, FIFOs and devices are refused after opening, so the check applies to the very
    // descriptor returned.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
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
    // The extension counts only if its dot follows the last slash: "/a.b/c" has none and gets
    // application/octet-stream.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string ext(path.substr(dot + 1));
        // Lower-cased first, so "/s/Playlist.M3U8" gets application/vnd.apple.mpegurl.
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

// A decimal number (no sign, no blanks), leading zeros skipped and saturated at the largest value:
// a position past every file reads as past the end of this one. nullopt when it is no number.
std::optional<uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // n times 10 plus digit would pass kMax exactly when n > (kMax - digit) / 10. A
        // twenty-five digit position therefore becomes kMax instead of wrapping to a small number.
        n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
    }
    return n;
}

bool unitIsBytes(std::string_view unit) {
    static constexpr std::string_view bytes = "bytes";
    // Only the header's side is lower-cased, against a lower-case literal, so "Bytes" and "BYTES"
    // both match.
    return unit.size() == bytes.size() &&
           std::equal(unit.begin(), unit.end(), bytes.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

// `header` is the field's value, such as "bytes=0-99,200-". Any malformed item makes the whole
// header unusable, and the file is sent whole.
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
        // Counted before the item is parsed, so a 33rd item, even an empty one, gives Whole.
        if (++rangesSeen > kMaxRanges) return whole;
        const size_t dash = item.find('-');
        // A trailing comma leaves an empty last item with no dash, which also gives Whole.
        if (dash == std::string_view::npos) return whole;
        auto first = number(trim(item.substr(0, dash)));
        auto last = number(trim(item.substr(dash + 1)));
        // A blank first position marks a suffix range: "-200" means the last 200 bytes.
        const bool suffix = trim(item.substr(0, dash)).empty();
        if (suffix) {
            if (!last) return whole;
            // The last n bytes; a zero-length suffix touches nothing.
            if (*last > 0 && size > 0) out.ranges.push_back({size - std::min(*last, size), size - 1});
        } else {
            if (!first) return whole;
            // A last position that is written but is no number, or lies below the first, as in
            // "5-3", spoils the header. An omitted last position runs to the end.
            if (!trim(item.substr(dash + 1)).empty() && (!last || *last < *first)) return whole;
            // A first position at or past the end is dropped, and the last is clipped. For 1000
            // bytes, "990-2000" gives 990-999, and "1000-" alone leaves no range and so
            // Unsatisfiable.
            if (*first < size) out.ranges.push_back({*first, last ? std::min(*last, size - 1) : size - 1});
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // In file order, each byte at most once: "0-,0-,0-" is the file once, not three times.
    std::sort(out.ranges.begin(), out.ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : out.ranges) {
        // Adjacent ranges merge too: 0-99 and 100-199 become 0-199. last is at most size - 1 here,
        // so adding 1 cannot overflow.
        if (!merged.empty() && r.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, r.last);
        else
            merged.push_back(r);
    }
    out.ranges = std::move(merged);
    out.kind = out.ranges.empty() ? RangeRequest::Kind::Unsatisfiable : RangeRequest::Kind::Partial;
    return out;
}

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%2e" -> "."; a "%" not followed by two hexadecimal digits stays as written.
std::string percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        // Visible ASCII except the separators, so a name with a space or a colon is no token.
        return c > 32 && c < 127 && !std::strchr("()<>@,;:\\\"/[]?={}", c);
    });
}

} // namespace

const std::string* RequestHead::field(std::string_view name) const {
    // Linear and case-insensitive; a later field of the same name is never returned.
    for (const auto& [n, v] : fields)
        if (sameName(n, name)) return &v;
    return nullptr;
}

bool RequestHead::keepAlive() const {
    bool close = false, keep = false;
    for (const auto& [name, value] : fields) {
        if (!sameName(name, "Connection")) continue;
        std::string_view rest = value;
        while (true) {
            const size_t comma = rest.find(',');
            const std::string_view token = trim(rest.substr(0, comma));
            close = close || sameName(token, "close");
            keep = keep || sameName(token, "keep-alive");
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    // A "close" in any Connection field wins. "keep-alive, close" closes, and HTTP/1.1 keeps by
    // default.
    return !close && (!http10 || keep);
}

bool RequestHead::hasBody() const {
    // parseRequestHead lets through no Transfer-Encoding and at most one Content-Length, a number.
    const std::string* length = field("Content-Length");
    // "000" means no body, while "0010" means one.
    return length && length->find_first_not_of('0') != std::string::npos;
}

bool namesServer(const RequestHead& head, uint16_t port) {
    const std::string* host = nullptr;
    for (const auto& [name, value] : head.fields) {
        if (!sameName(name, "Host")) continue;
        if (host) return false; // two Hosts: which one the client meant is anyone's guess
        host = &value;
    }
    return host && *host == "127.0.0.1:" + std::to_string(port);
}

std::optional<RequestHead> parseRequestHead(std::string_view head) {
    RequestHead out;
    size_t at = 0;
    auto nextLine = [&]() -> std::optional<std::string_view> {
        // Only CRLF ends a line; a bare LF stays inside the line and usually makes it malformed.
        const size_t eol = head.find("\r\n", at);
        if (eol == std::string_view::npos) return std::nullopt;
        std::string_view line = head.substr(at, eol - at);
        at = eol + 2;
        return line;
    };
    auto request = nextLine();
    if (!request) return std::nullopt;
    const size_t sp1 = request->find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : request->find(' ', sp1 + 1);
    // Exactly two single spaces: "GET  / HTTP/1.1" or a fourth word is refused.
    if (sp2 == std::string_view::npos || request->find(' ', sp2 + 1) != std::string_view::npos)
        return std::nullopt;
    out.method = std::string(request->substr(0, sp1));
    const std::string_view target = request->substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = request->substr(sp2 + 1);
    if (!isToken(out.method) || target.empty()) return std::nullopt;
    if (version == "HTTP/1.0")
        out.http10 = true;
    else if (version != "HTTP/1.1")
        return std::nullopt;
    // The query is cut before decoding, so an encoded "%3F" stays part of the path.
    out.path = percentDecoded(target.substr(0, target.find('?')));
    size_t lengths = 0;
    while (auto line = nextLine()) {
        // The first blank line ends the header; anything after it is not looked at.
        if (line->empty()) return out;
        const size_t colon = line->find(':');
        // A continuation line that starts with a blank has a name containing a space and is
        // refused.
        if (colon == std::string_view::npos || !isToken(line->substr(0, colon))) return std::nullopt;
        const std::string_view name = line->substr(0, colon), value = trim(line->substr(colon + 1));
        // Where the request ends must be beyond doubt: one plain length, never a transfer coding.
        if (sameName(name, "Transfer-Encoding")) return std::nullopt;
        // Digits only: "+12", "1,2" or an empty value are refused, as is a second Content-Length
        // even if equal.
        if (sameName(name, "Content-Length") &&
            (++lengths > 1 || value.empty() ||
             value.find_first_not_of("0123456789") != std::string_view::npos))
            return std::nullopt;
        out.fields.emplace_back(std::string(name), std::string(value));
    }
    return std::nullopt; // no blank line
}

} // namespace platform::server
