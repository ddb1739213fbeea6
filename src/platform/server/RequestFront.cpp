#include "platform/server/RequestFront.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::server {

namespace {

using Clock = std::chrono::steady_clock;

// A best-effort last word to a client that is about to be closed.
void tell(int fd, const char* status) {
    const std::string text = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

size_t RequestFront::headerEnd(const std::string& input) {
    const size_t at = input.find("\r\n\r\n");
    return at == std::string::npos ? 0 : at + 4;
}

RequestFront::RequestFront(int listenFd, Limits limits, Answer answer)
    : listenFd_(listenFd), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), limits_(limits),
      answer_(std::move(answer)) {
    front_ = std::thread([this] { frontLoop(); });
    for (size_t i = 0; i < std::max<size_t>(1, limits_.answeringThreads); ++i)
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
        // An answer under way ends at its next read or write instead of waiting out its client.
        for (int fd : busy_)
            ::shutdown(fd, SHUT_RDWR);
    }
    ready_.notify_all();
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
    if (front_.joinable()) front_.join();
    for (auto& t : answering_)
        if (t.joinable()) t.join();
    answering_.clear();
    for (auto* queue : {&complete_, &returned_})
        for (Waiting& w : *queue)
            ::close(w.fd);
    complete_.clear();
    returned_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

bool RequestFront::receive(Waiting& w) {
    char buffer[16 * 1024];
    while (true) {
        const ssize_t n = ::recv(w.fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            w.input.append(buffer, static_cast<size_t>(n));
            if (headerEnd(w.input)) return true;
            if (w.input.size() > limits_.maxHeader) {
                tell(w.fd, "431 Request Header Fields Too Large");
                return false;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false; // closed by the client, or failed
    }
}

void RequestFront::handOver(Waiting w) {
    {
        std::lock_guard lock(mutex_);
        complete_.push_back(std::move(w));
    }
    ready_.notify_one();
}

void RequestFront::giveBack(int fd, std::string input) {
    {
        std::lock_guard lock(mutex_);
        returned_.push_back({fd, std::move(input), {}});
    }
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
}

void RequestFront::frontLoop() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> fds;
    auto closeAt = [&](size_t i) {
        ::close(waiting[i].fd);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    };
    auto admit = [&](Waiting w) {
        w.deadline = Clock::now() + limits_.headerDeadline;
        if (headerEnd(w.input)) return handOver(std::move(w)); // a pipelined request already whole
        if (waiting.size() >= std::max<size_t>(1, limits_.maxWaiting)) {
            auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                           [](const Waiting& a, const Waiting& b) { return a.deadline < b.deadline; });
            closeAt(static_cast<size_t>(oldest - waiting.begin()));
        }
        waiting.push_back(std::move(w));
    };
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        // Connections answered since the last turn wait for their next request here.
        {
            std::deque<Waiting> back;
            {
                std::lock_guard lock(mutex_);
                back.swap(returned_);
            }
            for (Waiting& w : back)
                admit(std::move(w));
        }
        // Headers that missed their deadline end their connections.
        const auto now = Clock::now();
        for (size_t i = waiting.size(); i-- > 0;) {
            if (waiting[i].deadline > now) continue;
            if (!waiting[i].input.empty()) tell(waiting[i].fd, "408 Request Timeout");
            closeAt(i);
        }
        auto next = now + std::chrono::hours(1);
        for (const Waiting& w : waiting)
            next = std::min(next, w.deadline);
        fds.assign({{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}});
        for (const Waiting& w : waiting)
            fds.push_back({w.fd, POLLIN, 0});
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof(count));
        }
        // Reading first, so that accepting (which may close the longest waiting) keeps the indexes.
        for (size_t i = waiting.size(); i-- > 0;) {
            if (!fds[i + 2].revents) continue;
            if (!receive(waiting[i])) {
                closeAt(i);
            } else if (headerEnd(waiting[i].input)) {
                Waiting w = std::move(waiting[i]);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
                handOver(std::move(w));
            }
        }
        if (fds[1].revents & POLLIN) {
            while (true) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                int yes = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
                admit(Waiting{fd, {}, {}});
            }
        }
    }
    for (Waiting& w : waiting)
        ::close(w.fd);
}

void RequestFront::answerLoop() {
    while (true) {
        Waiting w;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !complete_.empty(); });
            if (stopping_) return;
            w = std::move(complete_.front());
            complete_.pop_front();
            busy_.insert(w.fd);
        }
        bool keep = true;
        // Pipelined requests already whole are answered in turn; a partial one goes back to the front.
        while (keep && headerEnd(w.input))
            keep = answer_(w.fd, w.input);
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            busy_.erase(w.fd);
            stopping = stopping_;
        }
        if (keep && !stopping)
            giveBack(w.fd, std::move(w.input));
        else
            ::close(w.fd);
    }
}

} // namespace platform::server
