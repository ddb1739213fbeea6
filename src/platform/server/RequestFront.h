// The front of the local playback server: one thread accepts the connections and reads every
// request's header without blocking, under a deadline for the whole header; only a request whose
// header is complete takes one of the answering threads. A client that sends slowly, or keeps a
// connection open and asks nothing, so holds no answering thread, and the player's requests are
// answered beside any number of such clients.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform::server {

class RequestFront {
  public:
    struct Limits {
        // From a connection's acceptance, or the end of its previous answer, to the end of its next
        // request's header.
        std::chrono::milliseconds headerDeadline{5000};
        // A longer header is refused (431).
        size_t maxHeader = 64 * 1024;
        // Connections waiting for a header at once; a newcomer beyond it closes the one that has
        // waited longest.
        size_t maxWaiting = 256;
        size_t answeringThreads = 8;
    };

    // Answers the request whose complete header starts `input` (which may hold more); consumes what
    // it answered from `input`. Returns whether the connection may carry a further request. Runs on
    // an answering thread; the socket is non-blocking.
    using Answer = std::function<bool(int fd, std::string& input)>;

    // Takes over `listenFd` (bound, listening, non-blocking) and starts the threads.
    RequestFront(int listenFd, Limits limits, Answer answer);
    ~RequestFront(); // stops
    RequestFront(const RequestFront&) = delete;
    RequestFront& operator=(const RequestFront&) = delete;

    // Ends every connection, closes the listening socket and waits for the threads. Harmless twice.
    void stop();

    // The end of a header within `input`, just past its blank line; 0 when it has not all arrived.
    static size_t headerEnd(const std::string& input);

  private:
    struct Waiting {
        int fd = -1;
        std::string input;
        std::chrono::steady_clock::time_point deadline;
    };
    void frontLoop();
    void answerLoop();
    // Reads what `w` has sent; false when the connection is to be closed.
    bool receive(Waiting& w);
    void handOver(Waiting w);
    void giveBack(int fd, std::string input);

    int listenFd_;
    int wakeFd_;
    Limits limits_;
    Answer answer_;
    std::thread front_;
    std::vector<std::thread> answering_;

    std::mutex mutex_;
    std::condition_variable ready_;
    bool stopping_ = false;
    std::deque<Waiting> complete_; // headers whole, waiting for an answering thread
    std::deque<Waiting> returned_; // answered, back to the front for their next request
    std::set<int> busy_;           // connections an answering thread holds
};

} // namespace platform::server
