// Hostile local clients for a server on 127.0.0.1: each connection asks for one path many times in
// a single write, then takes 1 KiB every 0.2 s, on a thread of its own, until stopped. A server that
// sent an answer until its reader took it would hold one of its threads for each of them.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace support {

class SlowReaders {
  public:
    SlowReaders(uint16_t port, const std::string& path, int connections = 8, int requests = 40) {
        std::string pipelined;
        for (int n = 0; n < requests; ++n)
            pipelined += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        for (int i = 0; i < connections; ++i)
            readers_.emplace_back([this, port, pipelined] { read(port, pipelined); });
        // Returns once every client has connected and asked, or failed to.
        while (tried_ < connections)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SlowReaders() { stop(); }
    SlowReaders(const SlowReaders&) = delete;
    SlowReaders& operator=(const SlowReaders&) = delete;

    // How many clients connected and sent their requests.
    int asked() const { return asked_; }

    // Every client closes its connection; returns once they all have.
    void stop() {
        running_ = false;
        for (auto& t : readers_)
            if (t.joinable()) t.join();
    }

  private:
    void read(uint16_t port, const std::string& pipelined) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        const bool sent = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
                          send(s, pipelined.data(), pipelined.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(pipelined.size());
        if (sent) ++asked_;
        ++tried_;
        if (sent) {
            char buffer[1024];
            while (running_) {
                pollfd p{s, POLLIN, 0};
                if (poll(&p, 1, 200) > 0 && recv(s, buffer, sizeof(buffer), 0) <= 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        close(s);
    }

    std::atomic<bool> running_{true};
    std::atomic<int> tried_{0};
    std::atomic<int> asked_{0};
    std::vector<std::thread> readers_;
};

} // namespace support
