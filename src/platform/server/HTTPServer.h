// The local playback server: serves the files below one folder (the downloaded episodes) over HTTP
// to this program's own player, GET and HEAD with byte ranges. It listens on 127.0.0.1 only, answers
// only requests that name it as 127.0.0.1:PORT, serves nothing whose real path lies outside its
// folder, bounds every stage of a connection in front of its answering threads (so slow, idle or
// pipelining clients cannot starve the player; see RequestFront), and publishes itself by DNS-SD on
// the loopback interface while it runs. Started and stopped on the main thread; stop() returns once
// its threads have ended and its port is closed.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/server/RequestFront.h"
#include "platform/server/ServicePublisher.h"

namespace platform::server {

struct ServerError {
    std::string domain = "com.tavex.error";
    int code = 0;
    std::string description;
};

class HTTPServer {
  public:
    HTTPServer();
    ~HTTPServer(); // stops
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // DNS-SD service type and domain ("" and "" publish nothing) and name ("" for the host's name).
    void setType(std::string type) { type_ = std::move(type); }
    void setDomain(std::string domain) { domain_ = std::move(domain); }
    void setName(std::string name) { name_ = std::move(name); }
    static constexpr uint16_t kDefaultPort = 12345;
    // 0 takes any free port (listeningPort() tells which).
    void setPort(uint16_t port) { port_ = port; }
    void setDocumentRoot(std::string root) { root_ = std::move(root); }
    // Threads answering requests at once; read at start().
    void setThreadCount(size_t n) { threads_ = n == 0 ? 1 : n; }
    // How long a connection has, from its acceptance or its previous answer, to send a whole request
    // header; read at start().
    void setHeaderDeadline(std::chrono::milliseconds d) { headerDeadline_ = d; }
    static constexpr std::chrono::milliseconds kDefaultHeaderDeadline{5000};
    // Connections held at once, whatever their state; read at start(), and never more than an eighth
    // of the descriptors the program may open.
    void setConnectionCap(size_t n) { connectionCap_ = n == 0 ? 1 : n; }
    static constexpr size_t kDefaultConnectionCap = 128;

    // Takes the port and starts answering. False, with the reason, when the root is no folder or
    // the port cannot be taken (another program holds it) or served: nothing is then served.
    [[nodiscard]] bool start(ServerError* error = nullptr);
    // Ends publication, closes the port and waits for the answering threads. Harmless when stopped.
    void stop();
    bool isRunning() const { return static_cast<bool>(front_); }
    uint16_t listeningPort() const { return listening_; }
    const ServicePublisher& publisher() const { return publisher_; }
    // What the front has done since start(), for tests and benchmarks; all zero when stopped.
    RequestFront::Statistics statistics() const;

  private:
    std::string type_, domain_, name_, root_;
    uint16_t port_ = kDefaultPort;
    uint16_t listening_ = 0;
    size_t threads_ = 8;
    size_t connectionCap_ = kDefaultConnectionCap;
    std::chrono::milliseconds headerDeadline_ = kDefaultHeaderDeadline;
    std::unique_ptr<RequestFront> front_;
    ServicePublisher publisher_;
};

} // namespace platform::server
