// An HTTP server on 127.0.0.1 on a free port, on a thread of its own, for tests that need a real peer.
//   support::LocalServer srv;
//   srv.server().Get("/x", [](const httplib::Request&, httplib::Response& res) { ... });
//   srv.start();
//   fetch(srv.url("/x"));  // "http://127.0.0.1:<port>/x"
#pragma once
#include <httplib.h>
#include <string>
#include <thread>

namespace support {

class LocalServer {
  public:
    LocalServer() = default;
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& server() { return server_; }
    // Binds a free port and starts serving; returns once the server accepts connections.
    void start();
    void stop();

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

} // namespace support
