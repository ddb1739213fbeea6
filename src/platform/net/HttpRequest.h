// One HTTP request on libcurl: GET or form POST, synchronous or asynchronous, with headers,
// user information, time-out without data, redirects, gzip, cookies, download to a file with
// resume, and progress. Every report arrives on the main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform::net {

using Headers = std::map<std::string, std::string>; // response header names as the server sent them

struct HttpError {
    // WrongSize: the body is not what its answer states (empty where a file was asked for, another
    // length than its Content-Length, or a byte range that does not fit the partial file); a
    // download's partial file is dropped with it, as it cannot be trusted to resume from.
    enum Kind { ConnectionFailure, TimedOut, Cancelled, BadUrl, TooLarge, FileError, WrongSize, Other };
    Kind kind = Other;
    std::string message;
};

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
  public:
    static std::shared_ptr<HttpRequest> create(std::string url);
    ~HttpRequest();

    // --- set before start
    const std::string& url() const;
    void setRequestMethod(std::string method); // "GET" (default), "POST", "HEAD"
    const std::string& requestMethod() const;
    void addRequestHeader(const std::string& name, const std::string& value);
    // Form POST: fields are sent URL-encoded as UTF-8 ("application/x-www-form-urlencoded;
    // charset=utf-8"); setting a field of an existing name replaces it. Makes the method POST.
    void setPostValue(const std::string& name, const std::string& value);
    void setUserInfo(platform::Json info);
    const platform::Json& userInfo() const;
    void setShouldAttemptPersistentConnection(bool on); // default off
    void setTimeOutSeconds(double seconds);             // without data; default 10
    // A limit on the whole request, however steadily data arrives (on the platform clock); 0, the
    // default, sets none.
    void setTotalTimeOutSeconds(double seconds);
    void setAllowCompressedResponse(bool on);           // gzip (default) or identity
    // A request that the server holds open until it has something (a long poll): it is left out
    // of pendingPageRequests(), as nobody waits for it to settle.
    void setWaitsByDesign(bool on);
    // Download to a file: the body goes to the temporary path, then is moved to the destination
    // when the request finishes with the whole file. Only a 200 (the whole file), a 206 that
    // continues the temporary (resume on), or a 416 that finds the temporary already whole reach
    // the file; every other answer, 2xx included, leaves it alone. With resume on, an existing
    // temporary is continued by a byte range (206 appends, 200 starts over). A transfer that is
    // cancelled closes its temporary before any other request of the same file opens or measures it.
    void setDownloadDestinationPath(std::string path);
    void setTemporaryFileDownloadPath(std::string path);
    void setAllowResumeForFileDownloads(bool on);
    // A download that fails or is cancelled removes its temporary file as it ends (on the network
    // thread, before any other transfer of the file may open it), where by default it is kept for
    // a resume.
    void setRemovesTemporaryFileOnFailure(bool on);
    // Bodies held in memory stop the request with TooLarge past this size (default 64 MiB).
    void setMaxBodyBytes(std::int64_t bytes);
    // A download to a file stops with TooLarge as soon as the file would grow past this size (its
    // resumed part included), or at once when the answer states a larger length; its temporary
    // file goes with it. Without a cap (the default) a file may have any size.
    void setMaxFileBytes(std::optional<std::int64_t> bytes);
    // On by default (up to 10 redirects, to http and https only). Off, a redirect is the answer:
    // its status, Location and body, for a caller that vets each address before it goes there.
    void setFollowsRedirects(bool on);

    // --- reports, on the main thread; cleared by clearDelegatesAndCancel()
    std::function<void(HttpRequest&, const Headers&)> onResponseHeaders;
    std::function<void(HttpRequest&)> onFinished;
    std::function<void(HttpRequest&)> onFailed;
    // Bytes received so far in this request (plus the resumed part), total expected or -1. The
    // body itself becomes readable only when the request has finished, so `received` is the count
    // to show while it runs. Sent at most every tenth of a second.
    std::function<void(HttpRequest&, std::int64_t received, std::int64_t total)> onProgress;

    // --- running
    void startAsynchronous(); // on the shared network thread
    // Blocks the calling thread until the request ends. On the main thread the reports have run
    // before it returns; on another thread the end report is posted to the main thread, and
    // error() and responseString() can be read at once. Header and progress reports of a request
    // on another thread run on the main thread while the caller waits (so a handler can still
    // cancel it): the main thread must not wait for that caller while it has such handlers.
    void startSynchronous();
    // After this no report of this request arrives, not even one already posted.
    void clearDelegatesAndCancel();
    // Stops the request; it then fails with a Cancelled error (unless its reports were cleared).
    void cancel();
    bool isFinished() const; // the transfer has ended; results are readable once its report ran
    bool isCancelled() const;

    // --- results (main thread; for a synchronous request, also its caller once it returned)
    int responseStatusCode() const;
    const Headers& responseHeaders() const;
    std::optional<std::string> responseHeader(const std::string& name) const; // case-insensitive
    const std::string& responseData() const; // the raw body (empty for a file download)
    // The body as UTF-8 text: decoded from the reply's character set, else from ISO-8859-1.
    std::optional<std::string> responseString() const;
    // The body read in the given character set, whatever the answer names; nothing when the bytes
    // are not valid in it.
    std::optional<std::string> responseString(const std::string& charset) const;
    const std::optional<HttpError>& error() const;
    std::int64_t contentLength() const; // from the headers, -1 when unknown
    std::int64_t totalBytesRead() const;
    std::string finalUrl() const;

    // --- process-wide
    // The user agent of every request that sets none of its own.
    static void setDefaultUserAgent(std::string ua);
    static std::string defaultUserAgent();
    // Average download speed over recent seconds, bytes per second.
    static std::int64_t averageBandwidthUsedPerSecond();
    // Asynchronous requests started and neither finished nor cancelled, file downloads left out:
    // what a screen still waits for.
    static std::size_t pendingPageRequests();

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    explicit HttpRequest(std::string url);
    std::unique_ptr<Impl> impl_;
};

// Runs queued requests one at a time (width 1 by default), in the order they were added.
class RequestQueue {
  public:
    // Makes the next request, or answers nothing when it has no more.
    using RequestSource = std::function<std::shared_ptr<HttpRequest>()>;

    explicit RequestQueue(int maxConcurrent = 1);
    ~RequestQueue(); // cancels what it holds
    void addRequest(std::shared_ptr<HttpRequest> req); // one that was started already is ignored
    void cancelAllRequests(); // clears delegates and cancels
    // Requests made only when a place comes free and every added request has started: one long
    // list costs one request at a time, not all of them up front. The source is asked on the
    // thread where the place came free (usually the network thread, so the next request starts
    // without waiting for the main thread), one call at a time, with the queue locked: it must
    // only make the request and set its handlers, and never call the queue. Once it has answered
    // nothing, or cancelAllRequests() ran, it is dropped and never asked again.
    void setRequestSource(RequestSource next);
    int requestCount() const; // queued plus running (requests the source has yet to make not counted)
    void setMaxConcurrent(int n);

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::net
