#include "platform/server/HTTPServer.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/server/RequestPath.h"

namespace platform::server {

namespace {

// An open file, closed with the last response piece that reads it.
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

// Writes the body bytes [offset, offset + length) of `pieces` into the sink, at most one chunk.
bool writePieces(const std::vector<Piece>& pieces, const OpenFile& file, size_t offset, size_t length,
                 httplib::DataSink& sink) {
    thread_local std::vector<char> buffer(HTTPServer::kChunk);
    size_t start = 0;
    for (const Piece& p : pieces) {
        if (offset >= start + p.length) {
            start += p.length;
            continue;
        }
        const size_t within = offset - start;
        const size_t n = std::min<size_t>({p.length - within, length, HTTPServer::kChunk});
        if (!p.text.empty()) return sink.write(p.text.data() + within, n);
        ssize_t got = ::pread(file.fd, buffer.data(), n, static_cast<off_t>(p.fileOffset + within));
        // A file that shrank under the answer cuts it: the client sees a short body, never filler.
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<size_t>(got));
    }
    return false;
}

std::string rangeText(const ByteRange& r, uint64_t size) {
    return format("bytes %llu-%llu/%llu", static_cast<unsigned long long>(r.first),
                  static_cast<unsigned long long>(r.last), static_cast<unsigned long long>(size));
}

void answer(const std::string& root, const httplib::Request& req, httplib::Response& res) {
    // Byte ranges are ours to apply: the library's own handling would apply them a second time.
    const_cast<httplib::Request&>(req).ranges.clear();
    auto real = resolveRequestPath(root, req.path);
    if (!real) {
        res.status = 404;
        return;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (file->fd < 0 || fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        res.status = 404;
        return;
    }
    file->size = static_cast<uint64_t>(st.st_size);
    const std::string type = contentTypeForPath(*real);
    res.set_header("Accept-Ranges", "bytes");

    RangeRequest ranges = req.has_header("Range") ? parseRangeHeader(req.get_header_value("Range"), file->size)
                                                  : RangeRequest{};
    auto pieces = std::make_shared<std::vector<Piece>>();
    std::string bodyType = type;
    switch (ranges.kind) {
    case RangeRequest::Kind::Unsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", format("bytes */%llu", static_cast<unsigned long long>(file->size)));
        return;
    case RangeRequest::Kind::Whole:
        res.status = 200;
        pieces->push_back({{}, 0, file->size});
        break;
    case RangeRequest::Kind::Partial:
        res.status = 206;
        if (ranges.ranges.size() == 1) {
            const ByteRange& r = ranges.ranges.front();
            res.set_header("Content-Range", rangeText(r, file->size));
            pieces->push_back({{}, r.first, r.length()});
            break;
        }
        const std::string boundary = "tavex-byteranges-" + std::to_string(reinterpret_cast<uintptr_t>(file.get()));
        bodyType = "multipart/byteranges; boundary=" + boundary;
        for (const ByteRange& r : ranges.ranges) {
            std::string head = "--" + boundary + "\r\nContent-Type: " + type +
                               "\r\nContent-Range: " + rangeText(r, file->size) + "\r\n\r\n";
            pieces->push_back({head, 0, head.size()});
            pieces->push_back({{}, r.first, r.length()});
            pieces->push_back({"\r\n", 0, 2});
        }
        std::string tail = "--" + boundary + "--\r\n";
        pieces->push_back({tail, 0, tail.size()});
        break;
    }
    uint64_t total = 0;
    for (const Piece& p : *pieces)
        total += p.length;
    // The library sends no length for an empty provider; an empty body says its length itself.
    if (total == 0) return res.set_content(std::string(), bodyType);
    res.set_content_provider(static_cast<size_t>(total), bodyType,
                             [pieces, file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return writePieces(*pieces, *file, offset, length, sink);
                             });
}

// Only this program may take the port: no SO_REUSEPORT, so a second listener fails to bind instead
// of sharing the requests.
void listenerOptions(int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Ends every connection that this process accepted on 127.0.0.1:port, so that the answering threads
// stop at once instead of waiting out a kept-alive connection or a client that stopped reading. The
// library keeps no list of its connections, so they are found among the process's open sockets.
void shutDownConnections(uint16_t port) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end || fd < 0 || fd == dirfd(fds)) continue;
        sockaddr_in local{};
        socklen_t len = sizeof(local);
        int listening = 0;
        socklen_t optLen = sizeof(listening);
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
            local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0 || listening)
            continue;
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    closedir(fds);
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
    if (server_) return true;
    char resolved[PATH_MAX];
    struct stat st {};
    if (root_.empty() || !realpath(root_.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(1, "the document root " + root_ + " is no folder");
    const std::string root = resolved;

    auto server = std::make_unique<httplib::Server>();
    const size_t threads = threads_;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_socket_options(listenerOptions);
    server->set_tcp_nodelay(true);
    // A connection gives its thread up after this many requests, so that others waiting get a turn.
    server->set_keep_alive_max_count(100);
    server->set_keep_alive_timeout(5);
    server->set_read_timeout(5);
    server->set_write_timeout(5);
    server->set_payload_max_length(64 * 1024);
    server->set_pre_routing_handler([root](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" || req.method == "HEAD")
            answer(root, req, res);
        else
            res.status = 405;
        return httplib::Server::HandlerResponse::Handled;
    });

    errno = 0;
    int port = port_ ? (server->bind_to_port("127.0.0.1", port_) ? port_ : -1)
                     : server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        const int err = errno;
        return fail(2, format("cannot listen on 127.0.0.1:%u%s%s", static_cast<unsigned>(port_),
                              err ? ": " : "", err ? std::strerror(err) : ""));
    }
    listening_ = static_cast<uint16_t>(port);
    httplib::Server* raw = server.get();
    server_ = std::move(server);
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    // The port already queues connections; stop() can only end the loop once it runs.
    for (int i = 0; i < 50000 && !raw->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (!type_.empty()) publisher_.publish(name_, type_, domain_, listening_);
    return true;
}

void HTTPServer::stop() {
    TAVEX_CHECK_MAIN_THREAD();
    publisher_.withdraw();
    if (!server_) return;
    server_->stop();
    shutDownConnections(listening_);
    if (thread_.joinable()) thread_.join();
    server_.reset();
    listening_ = 0;
}

} // namespace platform::server
