// What a request for the local playback server names: its request line and fields, the file below
// the document root that a (percent-decoded) request path reaches, its content type, and the byte
// ranges a Range header asks for. Pure functions apart from reading the file system, so that hostile requests
// can be fuzzed.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::server {

// The longest request path and path component that can name a file at all.
inline constexpr size_t kMaxRequestPath = 4096;
inline constexpr size_t kMaxPathComponent = 255;

// The components of a decoded request path ("/s/v/3/playlist.m3u8" -> s, v, 3, playlist.m3u8), with
// "." and empty components dropped; nullopt when the path could step out (a ".." component), holds
// a NUL, does not start with "/", or exceeds the caps.
std::optional<std::vector<std::string>> requestPathComponents(std::string_view decodedPath);

// The folder a server serves, held open while it serves, so that every file is opened beneath it.
class DocumentRoot {
  public:
    // `path` is an absolute folder without symbolic links, as realpath gives it; nullptr, with errno
    // saying why, when it cannot be opened as a folder.
    static std::unique_ptr<DocumentRoot> open(const std::string& path);
    ~DocumentRoot();
    DocumentRoot(const DocumentRoot&) = delete;
    DocumentRoot& operator=(const DocumentRoot&) = delete;
    const std::string& path() const { return path_; }

    // The regular file that `decodedPath` names below the root, opened for reading so that no step
    // of its resolution leaves the root, whatever is renamed or linked meanwhile: symbolic links
    // are followed while they stay beneath it. -1 otherwise, with errno EMFILE, ENFILE or ENOMEM
    // when descriptors or memory ran out, else ENOENT.
    [[nodiscard]] int openFile(std::string_view decodedPath) const;

  private:
    DocumentRoot(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // Whether the file open on `fd` lies below the root, by the path the system gives it.
    bool holds(int fd) const;
    int fd_;
    std::string path_;
};

// By file name extension: .m3u8, .ts, .mp4 and a few others; application/octet-stream otherwise.
std::string contentTypeForPath(std::string_view path);

struct ByteRange {
    uint64_t first = 0;
    uint64_t last = 0; // inclusive
    uint64_t length() const { return last - first + 1; }
    bool operator==(const ByteRange&) const = default;
};

// How a Range header applies to a file of `size` bytes.
struct RangeRequest {
    enum class Kind {
        Whole,         // no usable Range header (absent, not bytes, malformed, too many ranges)
        Partial,       // the satisfiable ranges in file order, overlapping and adjacent ones merged
        Unsatisfiable, // well formed, but no range touches the file
    };
    Kind kind = Kind::Whole;
    std::vector<ByteRange> ranges;
};

// More ranges than this in one header are ignored (the whole file is sent). With the merging of
// ranges that overlap, a request cannot make the server write any byte of the file twice.
inline constexpr size_t kMaxRanges = 32;

RangeRequest parseRangeHeader(std::string_view header, uint64_t size);

// A request's header block (through its blank line) taken apart.
struct RequestHead {
    std::string method;
    std::string path; // percent-decoded, without the query
    bool http10 = false;
    std::vector<std::pair<std::string, std::string>> fields; // in order, values trimmed
    // The first field of that name (case-insensitive).
    const std::string* field(std::string_view name) const;
    // Whether the client wants the connection kept after the answer: no "close" among the tokens
    // of its Connection fields, and for HTTP/1.0 a "keep-alive" among them.
    bool keepAlive() const;
    // Whether a body follows the header (which this server never reads).
    bool hasBody() const;
};

// nullopt when the request line or a field line is malformed, the version is not HTTP/1.x, or the
// end of the request is ambiguous: more than one Content-Length (equal or not), one that is no
// plain number, or any Transfer-Encoding. Such a request is refused and its connection closed, so
// that no body can be read as a further request.
std::optional<RequestHead> parseRequestHead(std::string_view head);

// Whether the request names this server in its one Host field: "127.0.0.1:PORT", the address and
// port it listens on. A page that reaches the port under a name of its own (a DNS name rebound to
// the loopback address) sends that name and is refused, as is a request without a Host.
bool namesServer(const RequestHead& head, uint16_t port);

} // namespace platform::server
