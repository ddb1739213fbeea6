#include "download/LocalPlaylist.h"

#include "core/MD5.h"
#include "download/M3u8Text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out.append(to);
    }
    if (pos == 0) return;
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port; // empty when the address names none
    std::string rest; // path, query and fragment
};

UrlParts split(std::string_view url) {
    UrlParts p;
    size_t sep = url.find("://");
    if (sep == std::string_view::npos) {
        p.rest = std::string(url);
        return p;
    }
    p.scheme = std::string(url.substr(0, sep));
    std::string_view after = url.substr(sep + 3);
    size_t end = after.find_first_of("/?#");
    std::string_view authority = after.substr(0, end);
    p.rest = end == std::string_view::npos ? std::string() : std::string(after.substr(end));
    size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        p.host = std::string(authority.substr(0, colon));
        p.port = std::string(authority.substr(colon + 1));
    } else {
        p.host = std::string(authority);
    }
    return p;
}

} // namespace

bool LocalPlaylist::isWebAddress(std::string_view url) {
    std::string head(url.substr(0, 8));
    for (auto& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

std::string LocalPlaylist::absoluteAddress(std::string_view address, std::string_view base) {
    if (address.substr(0, 4) == "http") return std::string(address);
    if (address.substr(0, 1) == "/") {
        UrlParts b = split(base);
        std::string out = b.scheme + "://" + b.host;
        if (!b.port.empty()) out += ":" + b.port;
        return out.append(address);
    }
    std::string_view dir = base.substr(0, base.find_first_of("?#"));
    size_t schemeEnd = dir.find("://");
    size_t pathStart = dir.find('/', schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3);
    std::string out;
    if (pathStart == std::string_view::npos)
        out = std::string(dir) + "/";
    else
        out = std::string(dir.substr(0, dir.rfind('/') + 1));
    return out.append(address);
}

std::string LocalPlaylist::segmentKey(std::string_view absoluteAddress) {
    return MD5::MD5Hash(absoluteAddress);
}

std::string LocalPlaylist::localSegmentAddress(const EpisodePlace& at, std::string_view key) {
    std::string out(kServerBase);
    out += "/" + at.site + "/" + at.videoid + "/" + at.number + "/";
    out.append(key);
    return out + ".ts";
}

std::string LocalPlaylist::setUpRewrite(std::string_view fetched, std::string_view base) {
    std::string out;
    out.reserve(fetched.size() + fetched.size() / 2);
    size_t copied = 0;
    for (const auto& e : M3u8Text::segmentEntries(fetched)) {
        out.append(fetched.substr(copied, e.begin - copied));
        std::string key = segmentKey(absoluteAddress(e.address, base));
        out.append(kPendingMark).append(key).append(e.extinfLine).append("\n#").append(key);
        copied = e.end;
    }
    out.append(fetched.substr(copied));
    replaceAll(out, kEndTag, kHeldEndTag);
    replaceAll(out, kVodType, "");
    return out;
}

std::string LocalPlaylist::markStored(std::string_view text, std::string_view key, const EpisodePlace& at) {
    std::string out(text);
    replaceAll(out, std::string(kPendingMark).append(key), "");
    replaceAll(out, std::string("#").append(key), localSegmentAddress(at, key));
    return out;
}

std::string LocalPlaylist::restoreEndTag(std::string_view text) {
    std::string out(text);
    replaceAll(out, kHeldEndTag, kEndTag);
    return out;
}

std::optional<std::string> LocalPlaylist::readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool LocalPlaylist::writeFileAtomically(const std::string& path, std::string_view contents) {
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    const char* p = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    fchmod(fd, 0644);
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}
