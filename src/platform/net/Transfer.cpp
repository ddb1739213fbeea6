#include "platform/net/Transfer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainLoop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <strings.h>
#include <unistd.h>

namespace platform::net {

namespace {

// One cookie store for the whole process: every easy handle shares it.
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
CURLSH* cookieShare = nullptr;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    shareLocks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void*) {
    shareLocks[data].unlock();
}

constexpr auto progressInterval = std::chrono::milliseconds(100);

// A download to a file reads from the connection in pieces of this size, not libcurl's 16 KiB: a
// 200 KB segment then takes a few reads. Each piece libcurl hands over is written with one call
// (gathering them in a buffer of our own costs more, in fresh memory, than the writes it saves).
constexpr long kFileReceiveBuffer = 256 * 1024;

// Writes all of `data`, through interrupted and partial writes.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

int closeFile(int fd) {
    // Linux closes the descriptor even when close() is interrupted: it is never retried.
    return ::close(fd);
}

// The temporary files that transfers hold, from before they measure them until they are closed.
struct FileClaims {
    std::mutex mutex;
    std::condition_variable freed;
    std::set<std::string> held;
};
FileClaims& fileClaims() {
    static FileClaims* claims = new FileClaims; // transfers may still end while the process exits
    return *claims;
}

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers, const char* name) {
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name) == 0) return true;
    return false;
}

// Line breaks in a header would start headers of their own.
std::string oneLine(std::string s) {
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

std::int64_t parseLength(const std::optional<std::string>& text) {
    if (!text || text->empty()) return -1;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return -1;
    return v;
}

// First and last byte positions of a "bytes a-b/c" Content-Range; nothing when absent or unreadable.
std::optional<std::pair<std::int64_t, std::int64_t>> rangeBounds(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    long long first = 0, last = 0;
    if (std::sscanf(text->c_str(), "bytes %lld-%lld", &first, &last) != 2 || first < 0 || last < first)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(first, last);
}

// Full length from a "bytes */N" or "bytes a-b/N" Content-Range, -1 when absent or unknown.
std::int64_t rangeTotal(const std::optional<std::string>& text) {
    if (!text) return -1;
    auto slash = text->rfind('/');
    if (slash == std::string::npos) return -1;
    return parseLength(text->substr(slash + 1));
}

// An absolute http or https address made only of the characters an address may hold, with every
// "%" starting an escape. Anything else (spaces, non-ASCII bytes, control characters) is refused
// before it is sent, rather than passed on as the server would never expect it.
bool isValidUrl(std::string_view url) {
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (lower(url[i]) != prefix[i]) return false;
        return true;
    };
    size_t hostAt = startsWith("http://") ? 7 : startsWith("https://") ? 8 : 0;
    if (hostAt == 0 || hostAt >= url.size() || url[hostAt] == '/' || url[hostAt] == '?' ||
        url[hostAt] == '#')
        return false;
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (size_t i = 0; i < url.size(); ++i) {
        char c = url[i];
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) continue;
        if (c == '%') {
            if (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2])) return false;
            i += 2;
            continue;
        }
        if (kAllowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

HttpError::Kind kindFor(CURLcode rc) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::TimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpError::BadUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpError::ConnectionFailure;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpError::Cancelled;
    default:
        return HttpError::Other;
    }
}

void publishHead(HttpRequest::Impl& impl, const ResponseHead& head) {
    impl.status = head.status;
    impl.responseHeaders = head.headers;
    impl.contentLength = head.contentLength;
}

void publishEnd(HttpRequest::Impl& impl, Outcome& out) {
    publishHead(impl, out.head);
    impl.body = std::move(out.body);
    impl.error = std::move(out.error);
    impl.finalUrl = std::move(out.finalUrl);
}

// Reports run only while the request is attached; the handler is copied first so that one which
// replaces or clears itself does not destroy the function that is running.
void callHead(HttpRequest& req) {
    auto& impl = req.impl();
    if (impl.detached || !req.onResponseHeaders) return;
    auto fn = req.onResponseHeaders;
    fn(req, impl.responseHeaders);
}

