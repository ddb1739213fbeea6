// One run of a request through a libcurl easy handle: the set-up, the callbacks that collect the
// response (in memory or into the download's temporary file) and the reports. The network thread
// drives it for asynchronous requests, the caller's thread for synchronous ones.
#pragma once
#include "platform/net/HttpRequestImpl.h"

#include <chrono>
#include <curl/curl.h>

namespace platform::net {

// Initialises libcurl once for the process; every curl handle is made after it.
void ensureCurl();

class Transfer {
  public:
    Transfer(std::shared_ptr<HttpRequest> req, Delivery delivery);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Builds the easy handle; false when the request cannot be sent (finish() then reports why).
    bool prepare();
    CURL* easy() const { return easy_; }
    HttpRequest::Impl& impl() const { return req_->impl(); }
    // Ends the run with libcurl's result: settles the download file and delivers the end report.
    void finish(CURLcode rc);

    // A download holds its temporary file from before it measures it until it has closed it, so
    // that two transfers of one file never overlap. The try form answers at once; the other waits
    // until the file is free or the request is cancelled (then false). Always true without a file.
    bool tryClaimFile();
    bool claimFile();

  private:
    // Where the body goes: memory, the temporary file from its start or from its end, or memory
    // while the temporary file is already complete.
    enum class Sink { Memory, Truncate, Append, Complete };

    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static int progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    void headerLine(std::string_view line);
    bool headEnded(); // false stops the transfer
    bool chooseSink(); // false stops the transfer
    bool write(const char* data, size_t n);
    bool openFile();
    // Whether a file of `bytes` is within the request's cap; the other stops the transfer.
    bool fileFits(std::int64_t bytes) const;
    void tooLargeFile();
    void abort(HttpError::Kind kind, std::string message);
    std::optional<HttpError> wholeBodyError() const;
    std::optional<HttpError> settleFile();
    void releaseFile();
    std::optional<HttpError> endError(CURLcode rc);

    void deliverHead(const ResponseHead& head);
    void deliverProgress(std::int64_t received, std::int64_t total);
    struct Progress {
        std::int64_t received = 0;
        std::int64_t total = -1;
    };
    void deliverEnd(Outcome outcome, std::optional<Progress> last);

    std::shared_ptr<HttpRequest> req_;
    Delivery delivery_;
    bool wantHeaders_ = false;
    bool wantProgress_ = false;

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::optional<HttpError> abortError_;

    ResponseHead head_;
    std::string body_;
    Sink sink_ = Sink::Memory;
    std::string tempFile_;
    std::int64_t resumeOffset_ = 0; // size of the temporary file when the run began
    std::int64_t baseOffset_ = 0;   // bytes kept from before: resumeOffset_ once a 206 arrived
    int file_ = -1; // the temporary file, while it is open
    std::int64_t received_ = 0;
    std::int64_t expectedBytes_ = -1; // body bytes to come, -1 when unknown
    std::int64_t rangeEnd_ = -1;      // last byte of a 206's Content-Range
    std::int64_t rangeTotal_ = -1;    // the file's length a 206 states, -1 when it states none
    bool discardFile_ = false;        // the temporary cannot be resumed from: removed at the end
    bool claimed_ = false;
    std::optional<double> deadline_;  // on the platform clock
    std::chrono::steady_clock::time_point lastProgress_{};
    std::chrono::steady_clock::time_point lastActivity_{};
    std::chrono::duration<double> timeout_{10};
};

} // namespace platform::net
