#include "platform/server/RequestFront.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::server {

namespace {

// A best-effort last word to a client that is about to be closed.
void tell(int fd, const char* status) {
    const std::string text =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The connections the server may hold: its own cap, and no more than an eighth of the descriptors
// the program may open (an answer holds two: the socket and the file).
size_t connectionCap(size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        wanted = std::min<size_t>(wanted, static_cast<size_t>(limit.rlim_cur / 8));
    return std::max<size_t>(wanted, 1);
}

} // namespace

std::optional<size_t> RequestFront::whomToClose(const std::vector<Standing>& held, Clock::time_point now,
                                                uint64_t minimumRate) {
    std::optional<size_t> header, answer;
    for (size_t i = 0; i < held.size(); ++i) {
        const Standing& s = held[i];
        if (!s.read) continue; // its request may be here already: it is read before anything ends it
        if (!s.answering) {
            if (!header || s.since < held[*header].since) header = i;
            continue;
        }
        // A client that has taken its answer at the minimum rate since it began keeps it, however long
        // it pauses now (a player whose cache is full).
        const double seconds = std::chrono::duration<double>(now - s.since).count();
        if (static_cast<double>(s.sent) >= seconds * static_cast<double>(minimumRate)) continue;
        if (!answer || s.lastActive < held[*answer].lastActive) answer = i;
    }
    return header ? header : answer;
}

RequestFront::Statistics RequestFront::statistics() const {
    Statistics s;
    s.acceptAttempts = counters_.acceptAttempts;
    s.accepted = counters_.accepted;
    s.acceptFailures = counters_.acceptFailures;
    s.closedForRoom = counters_.closedForRoom;
    s.headerReads = counters_.headerReads;
    s.headerBytesRead = counters_.headerBytesRead;
    s.headerBytesScanned = counters_.headerBytesScanned;
    s.connections = open_;
    s.answersWaiting = counters_.answersWaiting;
    return s;
}

std::unique_ptr<RequestFront> RequestFront::start(int listenFd, Limits limits, Answer answer, int* error) {
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        // Without it the front could not be woken to stop.
        if (error) *error = errno;
        ::close(listenFd);
        return nullptr;
    }
    limits.maxConnections = connectionCap(limits.maxConnections);
    limits.answeringThreads = std::max<size_t>(1, limits.answeringThreads);
    limits.minimumRate = std::max<uint64_t>(1, limits.minimumRate);
    limits.turn = std::max<size_t>(1, limits.turn);
    return std::unique_ptr<RequestFront>(new RequestFront(listenFd, wakeFd, limits, std::move(answer)));
}

RequestFront::RequestFront(int listenFd, int wakeFd, Limits limits, Answer answer)
    : listenFd_(listenFd), wakeFd_(wakeFd), limits_(limits), answer_(std::move(answer)) {
    front_ = std::thread([this] { frontLoop(); });
    for (size_t i = 0; i < limits_.answeringThreads; ++i)
        answering_.emplace_back([this] { answerLoop(); });
}

RequestFront::~RequestFront() {
    stop();
}

void RequestFront::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !front_.joinable()) return;
        stopping_ = true;
        // An answer under way ends at its next send instead of waiting out its client.
        for (int fd : busy_)
            ::shutdown(fd, SHUT_RDWR);
    }
    ready_.notify_all();
    wake();
    if (front_.joinable()) front_.join();
    for (auto& t : answering_)
        if (t.joinable()) t.join();
    answering_.clear();
    for (auto* queue : {&complete_, &returned_})
        for (Connection& c : *queue)
            finish(c.fd);
    complete_.clear();
    returned_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void RequestFront::wake() {
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
}

void RequestFront::finish(int fd) {
    ::close(fd);
    open_.fetch_sub(1);
}