void callProgress(HttpRequest& req, std::int64_t received, std::int64_t total) {
    if (req.impl().detached || !req.onProgress) return;
    auto fn = req.onProgress;
    fn(req, received, total);
}

void callEnd(HttpRequest& req) {
    auto& impl = req.impl();
    if (!impl.detached) {
        auto fn = impl.error ? req.onFailed : req.onFinished;
        if (fn) fn(req);
    }
}

} // namespace

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        cookieShare = curl_share_init();
        curl_share_setopt(cookieShare, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(cookieShare, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(cookieShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(cookieShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    });
}

Transfer::Transfer(std::shared_ptr<HttpRequest> req, Delivery delivery)
    : req_(std::move(req)), delivery_(delivery) {
    wantHeaders_ = req_->impl().wantHeaders;
    wantProgress_ = req_->impl().wantProgress;
}

Transfer::~Transfer() {
    if (file_ >= 0) closeFile(file_);
    releaseFile();
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

bool Transfer::prepare() {
    ensureCurl();
    auto& im = impl();
    im.bytesRead = 0;
    if (!isValidUrl(im.url)) {
        abort(HttpError::BadUrl, "not a valid address: " + im.url.substr(0, 200));
        return false;
    }
    easy_ = curl_easy_init();
    if (!easy_) {
        abort(HttpError::Other, "could not create a transfer");
        return false;
    }
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, im.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, im.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SHARE, cookieShare);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk

    // Silence for the whole time-out ends the request: no connection, or no byte of the answer
    // (checked in the progress callback; libcurl's low-speed limit averages over several seconds).
    timeout_ = std::chrono::duration<double>(im.timeoutSeconds > 0 ? im.timeoutSeconds : 10);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count() * 1000));
    lastActivity_ = std::chrono::steady_clock::now();
    lastProgress_ = lastActivity_; // a body that arrives within one interval gets only the last report
    if (im.totalTimeoutSeconds > 0) deadline_ = Clock::now() + im.totalTimeoutSeconds;

    if (!im.persistent) {
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    }

    for (const auto& [name, value] : im.headers)
        headerList_ = curl_slist_append(headerList_, (oneLine(name) + ": " + oneLine(value)).c_str());
    if (im.allowCompressed)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
    else if (!hasHeader(im.headers, "Accept-Encoding"))
        headerList_ = curl_slist_append(headerList_, "Accept-Encoding: identity");
    if (!hasHeader(im.headers, "User-Agent"))
        curl_easy_setopt(e, CURLOPT_USERAGENT, HttpRequest::defaultUserAgent().c_str());

    if (im.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (im.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (im.method == "POST") {
        const std::string form = formUrlEncode(im.postFields);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, form.c_str());
        if (!hasHeader(im.headers, "Content-Type"))
            headerList_ = curl_slist_append(headerList_,
                                            "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, im.method.c_str());
    }

    tempFile_ = im.temporaryFile();
    if (!tempFile_.empty()) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kFileReceiveBuffer);
    if (!tempFile_.empty() && im.allowResume) {
        std::error_code ec;
        auto size = std::filesystem::file_size(tempFile_, ec);
        if (!ec && size > 0) {
            resumeOffset_ = static_cast<std::int64_t>(size);
            headerList_ = curl_slist_append(headerList_,
                                            ("Range: bytes=" + std::to_string(resumeOffset_) + "-").c_str());
        }
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    return true;
}

size_t Transfer::headerCallback(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->lastActivity_ = std::chrono::steady_clock::now();
    std::string_view line(data, n);
    if (line == "\r\n" || line == "\n") return t->headEnded() ? n : 0;
    t->headerLine(line);
    return n;
}

void Transfer::headerLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer) starts a new head.
        head_ = ResponseHead{};
        auto space = line.find(' ');
        if (space != std::string_view::npos)
            head_.status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    for (auto& [n, v] : head_.headers) {
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
            v += ", " + value;
            return;
        }
    }
    head_.headers.emplace(std::move(name), std::move(value));
}

