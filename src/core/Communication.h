// The API client: sends GETs (with the app's identification query) and form POSTs to the
// operator's scripts and turns their enciphered reply envelopes into an ApiResponse, or in raw
// mode (webFetch) fetches any address and hands its body over unchanged. Every outcome goes to
// the delegate on the main thread. Each owner keeps one client and tells replies apart by the
// request key it gives each request.
//
// Create clients with init()/create(): the client must live in a shared_ptr so that a reply
// arriving after it is gone reports nothing. The client holds its delegate strongly.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "core/ApiResponse.h"
#include "core/RequestDelegate.h"
#include "platform/net/HttpRequest.h"

class Communication : public std::enable_shared_from_this<Communication> {
  public:
    // A client with that delegate, deciphering replies; synchronous and raw mode off.
    static std::shared_ptr<Communication> init(std::shared_ptr<RequestDelegate> delegate);
    // A client without delegate and with every flag off.
    static std::shared_ptr<Communication> create();

    Communication() = default;
    ~Communication(); // cancels the current GET and POST
    Communication(const Communication&) = delete;
    Communication& operator=(const Communication&) = delete;

    // The frontend base (kind 0) or backend base (kind 1) followed by the path; nothing for other
    // kinds. The bases are read from AppState at every call.
    static std::optional<std::string> buildUrl(const std::string& path, int apiType);

    // A GET of the address; in normal mode with "v", "app", "deviceid", "devicetype" and the
    // parameters appended as a query, every name and value percent-escaped (the address itself
    // is taken as it is). Synchronous when isSync() is on.
    void startRequestGet(const std::string& url, const std::optional<std::string>& requestKey,
                         const std::optional<platform::Json>& params);
    // A form POST with the field "app" and the parameters; always asynchronous.
    void startRequestPost(const std::string& url, const std::optional<std::string>& requestKey,
                          const std::optional<platform::Json>& params);
    // Cancels the current GET and POST; nothing more of them is reported.
    void cancelRequest();

    const std::string& urlStr() const { return urlStr_; }
    void setUrlStr(std::string s) { urlStr_ = std::move(s); }
    const std::optional<std::string>& requestKey() const { return requestKey_; }
    void setRequestKey(std::optional<std::string> key) { requestKey_ = std::move(key); }
    const std::optional<platform::Json>& requestParams() const { return requestParams_; }
    void setRequestParams(std::optional<platform::Json> p) { requestParams_ = std::move(p); }
    const std::shared_ptr<platform::net::HttpRequest>& postRequest() const { return postRequest_; }
    void setPostRequest(std::shared_ptr<platform::net::HttpRequest> r) { postRequest_ = std::move(r); }
    const std::shared_ptr<platform::net::HttpRequest>& getRequest() const { return getRequest_; }
    void setGetRequest(std::shared_ptr<platform::net::HttpRequest> r) { getRequest_ = std::move(r); }
    bool isSync() const { return isSync_; }
    void setIsSync(bool on) { isSync_ = on; }
    bool webFetch() const { return webFetch_; }
    void setWebFetch(bool on) { webFetch_ = on; }
    // The User-Agent of raw page fetches started from now on; a fixed media agent when unset.
    const std::optional<std::string>& webFetchUserAgent() const { return webFetchUserAgent_; }
    void setWebFetchUserAgent(std::optional<std::string> ua) { webFetchUserAgent_ = std::move(ua); }
    bool needDecrypt() const { return needDecrypt_; }
    void setNeedDecrypt(bool on) { needDecrypt_ = on; }
    // The envelope of the last reply that arrived (kept through a transport failure).
    const std::shared_ptr<ApiResponse>& apiRes() const { return apiRes_; }
    void setApiRes(std::shared_ptr<ApiResponse> r) { apiRes_ = std::move(r); }
    const std::shared_ptr<RequestDelegate>& requestDelegate() const { return requestDelegate_; }
    void setRequestDelegate(std::shared_ptr<RequestDelegate> d) { requestDelegate_ = std::move(d); }

    // Reports of the HTTP requests, on the main thread.
    void requestDidReceiveResponseHeaders(platform::net::HttpRequest& request,
                                          const platform::net::Headers& headers);
    void requestFinished(platform::net::HttpRequest& request);
    void requestFailed(platform::net::HttpRequest& request);

  private:
    void attach(platform::net::HttpRequest& request, const std::optional<std::string>& requestKey);
    void reportSuccess(std::shared_ptr<ApiResponse> response);
    void reportFailure();

    std::string urlStr_;
    std::optional<std::string> requestKey_;
    std::optional<platform::Json> requestParams_;
    std::shared_ptr<platform::net::HttpRequest> postRequest_;
    std::shared_ptr<platform::net::HttpRequest> getRequest_;
    bool isSync_ = false;
    bool webFetch_ = false;
    std::optional<std::string> webFetchUserAgent_;
    bool needDecrypt_ = false;
    std::shared_ptr<ApiResponse> apiRes_;
    std::shared_ptr<RequestDelegate> requestDelegate_;
};