RequestFront::Received RequestFront::receive(Connection& c) {
    // One read a turn, so that a client sending without pause takes no more of the front's time than
    // any other.
    char buffer[16 * 1024];
    ssize_t n;
    do
        n = ::recv(c.fd, buffer, sizeof(buffer), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::Waiting;
    if (n <= 0) return Received::Closed; // closed by the client, or failed
    c.standing.lastActive = Clock::now();
    c.input.append(buffer, static_cast<size_t>(n));
    const uint64_t scanned = c.header.scanned();
    const auto state = c.header.advance(c.input);
    counters_.headerReads.fetch_add(1);
    counters_.headerBytesRead.fetch_add(static_cast<uint64_t>(n));
    counters_.headerBytesScanned.fetch_add(c.header.scanned() - scanned);
    switch (state) {
    case HeaderReader::State::Partial:
        return Received::Waiting;
    case HeaderReader::State::Complete:
        return Received::Complete;
    case HeaderReader::State::TooLarge:
        break;
    }
    tell(c.fd, "431 Request Header Fields Too Large");
    return Received::Closed;
}

void RequestFront::handOver(Connection c) {
    {
        std::lock_guard lock(mutex_);
        complete_.push_back(std::move(c));
    }
    ready_.notify_one();
}

void RequestFront::giveBack(Connection c) {
    {
        std::lock_guard lock(mutex_);
        returned_.push_back(std::move(c));
    }
    wake();
}

void RequestFront::frontLoop() {
    // Connections waiting for their next header (no reply), or for their socket to take more of
    // their answer.
    std::vector<Connection> held;
    std::vector<pollfd> fds;
    std::vector<Standing> standings;
    Clock::time_point acceptAgain{};
    auto closeAt = [&](size_t i) {
        finish(held[i].fd);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    };
    // Makes room for a newcomer; false when no connection may go.
    auto makeRoom = [&](Clock::time_point now) {
        standings.clear();
        for (const Connection& c : held)
            standings.push_back(c.standing);
        const auto chosen = whomToClose(standings, now, limits_.minimumRate);
        if (!chosen) return false;
        closeAt(*chosen);
        counters_.closedForRoom.fetch_add(1);
        return true;
    };
    // Waits for its header at the front, or is handed over when it is whole already.
    auto admit = [&](Connection c, Clock::time_point now) {
        if (!c.reply) {
            c.deadline = now + limits_.headerDeadline;
            c.standing.answering = false;
            c.standing.since = now;
            c.header.reset();
            if (c.header.advance(c.input) == HeaderReader::State::Complete)
                return handOver(std::move(c)); // a pipelined request already whole
        }
        c.standing.answering = static_cast<bool>(c.reply);
        held.push_back(std::move(c));
    };
    auto acceptNew = [&](Clock::time_point now) {
        for (int turn = 0; turn < 64; ++turn) {
            if (open_.load() >= limits_.maxConnections && !makeRoom(now)) {
                // Those not yet read get theirs next turn; when every one is busy, they end soon
                // on their own.
                const bool unread = std::any_of(held.begin(), held.end(),
                                                [](const Connection& c) { return !c.standing.read; });
                if (!unread) acceptAgain = now + limits_.acceptBackoff;
                return;
            }
            counters_.acceptAttempts.fetch_add(1);
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors or memory: the connection stays in the backlog, where poll
                // would report it again at once. Make room and leave it waiting a while.
                counters_.acceptFailures.fetch_add(1);
                makeRoom(now);
                acceptAgain = now + limits_.acceptBackoff;
                return;
            }
            open_.fetch_add(1);
            counters_.accepted.fetch_add(1);
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            Connection c;
            c.fd = fd;
            c.header = HeaderReader(limits_.maxHeader);
            const auto accepted = Clock::now();
            c.standing.lastActive = accepted;
            admit(std::move(c), accepted);
        }
    };
    while (true) {
        std::deque<Connection> back;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            back.swap(returned_);
        }
        auto now = Clock::now();
        for (Connection& c : back)
            admit(std::move(c), now);
        // A header or an answer out of time ends its connection.
        for (size_t i = held.size(); i-- > 0;) {
            if (held[i].deadline > now) continue;
            if (!held[i].reply && !held[i].input.empty()) tell(held[i].fd, "408 Request Timeout");
            closeAt(i);
        }
        auto next = now + std::chrono::hours(1);
        size_t waiting = 0;
        for (const Connection& c : held) {
            next = std::min(next, c.deadline);
            waiting += c.reply ? 1 : 0;
        }
        counters_.answersWaiting = waiting;
        const bool accepting = now >= acceptAgain;
        if (!accepting) next = std::min(next, acceptAgain);
        fds.assign({{wakeFd_, POLLIN, 0}, {accepting ? listenFd_ : -1, POLLIN, 0}});
        for (const Connection& c : held)
            fds.push_back({c.fd, static_cast<short>(c.reply ? POLLOUT : POLLIN), 0});
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 &&
            errno != EINTR)
            break;
        if (fds[0].revents) {
            uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof(count));
        }
        now = Clock::now();
        // Reading first, so that accepting (which may close one to make room) keeps the indexes.
        for (size_t i = held.size(); i-- > 0;) {
            held[i].standing.read = true;
            if (!fds[i + 2].revents) continue;
            if (!held[i].reply) {
                const Received got = receive(held[i]);
                if (got == Received::Closed) closeAt(i);
                if (got != Received::Complete) continue;
            }
            Connection c = std::move(held[i]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            handOver(std::move(c));
        }
        if (accepting && (fds[1].revents & POLLIN)) acceptNew(now);
    }
    for (Connection& c : held)
        finish(c.fd);
}

