// The front of the local playback server. One thread accepts the connections, reads every
// request's header without blocking (under a deadline for the whole header) and waits on the
// sockets that cannot take more of their answer; the answering threads take a connection only for
// what can be done at once: planning the answer to a whole header, or sending what its socket takes
// now, at most one turn's worth. After each answer, and whenever its socket is full, a connection
// goes back to the front, so that a client that reads slowly, pipelines many requests or asks
// nothing holds no answering thread, and the player's requests are answered beside any number of
// such clients. Every stage is bounded: the header by its deadline and size, the answer by a time
// budget (a grace plus its length at a minimum rate), the connections in every state by one cap.
// The front reads each connection at most once a turn and searches only what each read brought,
// so a client costs it the same per byte however it slices its header, and none takes the others'
// turns. When the cap is full, a newcomer takes the place of the connection that has waited longest
// for its header, never one the front has not yet read nor one whose client keeps taking its answer
// at the minimum rate: another program cannot push the player's connections out.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/server/HeaderReader.h"

namespace platform::server {

class RequestFront {
  public:
    struct Limits {
        // From a connection's acceptance, or the end of its previous answer, to the end of its next
        // request's header.
        std::chrono::milliseconds headerDeadline{5000};
        // A longer header is refused (431).
        size_t maxHeader = 64 * 1024;
        // Connections held at once, whatever their state (waiting for a header, waiting for an
        // answering thread, being answered); lowered to an eighth of the file limit. A newcomer
        // beyond it takes the place of one the front holds (see whomToClose), or waits.
        size_t maxConnections = 128;
        size_t answeringThreads = 8;
        // An answer of n bytes has answerGrace + n / minimumRate to be sent whole; past it the
        // connection ends. Generous, as a paused player stops reading for a while.
        std::chrono::milliseconds answerGrace{30000};
        uint64_t minimumRate = 16 * 1024; // bytes a second
        // Bytes sent to one connection before others get their turn.
        size_t turn = 4 * 1024 * 1024;
        // Within its turn, a socket that is full is waited for this long before the connection goes
        // back to the front: a reader that takes what comes at once keeps its pace, a slow one holds
        // a thread no longer than this.
        std::chrono::milliseconds briefWait{2};
        // How long the front leaves new connections waiting after an accept failed for want of
        // descriptors or memory.
        std::chrono::milliseconds acceptBackoff{100};
    };

    // One answer being sent.
    class Reply {
      public:
        enum class Progress {
            Done,    // all sent
            More,    // the allowance is spent and more remains
            Blocked, // the socket takes nothing more now
            Failed,  // the connection is to end
        };
        virtual ~Reply() = default;
        // Sends what the non-blocking socket `fd` takes now, up to `allowance` bytes, which it
        // lowers by what it sent.
        virtual Progress send(int fd, size_t& allowance) = 0;
        // All the bytes of the answer, for its time budget.
        virtual uint64_t length() const = 0;
        // Whether the connection may carry a further request once this answer is sent.
        virtual bool keepAlive() const = 0;
    };

    // The answer to a request's whole header (through its blank line). Runs on an answering thread.
    using Answer = std::function<std::unique_ptr<Reply>(std::string_view header)>;

    using Clock = std::chrono::steady_clock;

    // What the front has done since it started, for tests and benchmarks.
    struct Statistics {
        uint64_t acceptAttempts = 0;
        uint64_t accepted = 0;
        uint64_t acceptFailures = 0; // for want of descriptors or memory
        uint64_t closedForRoom = 0;  // connections closed for a newcomer
        uint64_t headerReads = 0;    // reads that brought header bytes
        uint64_t headerBytesRead = 0;
        uint64_t headerBytesScanned = 0; // looked at in search of a header's end
        size_t connections = 0;          // open now
        size_t answersWaiting = 0;       // answers under way that wait at the front for their socket
    };

    // What the front knows of a connection it holds when it must choose one to close.
    struct Standing {
        bool read = false;      // it has had a turn at the front since it was accepted
        bool answering = false; // an answer is under way, waiting for its socket to take more
        // Since when it has waited for its header (its acceptance or its previous answer's end), or
        // its answer began.
        Clock::time_point since;
        Clock::time_point lastActive; // the last byte received or sent
        uint64_t sent = 0;            // of the answer under way
    };
    // Which of `held` to close for a newcomer: the one that has waited longest for its header, else
    // the quietest answer whose client has fallen behind the minimum rate since it began; never one
    // not yet read. nullopt when none may go.
    static std::optional<size_t> whomToClose(const std::vector<Standing>& held, Clock::time_point now,
                                             uint64_t minimumRate);

    // Takes over `listenFd` (bound, listening, non-blocking) and starts the threads; nullptr, with
    // the errno in `error`, when the front's own descriptor cannot be made (`listenFd` is then
    // closed).
    static std::unique_ptr<RequestFront> start(int listenFd, Limits limits, Answer answer,
                                               int* error = nullptr);
    ~RequestFront(); // stops
    RequestFront(const RequestFront&) = delete;
    RequestFront& operator=(const RequestFront&) = delete;

    // Ends every connection, closes the listening socket and waits for the threads. Harmless twice.
    void stop();

    Statistics statistics() const;

  private:
    struct Connection {
        int fd = -1;
        std::string input;            // received and not yet answered
        std::unique_ptr<Reply> reply; // the answer under way, if any
        HeaderReader header{0};
        // The end of the header's or the answer's time.
        Clock::time_point deadline;
        Standing standing;
    };
    enum class Received { Waiting, Complete, Closed };
    RequestFront(int listenFd, int wakeFd, Limits limits, Answer answer);
    void frontLoop();
    void answerLoop();
    // Reads once what `c` has sent.
    Received receive(Connection& c);
    // Into the queue of the answering threads.
    void handOver(Connection c);
    // From an answering thread back to the front.
    void giveBack(Connection c);
    void wake();
    void finish(int fd);

    int listenFd_;
    int wakeFd_;
    Limits limits_;
    Answer answer_;
    std::thread front_;
    std::vector<std::thread> answering_;
    std::atomic<size_t> open_{0}; // connections accepted and not yet closed
    struct Counters {
        std::atomic<uint64_t> acceptAttempts{0}, accepted{0}, acceptFailures{0}, closedForRoom{0},
            headerReads{0}, headerBytesRead{0}, headerBytesScanned{0};
        std::atomic<size_t> answersWaiting{0};
    } counters_;

    std::mutex mutex_;
    std::condition_variable ready_;
    bool stopping_ = false;
    std::deque<Connection> complete_; // something to do at once: a whole header, or a socket that takes more
    std::deque<Connection> returned_; // back to the front, for their next request or a full socket
    std::set<int> busy_;              // connections an answering thread holds
};

} // namespace platform::server
