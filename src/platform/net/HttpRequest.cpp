/*
 * Holds the caller's side of one request: the setters write into Impl before the start, and the
 * getters read the results that the transfer writes there. startAsynchronous hands the request to
 * the shared network thread only once, and records requests whose body stays in memory in a
 * process-wide list that pendingPageRequests counts. startSynchronous instead runs a Transfer on
 * the calling thread through curl_easy_perform. cancel sets an atomic flag and wakes the network
 * thread, and clearDelegatesAndCancel also drops the handlers on the main thread.
 */
#include "platform/net/HttpRequest.h"

#include "platform/foundation/MainLoop.h"
#include "platform/net/HttpRequestImpl.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/Transfer.h"

#include <mutex>
#include <strings.h>

namespace platform::net {

namespace {

// Started asynchronous requests, so that whoever waits for the program to settle can see them.
struct StartedRequests {
    std::mutex mutex;
    std::vector<std::weak_ptr<HttpRequest>> requests;
};

StartedRequests& startedRequests() {
    // Allocated once and never deleted, so it is not torn down with the other statics at exit.
    static auto* started = new StartedRequests;
    return *started;
}

// A request counts as pending while it is neither finished nor cancelled, is not a file download,
// and is not a long poll.
bool isPending(HttpRequest& req) {
    return !req.isFinished() && !req.isCancelled() && req.impl().destinationPath.empty() &&
           !req.impl().waitsByDesign;
}

void noteStarted(const std::shared_ptr<HttpRequest>& req) {
    auto& started = startedRequests();
    std::lock_guard lock(started.mutex);
    // Entries whose request is gone or no longer pending are pruned only here, each time a new
    // request is noted, so the list holds the live pending requests plus any that ended since the
    // last start.
    std::erase_if(started.requests, [](const std::weak_ptr<HttpRequest>& w) {
        auto r = w.lock();
        return !r || !isPending(*r);
    });
    started.requests.push_back(req);
}

} // namespace

// Counts under the lock without pruning, locking each weak pointer in turn, so requests that were
// destroyed or have ended are skipped.
std::size_t HttpRequest::pendingPageRequests() {
    auto& started = startedRequests();
    std::lock_guard lock(started.mutex);
    std::size_t n = 0;
    for (const auto& w : started.requests)
        if (auto r = w.lock(); r && isPending(*r)) ++n;
    return n;
}

namespace {

std::mutex userAgentMutex;
// Never deleted, like the started list; userAgentMutex guards every read and write, and
// defaultUserAgent returns a copy.
std::string& userAgentStore() {
    static std::string* ua = new std::string("Tavex/1.0 (Linux) libcurl/" LIBCURL_VERSION);
    return *ua;
}

} // namespace

std::shared_ptr<HttpRequest> HttpRequest::create(std::string url) {
    // The constructor is private, so make_shared cannot reach it; create is the only way to build
    // a request, and it must be shared because both starts call shared_from_this.
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url)));
}

HttpRequest::HttpRequest(std::string url) : impl_(std::make_unique<Impl>(std::move(url))) {}
HttpRequest::~HttpRequest() = default;

const std::string& HttpRequest::url() const {
    return impl_->url;
}
void HttpRequest::setRequestMethod(std::string method) {
    impl_->method = std::move(method);
}
const std::string& HttpRequest::requestMethod() const {
    return impl_->method;
}

// Matches the name regardless of case and keeps the first spelling and position: adding "accept"
// after "Accept" overwrites the value under "Accept".
void HttpRequest::addRequestHeader(const std::string& name, const std::string& value) {
    for (auto& [n, v] : impl_->headers) {
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
            v = value;
            return;
        }
    }
    impl_->headers.emplace_back(name, value);
}

// Unlike headers, field names match case-sensitively. The method becomes POST on every call, even
// after setRequestMethod("HEAD").
void HttpRequest::setPostValue(const std::string& name, const std::string& value) {
    impl_->method = "POST";
    for (auto& [n, v] : impl_->postFields) {
        if (n == name) {
            v = value;
            return;
        }
    }
    impl_->postFields.emplace_back(name, value);
}

void HttpRequest::setUserInfo(platform::Json info) {
    impl_->userInfo = std::move(info);
}
const platform::Json& HttpRequest::userInfo() const {
    return impl_->userInfo;
}
void HttpRequest::setShouldAttemptPersistentConnection(bool on) {
    impl_->persistent = on;
}
void HttpRequest::setTimeOutSeconds(double seconds) {
    impl_->timeoutSeconds = seconds;
}
void HttpRequest::setWaitsByDesign(bool on) {
    impl_->waitsByDesign = on;
}
void HttpRequest::setTotalTimeOutSeconds(double seconds) {
    impl_->totalTimeoutSeconds = seconds;
}
void HttpRequest::setAllowCompressedResponse(bool on) {
    impl_->allowCompressed = on;
}
void HttpRequest::setDownloadDestinationPath(std::string path) {
    impl_->destinationPath = std::move(path);
}
void HttpRequest::setTemporaryFileDownloadPath(std::string path) {
    impl_->temporaryPath = std::move(path);
}
void HttpRequest::setAllowResumeForFileDownloads(bool on) {
    impl_->allowResume = on;
}
void HttpRequest::setRemovesTemporaryFileOnFailure(bool on) {
    impl_->removeTemporaryOnFailure = on;
}
void HttpRequest::setMaxBodyBytes(std::int64_t bytes) {
    impl_->maxBodyBytes = bytes;
}
void HttpRequest::setMaxFileBytes(std::optional<std::int64_t> bytes) {
    impl_->maxFileBytes = bytes;
}
void HttpRequest::setFollowsRedirects(bool on) {
    impl_->followRedirects = on;
}

