/*
 * Runs the playback server: start resolves and opens the document root, binds a non-blocking
 * listening socket on the loopback address, and hands it to RequestFront with a callback that
 * plans each whole header through planAnswer and wraps the plan in a FileReply. FileReply then
 * streams the head and body pieces in turns bounded by the allowance the front gives, keeping its
 * place between calls. stop withdraws the DNS-SD publication and stops the front; both run on the
 * main thread only.
 */
#include "platform/server/HTTPServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/server/FileAnswer.h"
#include "platform/server/RequestFront.h"
#include "platform/server/RequestPath.h"

namespace platform::server {

namespace {

// A planned answer sent as its socket takes it: the head, then the body's text and file spans, the
// file's straight from the page cache.
class FileReply final : public RequestFront::Reply {
  public:
    // The head becomes the first piece; body pieces are added only when the answer sends one, and
    // empty ones are dropped so every piece has bytes.
    explicit FileReply(PlannedAnswer answer) : answer_(std::move(answer)) {
        std::string head = answer_.headText();
        const uint64_t headLength = head.size();
        pieces_.push_back({std::move(head), 0, headLength});
        if (answer_.sendsBody)
            for (BodyPiece& p : answer_.body)
                if (p.length > 0) pieces_.push_back(std::move(p));
        for (const BodyPiece& p : pieces_)
            length_ += p.length;
    }
    // Resumes at piece_ and offset_ and spends at most `allowance` bytes, lowering it as it goes.
    // With 1000 allowed, a 200-byte head and a 5000-byte span, the head goes whole, then up to 800
    // file bytes, and More is returned with offset_ at 800 when all were taken.
    Progress send(int fd, size_t& allowance) override {
        while (piece_ < pieces_.size()) {
            const BodyPiece& p = pieces_[piece_];
            if (offset_ == p.length) {
                ++piece_;
                offset_ = 0;
                continue;
            }
            if (allowance == 0) return Progress::More;
            // Never more than the remaining allowance, so one call cannot overrun its turn.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(p.length - offset_, allowance));
            ssize_t n;
            if (!p.text.empty()) {
                // Held back for the piece after it (every piece has bytes), so that a head and a
                // short body leave in one segment.
                const int more = piece_ + 1 < pieces_.size() ? MSG_MORE : 0;
                n = ::send(fd, p.text.data() + offset_, want, MSG_NOSIGNAL | MSG_DONTWAIT | more);
            } else {
                off_t at = static_cast<off_t>(p.fileOffset + offset_);
                // `at` is a fresh copy of the position each call; the file's own offset is not
                // used, and progress is kept in offset_.
                n = ::sendfile(fd, answer_.file->fd, &at, want);
            }
            // An interrupted call retries the same piece from the same offset.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::Blocked;
            // A file that shrank under the answer cuts it: the client sees a short body, never filler.
            if (n <= 0) return Progress::Failed;
            offset_ += static_cast<uint64_t>(n);
            allowance -= static_cast<size_t>(n);
        }
        return Progress::Done;
    }
    uint64_t length() const override { return length_; }
    bool keepAlive() const override { return answer_.keepAlive; }

  private:
    PlannedAnswer answer_;
    std::vector<BodyPiece> pieces_;
    uint64_t length_ = 0;
    // Position in pieces_ and within that piece, kept across calls to send.
    size_t piece_ = 0;
    uint64_t offset_ = 0;
};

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
    // A running server is left as it is, so new settings take effect only after stop.
    if (front_) return true;
    char resolved[PATH_MAX];
    struct stat st {};
    // realpath resolves links first, so the root handed on is the folder's real path.
    if (root_.empty() || !realpath(root_.c_str(), resolved) || stat(resolved, &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return fail(1, "the document root " + root_ + " is no folder");
    std::shared_ptr<const DocumentRoot> root = DocumentRoot::open(resolved);
    if (!root) return fail(1, format("cannot open the document root %s: %s", resolved, std::strerror(errno)));

    // Only this program may take the port: no SO_REUSEPORT, so a second listener fails to bind
    // instead of sharing the requests.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Lets getsockname write the bound address back, which gives the port when port_ is 0.
    socklen_t len = sizeof(sa);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        // Saved before close, which may change errno.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        return fail(
            2, format("cannot listen on 127.0.0.1:%u: %s", static_cast<unsigned>(port_), std::strerror(err)));
    }
    // The port actually bound, the kernel's choice when 0 was asked for.
    listening_ = ntohs(sa.sin_port);

    RequestFront::Limits limits;
    limits.headerDeadline = headerDeadline_;
    limits.answeringThreads = threads_;
    limits.maxConnections = connectionCap_;
    const uint16_t port = listening_;
    int err = 0;
    // Holds the root's shared pointer by value so the root outlives every answer, and checks hosts
    // against the bound port rather than port_.
    auto answer = [root, port](std::string_view header) {
        return std::make_unique<FileReply>(planAnswer(*root, port, header));
    };
    front_ = RequestFront::start(fd, limits, std::move(answer), &err);
    if (!front_) {
        listening_ = 0;
        return fail(
            2, format("cannot serve on 127.0.0.1:%u: %s", static_cast<unsigned>(port_), std::strerror(err)));
    }
    // Published only when a service type is set, and with the bound port.
    if (!type_.empty()) publisher_.publish(name_, type_, domain_, listening_);
    return true;
}

RequestFront::Statistics HTTPServer::statistics() const {
    return front_ ? front_->statistics() : RequestFront::Statistics{};
}

void HTTPServer::stop() {
    TAVEX_CHECK_MAIN_THREAD();
    // Withdrawn before the running check, so it happens even when start never succeeded.
    publisher_.withdraw();
    if (!front_) return;
    front_->stop();
    front_.reset();
    listening_ = 0;
}

} // namespace platform::server
