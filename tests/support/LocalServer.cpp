/*
 * Runs an httplib server on a loopback port on a background thread: start() binds and blocks until
 * the server is running, stop() ends it and joins the thread, and the destructor calls stop().
 */
#include "support/LocalServer.h"

#include <chrono>
#include <stdexcept>

namespace support {

LocalServer::~LocalServer() {
    stop();
}

void LocalServer::start() {
    if (thread_.joinable()) return;
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalServer::stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

std::string LocalServer::url(const std::string& path) const {
    // An empty path or one without a leading slash gets one, so "x" becomes "/x" and "" becomes
    // "/".
    std::string p = path.empty() || path[0] != '/' ? "/" + path : path;
    return "http://127.0.0.1:" + std::to_string(port_) + p;
}

} // namespace support
