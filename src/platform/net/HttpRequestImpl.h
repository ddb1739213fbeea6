// The inside of an HttpRequest: its settings, the results as the main thread sees them, and the
// flags that the network thread and the main thread share.
#pragma once
#include "platform/net/HttpRequest.h"

#include <atomic>
#include <utility>

namespace platform::net {

// Where the reports of one run go.
enum class Delivery {
    Async,     // transfer on the network thread; reports posted to the main queue
    SyncMain,  // transfer on the main thread; reports called directly, in order
    SyncOther, // transfer on another thread; reports run on the main thread (headers and progress
               // while the caller waits, the end report later)
};

struct HttpRequest::Impl {
    explicit Impl(std::string u) : url(std::move(u)) {}

    // --- settings, fixed once the request starts
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> postFields;
    platform::Json userInfo;
    bool persistent = false;
    double timeoutSeconds = 10;
    double totalTimeoutSeconds = 0;
    bool waitsByDesign = false; // a long poll: not what a screen waits for
    bool allowCompressed = true;
    std::string destinationPath;
    std::string temporaryPath;
    bool allowResume = false;
    bool removeTemporaryOnFailure = false;
    std::int64_t maxBodyBytes = std::int64_t(64) << 20;
    std::optional<std::int64_t> maxFileBytes;
    bool followRedirects = true;

    // --- results, written where the reports run (see Delivery)
    int status = 0;
    Headers responseHeaders;
    std::string body;
    std::optional<HttpError> error;
    std::int64_t contentLength = -1;
    std::string finalUrl;

    // Which reports were asked for, taken when the request starts (the handlers themselves are
    // only touched on the main thread).
    bool wantHeaders = false;
    bool wantProgress = false;

    // --- shared between threads
    std::atomic<bool> started{false};
    std::atomic<bool> onNetworkThread{false};
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> detached{false};
    std::atomic<std::int64_t> bytesRead{0};

    // Run on the network thread when the transfer has ended (its file in place), before the end
    // report is posted, also when the reports were cleared: the queue that holds the request
    // starts its next one.
    std::function<void()> completionHook;

    // Temporary file used by a download, "" when the body stays in memory.
    std::string temporaryFile() const {
        if (destinationPath.empty()) return {};
        return temporaryPath.empty() ? destinationPath + ".download" : temporaryPath;
    }
};

// A snapshot of one response's head, handed from the transfer to the reports.
struct ResponseHead {
    int status = 0;
    Headers headers;
    std::int64_t contentLength = -1;
};

// The outcome of one run.
struct Outcome {
    ResponseHead head;
    std::string body;
    std::optional<HttpError> error;
    std::string finalUrl;
};

// Form fields as "name=value&..." with every byte outside the unreserved set percent-escaped.
std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// The body as UTF-8 text by the charset of `contentType`, else as ISO-8859-1; nothing when the
// bytes are not valid in that charset or the charset is unknown.
std::optional<std::string> decodeBodyText(const std::string& body, const std::string& contentType);

// Header lookup ignoring the case of the name.
std::optional<std::string> findHeader(const Headers& headers, const std::string& name);

// Process-wide download rate over the last few seconds.
void recordBytesReceived(std::int64_t n);

} // namespace platform::net