bool Transfer::headEnded() {
    if (head_.status / 100 == 1) return true; // interim answer, the real one follows
    head_.contentLength = parseLength(findHeader(head_.headers, "Content-Length"));
    auto encoding = findHeader(head_.headers, "Content-Encoding");
    // The length of an encoded body says nothing about the bytes that arrive decoded.
    expectedBytes_ = encoding && *encoding != "identity" ? -1 : head_.contentLength;
    const bool redirect = head_.status / 100 == 3 && findHeader(head_.headers, "Location");
    if (!redirect && !tempFile_.empty() && !chooseSink()) return false;
    deliverHead(head_);
    lastActivity_ = std::chrono::steady_clock::now(); // time spent in the report is not silence
    return !impl().cancelled;
}

bool Transfer::chooseSink() {
    const auto range = findHeader(head_.headers, "Content-Range");
    if (head_.status == 200) {
        sink_ = Sink::Truncate;
        baseOffset_ = 0;
    } else if (head_.status == 206 && resumeOffset_ > 0) {
        auto bounds = rangeBounds(range);
        if (!bounds || bounds->first != resumeOffset_) {
            discardFile_ = true;
            abort(HttpError::WrongSize, "the server answered a byte range that does not continue the file");
            return false;
        }
        sink_ = Sink::Append;
        baseOffset_ = resumeOffset_;
        rangeEnd_ = bounds->second;
        rangeTotal_ = rangeTotal(range);
    } else if (head_.status == 416 && resumeOffset_ > 0) {
        if (rangeTotal(range) != resumeOffset_) {
            discardFile_ = true;
            abort(HttpError::WrongSize, "the partial file does not fit the server's file");
            return false;
        }
        // The temporary already holds the whole file (the last run ended before the move).
        sink_ = Sink::Complete;
    } else {
        // Error pages, and answers this download did not ask for, never touch what was downloaded.
        sink_ = Sink::Memory;
    }
    // A file that says it will outgrow the cap is refused before a byte of it is written.
    std::int64_t stated = -1;
    if (sink_ == Sink::Truncate && expectedBytes_ >= 0) stated = expectedBytes_;
    if (sink_ == Sink::Append)
        stated = std::max(rangeTotal_, expectedBytes_ >= 0 ? baseOffset_ + expectedBytes_ : -1);
    if (sink_ == Sink::Complete) stated = resumeOffset_;
    if (stated >= 0 && !fileFits(stated)) {
        tooLargeFile();
        return false;
    }
    return true;
}

bool Transfer::fileFits(std::int64_t bytes) const {
    const auto& cap = impl().maxFileBytes;
    return !cap || bytes <= *cap;
}

void Transfer::tooLargeFile() {
    discardFile_ = true;
    abort(HttpError::TooLarge, "the file is larger than " + std::to_string(*impl().maxFileBytes) + " bytes");
}

size_t Transfer::writeCallback(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    return t->write(data, n) ? n : CURL_WRITEFUNC_ERROR;
}

bool Transfer::write(const char* data, size_t n) {
    auto& im = impl();
    lastActivity_ = std::chrono::steady_clock::now();
    if (im.cancelled) return false;
    if (sink_ == Sink::Memory || sink_ == Sink::Complete) {
        if (static_cast<std::int64_t>(body_.size() + n) > im.maxBodyBytes) {
            abort(HttpError::TooLarge,
                  "the answer is larger than " + std::to_string(im.maxBodyBytes) + " bytes");
            return false;
        }
        body_.append(data, n);
    } else {
        // Checked as the bytes come: a server that never says how long its answer is, or says
        // less than it sends, cannot fill the disk.
        if (!fileFits(baseOffset_ + received_ + static_cast<std::int64_t>(n))) {
            tooLargeFile();
            return false;
        }
        if (file_ < 0 && !openFile()) return false;
        if (!writeAll(file_, data, n)) {
            abort(HttpError::FileError, "cannot write " + tempFile_ + ": " + std::strerror(errno));
            return false;
        }
    }
    recordBytesReceived(static_cast<std::int64_t>(n));
    im.bytesRead += static_cast<std::int64_t>(n);
    received_ += static_cast<std::int64_t>(n);

    auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ >= progressInterval) {
        lastProgress_ = now;
        deliverProgress(received_ + baseOffset_, expectedBytes_ >= 0 ? expectedBytes_ + baseOffset_ : -1);
        lastActivity_ = std::chrono::steady_clock::now();
    }
    return !im.cancelled;
}

