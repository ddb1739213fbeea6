// The automation socket: a Unix stream socket on the main GLib context that takes one JSON object
// per line and answers each with one JSON line, in order. What connects is not trusted: lines and
// nesting are bounded, the socket file is for its owner only, and a socket file that no program
// listens on any more is replaced while anything else at the path is left alone.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace platform::automation {

// Longest request line and deepest nesting taken; longer lines end the connection.
inline constexpr size_t kMaxRequestLine = 64 * 1024;
inline constexpr int kMaxRequestDepth = 16;
// Connections served at once; more are closed as they come.
inline constexpr int kMaxConnections = 8;

// A request line as a JSON object; nothing, with the reason, when it is not one, nests deeper
// than kMaxRequestDepth, or is longer than kMaxRequestLine.
std::optional<platform::Json> parseRequestLine(std::string_view line, std::string* error);

class AutomationServer {
  public:
    // Answers a request exactly once, now or later; `then` runs once the answer has been sent.
    using Reply = std::function<void(platform::Json answer, std::function<void()> then)>;
    using Handler = std::function<void(const platform::Json& request, Reply reply)>;

    explicit AutomationServer(Handler handler);
    ~AutomationServer(); // closes every connection and removes the socket file
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    // Listens at `path` (main thread); false with the reason when it cannot.
    bool listen(const std::string& path, std::string* error);
    void stop();
    const std::string& path() const { return path_; }
    int connectionCount() const;

    struct Connection;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

} // namespace platform::automation