void HttpRequest::startAsynchronous() {
    // exchange makes any second start a no-op, whichever start it is. The wants are captured here
    // because the handlers themselves are only read on the main thread, and onNetworkThread is set
    // before the hand-off so that cancel knows to wake the loop.
    if (impl_->started.exchange(true)) return;
    impl_->wantHeaders = static_cast<bool>(onResponseHeaders);
    impl_->wantProgress = static_cast<bool>(onProgress);
    impl_->onNetworkThread = true;
    if (impl_->destinationPath.empty()) noteStarted(shared_from_this());
    NetworkThread::shared().start(shared_from_this());
}

void HttpRequest::startSynchronous() {
    if (impl_->started.exchange(true)) return;
    impl_->wantHeaders = static_cast<bool>(onResponseHeaders);
    impl_->wantProgress = static_cast<bool>(onProgress);
    // The delivery depends on the calling thread: on the main thread the reports run directly, on
    // any other they run on the main thread.
    Transfer transfer(shared_from_this(),
                      MainLoop::isMainThread() ? Delivery::SyncMain : Delivery::SyncOther);
    // A request cancelled before it started, or whose file cannot be claimed, still ends through
    // finish, so its reports and completion run as usual.
    if (impl_->cancelled || !transfer.claimFile()) {
        transfer.finish(CURLE_ABORTED_BY_CALLBACK);
    } else if (!transfer.prepare()) {
        transfer.finish(CURLE_FAILED_INIT);
    } else {
        transfer.finish(curl_easy_perform(transfer.easy()));
    }
}

void HttpRequest::clearDelegatesAndCancel() {
    impl_->detached = true;
    auto clear = [self = shared_from_this()] {
        self->onResponseHeaders = nullptr;
        self->onFinished = nullptr;
        self->onFailed = nullptr;
        self->onProgress = nullptr;
    };
    // The handlers may hold what holds this request; they are dropped where they run.
    if (MainLoop::isMainThread())
        clear();
    else
        dispatch::async(clear);
    cancel();
}

void HttpRequest::cancel() {
    // Only the first cancel does anything.
    if (impl_->cancelled.exchange(true)) return;
    // A synchronous run notices the flag in its own callbacks.
    if (impl_->onNetworkThread && !impl_->done) NetworkThread::shared().wake();
}

bool HttpRequest::isFinished() const {
    return impl_->done;
}
bool HttpRequest::isCancelled() const {
    return impl_->cancelled;
}

int HttpRequest::responseStatusCode() const {
    return impl_->status;
}
const Headers& HttpRequest::responseHeaders() const {
    return impl_->responseHeaders;
}
std::optional<std::string> HttpRequest::responseHeader(const std::string& name) const {
    return findHeader(impl_->responseHeaders, name);
}
const std::string& HttpRequest::responseData() const {
    return impl_->body;
}

std::optional<std::string> HttpRequest::responseString() const {
    // Without a Content-Type the empty string yields no charset, so the body is read as
    // ISO-8859-1.
    return decodeBodyText(impl_->body, responseHeader("Content-Type").value_or(""));
}

std::optional<std::string> HttpRequest::responseString(const std::string& charset) const {
    // Wraps the charset in a Content-Type so that charsetOf finds it: "Shift_JIS" becomes
    // "text/plain; charset=Shift_JIS".
    return decodeBodyText(impl_->body, "text/plain; charset=" + charset);
}

const std::optional<HttpError>& HttpRequest::error() const {
    return impl_->error;
}
std::int64_t HttpRequest::contentLength() const {
    return impl_->contentLength;
}
std::int64_t HttpRequest::totalBytesRead() const {
    return impl_->bytesRead;
}
std::string HttpRequest::finalUrl() const {
    // Falls back to the requested URL when the transfer recorded no final address.
    return impl_->finalUrl.empty() ? impl_->url : impl_->finalUrl;
}

void HttpRequest::setDefaultUserAgent(std::string ua) {
    std::lock_guard lock(userAgentMutex);
    userAgentStore() = std::move(ua);
}

std::string HttpRequest::defaultUserAgent() {
    std::lock_guard lock(userAgentMutex);
    return userAgentStore();
}

std::optional<std::string> findHeader(const Headers& headers, const std::string& name) {
    // Linear scan in map order, which is case-sensitive: if both "Content-Type" and "content-type"
    // are present, the uppercase one sorts first and is returned.
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

} // namespace platform::net