bool Transfer::openFile() {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (sink_ == Sink::Append ? O_APPEND : O_TRUNC);
    do {
        file_ = ::open(tempFile_.c_str(), flags, 0666);
    } while (file_ < 0 && errno == EINTR);
    if (file_ < 0) abort(HttpError::FileError, "cannot open " + tempFile_ + ": " + std::strerror(errno));
    return file_ >= 0;
}

int Transfer::progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (t->impl().cancelled) return 1;
    if (std::chrono::steady_clock::now() - t->lastActivity_ > t->timeout_) {
        t->abort(HttpError::TimedOut, "no data for " + std::to_string(t->timeout_.count()) + " seconds");
        return 1;
    }
    if (t->deadline_ && Clock::now() >= *t->deadline_) {
        t->abort(HttpError::TimedOut, "not done within " +
                                          std::to_string(t->impl().totalTimeoutSeconds) + " seconds");
        return 1;
    }
    return 0;
}

void Transfer::abort(HttpError::Kind kind, std::string message) {
    if (!abortError_) abortError_ = HttpError{kind, std::move(message)};
}

// A body that is not what its answer states is a failure, whatever the status said: its length
// against the Content-Length, and for a file, at least one byte and a range that ends the file.
std::optional<HttpError> Transfer::wholeBodyError() const {
    if (impl().method == "HEAD") return std::nullopt;
    auto wrong = [](std::string message) { return HttpError{HttpError::WrongSize, std::move(message)}; };
    if (expectedBytes_ >= 0 && received_ != expectedBytes_)
        return wrong("the body has " + std::to_string(received_) + " bytes where its answer says " +
                     std::to_string(expectedBytes_));
    if (sink_ != Sink::Truncate && sink_ != Sink::Append) return std::nullopt;
    if (received_ == 0) return wrong("the answer was empty");
    if (sink_ == Sink::Append) {
        if (received_ != rangeEnd_ - resumeOffset_ + 1)
            return wrong("the body is not as long as the byte range it stands for");
        // A consistent range that stops short of the end is kept: the next run continues after it.
        if (rangeTotal_ < 0 || rangeEnd_ + 1 != rangeTotal_)
            return HttpError{HttpError::Other, "the server sent only part of the file"};
    }
    return std::nullopt;
}

std::optional<HttpError> Transfer::settleFile() {
    if (sink_ == Sink::Memory) return std::nullopt;
    if (sink_ != Sink::Complete) {
        if (file_ < 0 && !openFile()) return abortError_;
        const bool flushed = closeFile(file_) == 0;
        file_ = -1;
        if (!flushed) return HttpError{HttpError::FileError, "cannot write " + tempFile_};
    }
    std::error_code ec;
    std::filesystem::rename(tempFile_, impl().destinationPath, ec);
    if (ec)
        return HttpError{HttpError::FileError,
                         "cannot move " + tempFile_ + " to " + impl().destinationPath + ": " + ec.message()};
    return std::nullopt;
}

std::optional<HttpError> Transfer::endError(CURLcode rc) {
    if (impl().cancelled && rc != CURLE_OK)
        return HttpError{HttpError::Cancelled, "the request was cancelled"};
    if (abortError_) return abortError_;
    if (rc != CURLE_OK)
        return HttpError{kindFor(rc), errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(rc)};
    if (auto wrong = wholeBodyError()) {
        discardFile_ = wrong->kind == HttpError::WrongSize && sink_ != Sink::Memory;
        return wrong;
    }
    return settleFile();
}

bool Transfer::tryClaimFile() {
    const std::string path = impl().temporaryFile();
    if (claimed_ || path.empty()) return true;
    auto& claims = fileClaims();
    std::lock_guard lock(claims.mutex);
    claimed_ = claims.held.insert(path).second;
    return claimed_;
}

