/*
 * A network client that keeps at most one GET and one POST request at a time. startRequestGet and
 * startRequestPost build the address or form fields. attach then installs weak callbacks and the
 * request key. When a request finishes, the body is handed on raw in webFetch mode, or decoded by
 * ReplyDecoder and reported as success only for an object with status 200. The client must live in
 * a shared_ptr, because attach takes weak_from_this and the reports take shared_from_this. The
 * destructor and cancelRequest drop callbacks before cancelling.
 */
#include "core/Communication.h"

#include "core/AppState.h"
#include "core/NSString_DES.h"
#include "core/ReplyDecoder.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Settings.h"
#include "platform/net/UrlEscape.h"

using json = platform::Json;
using platform::net::HttpRequest;

namespace {

// Base64 turns every 3 bytes into 4 characters, rounding up. For example, an area of 8 bytes gives
// (8+2)/3*4 = 12.
constexpr std::int64_t kMaxEncipheredBody = (NSString_DES::kOutputArea + 2) / 3 * 4;

const char* const kRawUserAgent =
    "AppleCoreMedia/1.0.0.11A501 (iPhone; U; CPU OS 7_0_2 like Mac OS X; zh_cn)";

// The plain text form of a parameter value: texts as they are, numbers in decimal.
std::string plainText(const json& value) {
    // Conversions: true gives "1", null gives "" and 3 gives "3". Arrays and objects become their
    // JSON text.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_null()) return "";
    return value.dump();
}

// Reads back the key that attach stored in the request's userInfo. Any other shape gives no key.
std::optional<std::string> requestKeyOf(const HttpRequest& request) {
    const json& info = request.userInfo();
    if (!info.is_object()) return std::nullopt;
    auto it = info.find("requestKey");
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

// Unlike create, init sets a delegate and turns deciphering on.
std::shared_ptr<Communication> Communication::init(std::shared_ptr<RequestDelegate> delegate) {
    auto comm = std::make_shared<Communication>();
    comm->requestDelegate_ = std::move(delegate);
    comm->needDecrypt_ = true;
    return comm;
}

std::shared_ptr<Communication> Communication::create() {
    return std::make_shared<Communication>();
}

Communication::~Communication() {
    // Callbacks are cleared before cancelling, so a cancellation reports nothing back.
    if (getRequest_) getRequest_->clearDelegatesAndCancel();
    if (postRequest_) postRequest_->clearDelegatesAndCancel();
}

std::optional<std::string> Communication::buildUrl(const std::string& path, int apiType) {
    switch (apiType) {
    // Type 0 maps to the frontend base and 1 to the backend base. Any other value gives nothing,
    // so callers must check the result.
    case 0:
        return AppState::shared().frontend_base() + path;
    case 1:
        return AppState::shared().backend_base() + path;
    default:
        return std::nullopt;
    }
}

void Communication::startRequestGet(const std::string& url, const std::optional<std::string>& requestKey,
                                    const std::optional<json>& params) {
    urlStr_ = url;
    requestParams_ = params;
    if (!webFetch_) {
        const auto& device = platform::Device::current();
        using platform::net::percentEscape;
        urlStr_ += (urlStr_.find('?') == std::string::npos ? "?v=" : "&v=") + percentEscape(device.shortVersion());
        urlStr_ += "&app=" + percentEscape(device.bundleIdentifier());
        urlStr_ += "&deviceid=" + percentEscape(device.identifierForVendor());
        urlStr_ += std::string("&devicetype=") + (device.isPad() ? "1" : "0");
        // Values come from the operator, a push or the user: each is escaped, so none can add a
        // parameter of its own or break the address.
        if (params && params->is_object())
            for (const auto& [key, value] : params->items())
                urlStr_ += "&" + percentEscape(key) + "=" + percentEscape(plainText(value));
    }

    getRequest_ = HttpRequest::create(urlStr_);
    getRequest_->setShouldAttemptPersistentConnection(false);
    // Raw fetches leave the address unchanged and send a fixed user agent unless
    // webFetchUserAgent_ overrides it.
    if (webFetch_) {
        getRequest_->addRequestHeader("User-Agent", webFetchUserAgent_.value_or(kRawUserAgent));
        getRequest_->addRequestHeader("Accept", "*/*");
    }
    attach(*getRequest_, requestKey);
    // Keep the request alive through a synchronous start even if a report replaces getRequest_.
    auto request = getRequest_;
    // isSync_ affects only GET. POST is always started asynchronously.
    if (isSync_)
        request->startSynchronous();
    else
        request->startAsynchronous();
}

void Communication::startRequestPost(const std::string& url, const std::optional<std::string>& requestKey,
                                     const std::optional<json>& params) {
    urlStr_ = url;
    requestParams_ = params;
    postRequest_ = HttpRequest::create(url);
    postRequest_->setShouldAttemptPersistentConnection(false);
    postRequest_->setPostValue("app", platform::Device::current().bundleIdentifier());
    // Parameters become form fields with the same text rules as GET query values.
    if (params && params->is_object())
        for (const auto& [key, value] : params->items())
            postRequest_->setPostValue(key, plainText(value));
    attach(*postRequest_, requestKey);
    postRequest_->startAsynchronous();
}

void Communication::attach(HttpRequest& request, const std::optional<std::string>& requestKey) {
    // An enciphered reply longer than the Base64 text of the cipher's whole area can never
    // decipher: reading stops there and the request fails.
    if (!webFetch_ && needDecrypt_) request.setMaxBodyBytes(kMaxEncipheredBody);
    // Reports reach the client only while it exists; a reply after its end is dropped.
    std::weak_ptr<Communication> weak = weak_from_this();
    // Headers matter only in raw mode. Asking for them otherwise would make a synchronous GET on
    // another thread wait for the main thread to take its header report.
    if (webFetch_)
        request.onResponseHeaders = [weak](HttpRequest& r, const platform::net::Headers& headers) {
            if (auto self = weak.lock()) self->requestDidReceiveResponseHeaders(r, headers);
        };
    request.onFinished = [weak](HttpRequest& r) {
        if (auto self = weak.lock()) self->requestFinished(r);
    };
    request.onFailed = [weak](HttpRequest& r) {
        if (auto self = weak.lock()) self->requestFailed(r);
    };
    // The key is stored on the request as well, and requestFinished reads it from there. Each
    // reply therefore carries its own request's key even if requestKey_ has changed since.
    if (requestKey) {
        requestKey_ = requestKey;
        request.setUserInfo(json{{"requestKey", *requestKey}});
    }
}

void Communication::cancelRequest() {
    if (getRequest_) {
        getRequest_->clearDelegatesAndCancel();
        // Resetting the pointer after cancelling keeps the destructor from cancelling the same
        // request again.
        getRequest_.reset();
    }
    if (postRequest_) {
        postRequest_->clearDelegatesAndCancel();
        postRequest_.reset();
    }
}

void Communication::requestDidReceiveResponseHeaders(HttpRequest&, const platform::net::Headers& headers) {
    if (!webFetch_) return;
    auto delegate = requestDelegate_;
    if (delegate && delegate->respondsTo(RequestDelegate::DidReceiveResponseHeaders))
        delegate->apiRequestdidReceiveResponseHeaders(*this, headers);
}

void Communication::requestFinished(HttpRequest& request) {
    // The strong reference keeps the client alive until the report returns.
    auto self = shared_from_this(); // a delegate may let go of the client while it is told
    apiRes_ = std::make_shared<ApiResponse>();
    std::optional<std::string> body = request.responseString();
    // A missing or empty body is a failure in every mode.
    if (!body || body->empty()) {
        reportFailure();
        return;
    }
    const std::optional<std::string> key = requestKeyOf(request);

    if (webFetch_) {
        // The raw body is stored as a JSON string, not parsed.
        apiRes_->setData(json(std::move(*body)));
        if (key) apiRes_->setRequestKey(*key);
        reportSuccess(apiRes_);
        return;
    }

    // The decoder's envelope replaces the empty response created above.
    ReplyDecoder::Reply reply = ReplyDecoder::decode(*body, needDecrypt_, platform::Settings::envelopeKey());
    apiRes_ = reply.envelope;
    // A reply with no text counts as success but carries no response.
    if (reply.outcome == ReplyDecoder::Outcome::NoText) {
        reportSuccess(nullptr);
        return;
    }
    if (key) apiRes_->setRequestKey(*key);
    // Success needs a decoded object whose status is 200. Anything else is reported as failure.
    if (reply.outcome == ReplyDecoder::Outcome::Object && apiRes_->status() == 200)
        reportSuccess(apiRes_);
    else
        reportFailure();
}

void Communication::requestFailed(HttpRequest&) {
    auto self = shared_from_this();
    reportFailure();
}

void Communication::reportSuccess(std::shared_ptr<ApiResponse> response) {
    auto delegate = requestDelegate_;
    if (delegate && delegate->respondsTo(RequestDelegate::DidSucceed))
        delegate->apiRequestDidSucceed(std::move(response), *this);
}

void Communication::reportFailure() {
    auto delegate = requestDelegate_;
    // Failures always pass a null response, so the delegate gets no response object with them.
    if (delegate && delegate->respondsTo(RequestDelegate::DidFailed))
        delegate->apiRequestDidFailed(nullptr, *this);
}
