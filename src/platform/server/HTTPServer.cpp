#include "platform/server/HTTPServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/server/RequestFront.h"
#include "platform/server/RequestPath.h"

namespace platform::server {

namespace {

// An open file, closed with the answer that reads it.
struct OpenFile {
    int fd = -1;
    uint64_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// One piece of a response body: literal text (a multipart header) or a span of the file.
struct Piece {
    std::string text;
    uint64_t fileOffset = 0;
    uint64_t length = 0;
};

std::string rangeText(const ByteRange& r, uint64_t size) {
    return format("bytes %llu-%llu/%llu", static_cast<unsigned long long>(r.first),
                  static_cast<unsigned long long>(r.last), static_cast<unsigned long long>(size));
}

// What is said back to one request: status, fields and the body's pieces.
struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<Piece> pieces;
    std::shared_ptr<OpenFile> file = std::make_shared<OpenFile>();
    uint64_t length() const {
        uint64_t total = 0;
        for (const Piece& p : pieces)
            total += p.length;
        return total;
    }
};

Answer fileAnswer(const std::string& root, const RequestHead& req) {
    Answer a;
    if (req.method != "GET" && req.method != "HEAD") {
        a.status = 405;
        a.fields.push_back({"Allow", "GET, HEAD"});
        return a;
    }
    auto real = resolveRequestPath(root, req.path);
    struct stat st {};
    if (real) a.file->fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (!real || a.file->fd < 0 || fstat(a.file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        a.status = 404;
        return a;
    }
    const uint64_t size = a.file->size = static_cast<uint64_t>(st.st_size);
    const std::string type = contentTypeForPath(*real);
    a.fields.push_back({"Accept-Ranges", "bytes"});
    const std::string* header = req.field("Range");
    const RangeRequest ranges = header ? parseRangeHeader(*header, size) : RangeRequest{};
    switch (ranges.kind) {
    case RangeRequest::Kind::Unsatisfiable:
        a.status = 416;
        a.fields.push_back({"Content-Range", format("bytes */%llu", static_cast<unsigned long long>(size))});
        return a;
    case RangeRequest::Kind::Whole:
        a.fields.push_back({"Content-Type", type});
        a.pieces.push_back({{}, 0, size});
        return a;
    case RangeRequest::Kind::Partial:
        break;
    }
    a.status = 206;
    if (ranges.ranges.size() == 1) {
        const ByteRange& r = ranges.ranges.front();
        a.fields.push_back({"Content-Type", type});
        a.fields.push_back({"Content-Range", rangeText(r, size)});
        a.pieces.push_back({{}, r.first, r.length()});
        return a;
    }
    const std::string boundary = "tavex-byteranges-" + std::to_string(reinterpret_cast<uintptr_t>(a.file.get()));
    a.fields.push_back({"Content-Type", "multipart/byteranges; boundary=" + boundary});
    for (const ByteRange& r : ranges.ranges) {
        std::string head = "--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: " + rangeText(r, size) +
                           "\r\n\r\n";
        a.pieces.push_back({head, 0, head.size()});
        a.pieces.push_back({{}, r.first, r.length()});
        a.pieces.push_back({"\r\n", 0, 2});
    }
    std::string tail = "--" + boundary + "--\r\n";
    a.pieces.push_back({tail, 0, tail.size()});
    return a;
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    default: return "Error";
    }
}

// A connection's socket for one answer: every wait for it is bounded.
class Connection {
  public:
    Connection(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}
    bool send(const char* data, size_t size) {
        while (size > 0) {
            pollfd p{fd_, POLLOUT, 0};
            int rc = ::poll(&p, 1, timeoutMs_);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return false;
            const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool send(const std::string& text) { return send(text.data(), text.size()); }

  private:
    int fd_;
    int timeoutMs_;
};

// Sends the body pieces, at most one chunk read from the file at a time.
bool sendPieces(Connection& out, const Answer& a) {
    thread_local std::vector<char> buffer(HTTPServer::kChunk);
    for (const Piece& p : a.pieces) {
        if (!p.text.empty()) {
            if (!out.send(p.text)) return false;
            continue;
        }
        for (uint64_t done = 0; done < p.length;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(p.length - done, HTTPServer::kChunk));
            const ssize_t got = ::pread(a.file->fd, buffer.data(), n, static_cast<off_t>(p.fileOffset + done));
            // A file that shrank under the answer cuts it: the client sees a short body, never filler.
            if (got <= 0 || !out.send(buffer.data(), static_cast<size_t>(got))) return false;
            done += static_cast<uint64_t>(got);
        }
    }
    return true;
}

// Answers the request whose whole header starts `input`; whether the connection may carry another.
bool answerOne(const std::string& root, int fd, std::string& input, int timeoutMs) {
    const size_t end = RequestFront::headerEnd(input);
    const auto req = parseRequestHead(std::string_view(input).substr(0, end));
    input.erase(0, end);
    Answer a;
    if (req)
        a = fileAnswer(root, *req);
    else
        a.status = 400;
    // A body is never read here: it would be taken for the next request, so such a connection ends.
    const bool keep = req && req->keepAlive() && !req->hasBody();
    std::string head = format("HTTP/1.1 %d %s\r\n", a.status, reason(a.status));
    for (const auto& [name, value] : a.fields)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(a.length()) + "\r\n";
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    Connection out(fd, timeoutMs);
    if (!out.send(head)) return false;
    if (req && req->method != "HEAD" && !sendPieces(out, a)) return false;
    return keep;
}

} // namespace

HTTPServer::HTTPServer() = default;

HTTPServer::~HTTPServer() {
    stop();
}

bool HTTPServer::start(ServerError* error) {
    TAVEX_CHECK_MAIN_THREAD();
    auto fail = [&](int code, std::string why) {
        if (error) *error = ServerError{"com.tavex.error", code, std::move(why)};
        return false;
    };
    if (front_) return true;
    char resolved[PATH_MAX];
    struct stat st {};
    if (root_.empty() || !realpath(root_.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(1, "the document root " + root_ + " is no folder");
    const std::string root = resolved;

    // Only this program may take the port: no SO_REUSEPORT, so a second listener fails to bind
    // instead of sharing the requests.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        return fail(2, format("cannot listen on 127.0.0.1:%u: %s", static_cast<unsigned>(port_), std::strerror(err)));
    }
    listening_ = ntohs(sa.sin_port);

    RequestFront::Limits limits;
    limits.headerDeadline = headerDeadline_;
    limits.answeringThreads = threads_;
    front_ = std::make_unique<RequestFront>(fd, limits, [root](int client, std::string& input) {
        return answerOne(root, client, input, static_cast<int>(kIOTimeout.count()));
    });
    if (!type_.empty()) publisher_.publish(name_, type_, domain_, listening_);
    return true;
}

void HTTPServer::stop() {
    TAVEX_CHECK_MAIN_THREAD();
    publisher_.withdraw();
    if (!front_) return;
    front_->stop();
    front_.reset();
    listening_ = 0;
}

} // namespace platform::server
