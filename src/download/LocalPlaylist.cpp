#include "download/LocalPlaylist.h"

#include "core/MD5.h"
#include "download/M3u8Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <unordered_set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `in` with every occurrence of `from` replaced by `to`, written to `out` (whose memory is
// reused). False, and `out` untouched, when there is none.
bool replaceAllInto(std::string& out, std::string_view in, std::string_view from, std::string_view to) {
    if (from.empty()) return false;
    auto find = [&](size_t pos) -> size_t {
        if (pos > in.size()) return std::string_view::npos;
        const void* hit = memmem(in.data() + pos, in.size() - pos, from.data(), from.size());
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - in.data()) : std::string_view::npos;
    };
    size_t hit = find(0);
    if (hit == std::string_view::npos) return false;
    out.clear();
    size_t pos = 0;
    for (; hit != std::string_view::npos; pos = hit + from.size(), hit = find(pos)) {
        out.append(in.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(in.substr(pos));
    return true;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    if (replaceAllInto(out, s, from, to)) s = std::move(out);
}

// Keys of stored segments, looked up by the text that follows a "#".
class KeySet {
  public:
    explicit KeySet(std::span<const std::string> keys) {
        for (const auto& k : keys) {
            if (k.empty()) continue;
            keys_.insert(k);
            if (std::find(lengths_.begin(), lengths_.end(), k.size()) == lengths_.end()) lengths_.push_back(k.size());
        }
    }
    bool empty() const { return keys_.empty(); }
    // The length of the key that `text` starts with, or 0.
    size_t keyAt(std::string_view text) const {
        for (size_t n : lengths_)
            if (text.size() >= n && keys_.count(text.substr(0, n))) return n;
        return 0;
    }

  private:
    std::unordered_set<std::string_view> keys_;
    std::vector<size_t> lengths_; // one in practice: every key is an MD5 text
};

// One pass over `text` into `out` (whose memory is reused): every "#CUSTOMER<key>" of a stored key
// removed and every "#<key>" replaced by the segment's local address. False, and `out` not to be
// used, when nothing matched.
bool markStoredInto(std::string& out, std::string_view text, const KeySet& keys, const EpisodePlace& at) {
    if (keys.empty()) return false;
    const std::string_view mark = LocalPlaylist::kPendingMark.substr(1); // after the '#'
    const std::string prefix = LocalPlaylist::localSegmentAddress(at, "");
    const std::string_view addressHead(prefix.data(), prefix.size() - 3); // without ".ts"
    bool changed = false;
    size_t copied = 0;
    for (size_t pos = 0; pos < text.size();) {
        const void* hit = memchr(text.data() + pos, '#', text.size() - pos);
        if (!hit) break;
        const size_t hash = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        const std::string_view rest = text.substr(hash + 1);
        // "#CUSTOMER<key>" goes; "#<key>" becomes the local address.
        size_t n = 0, skip = 0;
        const bool hidden = rest.starts_with(mark) && (n = keys.keyAt(rest.substr(mark.size()))) > 0;
        if (hidden)
            skip = 1 + mark.size() + n;
        else if ((n = keys.keyAt(rest)) > 0)
            skip = 1 + n;
        if (skip == 0) {
            pos = hash + 1;
            continue;
        }
        if (!changed) {
            out.clear();
            out.reserve(text.size() + text.size() / 4);
            changed = true;
        }
        out.append(text.substr(copied, hash - copied));
        if (!hidden) out.append(addressHead).append(rest.substr(0, n)).append(".ts");
        copied = pos = hash + skip;
    }
    if (changed) out.append(text.substr(copied));
    return changed;
}

bool markStoredInPlace(std::string& text, std::string& scratch, std::span<const std::string> keys,
                       const EpisodePlace& at) {
    if (!markStoredInto(scratch, text, KeySet(keys), at)) return false;
    text.swap(scratch);
    return true;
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

std::string LocalPlaylist::markStored(std::string_view text, std::span<const std::string> keys,
                                      const EpisodePlace& at) {
    std::string out;
    if (!markStoredInto(out, text, KeySet(keys), at)) out = text;
    return out;
}

std::string LocalPlaylist::markStored(std::string_view text, std::string_view key, const EpisodePlace& at) {
    const std::string one(key);
    return markStored(text, std::span<const std::string>(&one, 1), at);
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

namespace {

// Puts the file `from` in place of `to` in one step. Over an existing file the two are exchanged
// and the old one removed: a plain rename over a file makes the file system start writing the
// new one out at once, which stalls the caller for milliseconds on a busy disk, for every
// segment. A reader sees the old file or the new one either way.
bool moveIntoPlace(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    return std::rename(from.c_str(), to.c_str()) == 0; // no file there yet, or no exchange here
}

// Writes `contents` to a new file beside `path` and renames it over `path`; `written` receives
// the new file's status.
bool replaceFile(const std::string& path, std::string_view contents, struct stat* written) {
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    const char* p = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    fchmod(fd, 0644);
    if (written && ::fstat(fd, written) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && moveIntoPlace(tmp, path)) return true;
    ::unlink(tmp.c_str());
    return false;
}

} // namespace

bool LocalPlaylist::writeFileAtomically(const std::string& path, std::string_view contents) {
    return replaceFile(path, contents, nullptr);
}

bool LocalPlaylist::File::load() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        written_.reset();
        return false;
    }
    const Identity now{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (written_ && *written_ == now) return true;
    written_.reset();
    auto current = readFile(path_);
    if (!current) return false;
    text_ = std::move(*current);
    return true;
}

bool LocalPlaylist::File::writeText() {
    struct stat st {};
    if (replaceFile(path_, text_, &st)) {
        written_ = Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        return true;
    }
    written_.reset(); // read again next time: the file still holds its old text
    return false;
}

// A text that did not change is not written again: the file already holds it.
bool LocalPlaylist::File::markStored(std::span<const std::string> keys, const EpisodePlace& at) {
    if (!load()) return false;
    return !markStoredInPlace(text_, scratch_, keys, at) || writeText();
}

bool LocalPlaylist::File::markStored(std::string_view key, const EpisodePlace& at) {
    const std::string one(key);
    return markStored(std::span<const std::string>(&one, 1), at);
}

bool LocalPlaylist::File::restoreEndTag() {
    if (!load()) return false;
    if (replaceAllInto(scratch_, text_, kHeldEndTag, kEndTag)) {
        text_.swap(scratch_);
        return writeText();
    }
    return true;
}