void RequestFront::answerLoop() {
    // A send to a closed socket that cannot say MSG_NOSIGNAL (sendfile) raises SIGPIPE at this
    // thread: kept blocked here, it never ends the program, and the send fails with EPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const timespec noWait{0, 0};
    while (true) {
        // Raised by the last answer's send, if it was: taken, so that none is left pending.
        while (sigtimedwait(&pipe, nullptr, &noWait) > 0) {
        }
        Connection c;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !complete_.empty(); });
            if (stopping_) return;
            c = std::move(complete_.front());
            complete_.pop_front();
            busy_.insert(c.fd);
        }
        auto now = Clock::now();
        if (!c.reply) {
            const size_t end = c.header.end();
            c.reply = answer_(std::string_view(c.input).substr(0, end));
            c.input.erase(0, end);
            c.standing.since = now;
            c.standing.sent = 0;
            const uint64_t seconds = std::min<uint64_t>(c.reply->length() / limits_.minimumRate, 1'000'000);
            c.deadline = now + limits_.answerGrace + std::chrono::seconds(seconds);
        }
        size_t allowance = limits_.turn;
        auto progress = now < c.deadline ? c.reply->send(c.fd, allowance) : Reply::Progress::Failed;
        const auto waitUntil = Clock::now() + limits_.briefWait;
        while (progress == Reply::Progress::Blocked && allowance > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitUntil - Clock::now()).count();
            pollfd p{c.fd, POLLOUT, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            progress = c.reply->send(c.fd, allowance);
        }
        c.standing.sent += limits_.turn - allowance;
        c.standing.lastActive = Clock::now();
        {
            std::lock_guard lock(mutex_);
            busy_.erase(c.fd);
            if (stopping_) progress = Reply::Progress::Failed;
        }
        switch (progress) {
        case Reply::Progress::Done:
            if (!c.reply->keepAlive()) {
                finish(c.fd);
                break;
            }
            // Its next request, even one already here, waits its turn behind the others.
            c.reply.reset();
            giveBack(std::move(c));
            break;
        case Reply::Progress::More:
            handOver(std::move(c));
            break;
        case Reply::Progress::Blocked:
            giveBack(std::move(c));
            break;
        case Reply::Progress::Failed:
            finish(c.fd);
            break;
        }
    }
}

} // namespace platform::server