bool Transfer::claimFile() {
    const std::string path = impl().temporaryFile();
    if (claimed_ || path.empty()) return true;
    auto& claims = fileClaims();
    std::unique_lock lock(claims.mutex);
    while (!claims.held.insert(path).second) {
        if (impl().cancelled) return false;
        claims.freed.wait_for(lock, std::chrono::milliseconds(50));
    }
    claimed_ = true;
    return true;
}

void Transfer::releaseFile() {
    if (!claimed_) return;
    claimed_ = false;
    auto& claims = fileClaims();
    {
        std::lock_guard lock(claims.mutex);
        claims.held.erase(impl().temporaryFile());
    }
    claims.freed.notify_all();
}

void Transfer::finish(CURLcode rc) {
    auto& im = impl();
    std::optional<HttpError> error = endError(rc);
    // Only a transfer that holds the file may remove it: one cancelled before it got the file must
    // not take it from the transfer that has it.
    const bool dropTemporary = error && claimed_ && (discardFile_ || im.removeTemporaryOnFailure);
    if (file_ >= 0) {
        closeFile(file_); // otherwise a failed download keeps its temporary file for a later resume
        file_ = -1;
    }
    if (dropTemporary) {
        std::error_code ec;
        std::filesystem::remove(im.temporaryFile(), ec);
    }
    // Closed (and moved or dropped): the next transfer of this file may measure it now.
    releaseFile();

    std::string finalUrl = im.url;
    if (easy_) {
        long status = 0;
        if (curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0)
            head_.status = static_cast<int>(status);
        char* effective = nullptr;
        if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            finalUrl = effective;
    }
    std::optional<Progress> last;
    if (received_ > 0 && !error) last = Progress{received_ + baseOffset_, expectedBytes_ >= 0 ? expectedBytes_ + baseOffset_ : -1};
    im.done = true;
    if (auto hook = im.completionHook) hook();
    deliverEnd(Outcome{head_, std::move(body_), std::move(error), std::move(finalUrl)}, last);
}

void Transfer::deliverHead(const ResponseHead& head) {
    auto req = req_;
    switch (delivery_) {
    case Delivery::Async:
        // Nobody to tell: the end report publishes the head with everything else.
        if (wantHeaders_)
            dispatch::async([req, head] {
                publishHead(req->impl(), head);
                callHead(*req);
            });
        break;
    case Delivery::SyncMain:
        publishHead(req->impl(), head);
        callHead(*req);
        break;
    case Delivery::SyncOther:
        // The caller's thread waits, so the handler sees this answer's head while the request runs
        // and can still stop it.
        publishHead(req->impl(), head);
        if (wantHeaders_) dispatch::syncMain([&] { callHead(*req); });
        break;
    }
}

void Transfer::deliverProgress(std::int64_t received, std::int64_t total) {
    auto req = req_;
    switch (delivery_) {
    case Delivery::Async:
        if (wantProgress_) dispatch::async([req, received, total] { callProgress(*req, received, total); });
        break;
    case Delivery::SyncMain:
        callProgress(*req, received, total);
        break;
    case Delivery::SyncOther:
        if (wantProgress_) dispatch::syncMain([&] { callProgress(*req, received, total); });
        break;
    }
}

// The last progress report (the whole body) and the end report; asynchronous ones go to the main
// thread together, as one task.
void Transfer::deliverEnd(Outcome outcome, std::optional<Progress> last) {
    auto req = req_;
    switch (delivery_) {
    case Delivery::Async:
        dispatch::async([req, out = std::move(outcome), last, progress = wantProgress_]() mutable {
            if (last && progress) callProgress(*req, last->received, last->total);
            publishEnd(req->impl(), out);
            callEnd(*req);
        });
        break;
    case Delivery::SyncMain:
        if (last) callProgress(*req, last->received, last->total);
        publishEnd(req->impl(), outcome);
        callEnd(*req);
        break;
    case Delivery::SyncOther:
        if (last) deliverProgress(last->received, last->total);
        // Readable by the caller at once; the reports follow on the main thread.
        publishEnd(req->impl(), outcome);
        dispatch::async([req] { callEnd(*req); });
        break;
    }
}

} // namespace platform::net
