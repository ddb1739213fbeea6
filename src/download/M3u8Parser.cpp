/*
 * Finds a stream address for an episode page and reports it once to the delegate. startParse
 * either loads the page address in the hidden web view, or first fetches the page through
 * Communication and loads its HTML there; both paths then start a timer that evaluates the script
 * on each tick. A web address from the script stops the timer and is fetched as a candidate.
 * Either a large enough Content-Length header or a body that reads as a playlist ends the search
 * with success; otherwise polling resumes. The search_ counter, copied into Bridge and into each
 * script callback, lets late reports from an ended search be dropped.
 */
#include "download/M3u8Parser.h"

#include "core/AppState.h"
#include "core/Base64.h"
#include "core/Communication.h"
#include "download/LocalPlaylist.h"
#include "download/M3u8Text.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kHtmlKey = "htmlContent";
constexpr const char* kCheckKey = "checkM3u8";
constexpr const char* kUserAgentKey = "UserAgent";

// With no request the status counts as 0, so it is treated as a failure.
bool isSuccessStatus(Communication& comm) {
    const auto& req = comm.getRequest();
    int status = req ? req->responseStatusCode() : 0;
    return status >= 200 && status < 300;
}

bool nonEmpty(const std::optional<std::string>& s) {
    return s && !s->empty();
}

} // namespace

// Forwards the API client's reports without the client keeping the finder alive.
struct M3u8Parser::Bridge : RequestDelegate {
    std::weak_ptr<M3u8Parser> parser;
    std::uint64_t search = 0;

    // Gives nothing once the parser is gone, stopped, or running a newer search, because each
    // startParse increments search_ and makes a new Bridge.
    std::shared_ptr<M3u8Parser> current() const {
        auto p = parser.lock();
        return p && p->searching_ && p->search_ == search ? p : nullptr;
    }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override {
        if (auto p = current()) {
            std::string body;
            if (response && response->data() && response->data()->is_string())
                body = response->data()->get<std::string>();
            // Falls back to the communication's own key when no response object came.
            std::optional<std::string> key = response ? response->requestKey() : comm.requestKey();
            p->pageOrCandidateArrived(comm, body, key);
        }
    }
    void apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) override {
        if (auto p = current()) p->requestFailed();
    }
    void apiRequestdidReceiveResponseHeaders(Communication& comm,
                                             const platform::net::Headers& headers) override {
        if (auto p = current()) p->candidateHeaders(comm, headers);
    }
};

// The constructor is private, so a plain new is used instead of make_shared; shared ownership is
// required because startParse and fetchM3u8 call weak_from_this.
std::shared_ptr<M3u8Parser> M3u8Parser::create() {
    return std::shared_ptr<M3u8Parser>(new M3u8Parser());
}

// Ends a running search without telling the delegate, since stopParse never reports.
M3u8Parser::~M3u8Parser() {
    if (searching_) stopParse();
}

void M3u8Parser::webviewSetup() {
    webview_ = platform::web::WebView::create();
    if (!webview_) return;
    webview_->setDelegate(this);
    webview_->setMediaPlaybackRequiresUserAction(true);
    webview_->setAllowsInlineMediaPlayback(false);
}

void M3u8Parser::startParse() {
    if (searching_) stopParse();
    ++search_;
    searching_ = true;
    fetchCount_ = 0;
    if (!webview_) webviewSetup();
    if (auto d = delegate()) d->m3u8ParseWillStartParse(*this);
    if (!searching_) // the delegate may have stopped it
        return;
    // setUserAgent_ records that the default was set, so stopParse removes it again.
    if (nonEmpty(specialUA_)) {
        platform::UserDefaults::standard().setObject(kUserAgentKey, *specialUA_);
        setUserAgent_ = true;
    }
    fetchJS_ = nonEmpty(specialJS_) ? *specialJS_ : kBuiltInScript;

    auto bridge = std::make_shared<Bridge>();
    bridge->parser = weak_from_this();
    bridge->search = search_;
    comm_ = Communication::init(bridge);
    comm_->setWebFetch(true);

    const std::string page = pageUrl_.value_or(std::string());
    // A missing web view or a page address that is not http(s) ends the search at once as a
    // failure.
    if (!webview_ || !LocalPlaylist::isWebAddress(page)) {
        fetchCompleted(true);
        return;
    }
    if (loadHtml_) {
        // The site's page is fetched as the site's pages are loaded: with its own agent.
        if (nonEmpty(specialUA_) && platform::web::WebView::isHeaderValue(*specialUA_))
            comm_->setWebFetchUserAgent(*specialUA_);
        comm_->startRequestGet(page, std::string(kHtmlKey), std::nullopt);
        // The agent is cleared right after the page request starts, so later candidate checks go
        // out without it.
        comm_->setWebFetchUserAgent(std::nullopt);
        return;
    }
    webview_->loadUrl(page);
    startPolling();
}

void M3u8Parser::startPolling() {
    checking_ = false;
    fetchTimer_.start(kPollInterval, [this] { fetchM3u8(); });
}

void M3u8Parser::stopTimer() {
    fetchTimer_.cancel();
}

void M3u8Parser::stopParse() {
    searching_ = false;
    checking_ = false;
    if (setUserAgent_) {
        platform::UserDefaults::standard().removeObject(kUserAgentKey);
        setUserAgent_ = false;
    }
    stopTimer();
    if (webview_) {
        webview_->setDelegate(nullptr);
        webview_->stopLoading();
        webview_.reset();
    }
    if (comm_) comm_->cancelRequest();
}

void M3u8Parser::fetchM3u8() {
    if (!searching_) return;
    // The count is tested before it grows: ticks at counts 0 through 30 evaluate the script, and
    // the tick at 31 reports failure, about 31 seconds at one tick per second.
    if (fetchCount_++ >= kMaxEvaluations) {
        fetchCompleted(true);
        return;
    }
    if (!webview_) return;
    std::weak_ptr<M3u8Parser> weak = weak_from_this();
    const std::uint64_t search = search_;
    webview_->evaluateJavaScript(fetchJS_, [weak, search](const std::string& value) {
        if (auto self = weak.lock()) self->scriptResult(search, value);
    });
}

void M3u8Parser::scriptResult(std::uint64_t search, const std::string& value) {
    // A result that arrives after the timer stopped, for instance while a candidate is being
    // checked, is dropped.
    if (!searching_ || search != search_ || value.empty() || !fetchTimer_.isActive()) return;
    // Only web addresses are fetched; anything else the page yields does not count.
    if (!LocalPlaylist::isWebAddress(value)) return;
    stopTimer();
    checking_ = true;
    comm_->startRequestGet(value, std::string(kCheckKey), std::nullopt);
}

void M3u8Parser::candidateHeaders(Communication& comm, const platform::net::Headers& headers) {
    const auto& key = comm.requestKey();
    // The page request's headers and failed responses are ignored.
    if (!key || *key == kHtmlKey || !isSuccessStatus(comm)) return;
    for (const auto& [name, value] : headers) {
        if (strcasecmp(name.c_str(), "Content-Length") != 0) continue;
        char* end = nullptr;
        long long length = std::strtoll(value.c_str(), &end, 10);
        // A length of at least 101 counts as a media file and ends the search before any body
        // arrives; "100" does not, and the body check decides. Only the first Content-Length
        // header is examined.
        if (end != value.c_str() && length >= 101) {
            resultUrl_ = comm.urlStr();
            fetchCompleted(false);
        }
        return;
    }
}

void M3u8Parser::pageOrCandidateArrived(Communication& comm, const std::string& body,
                                        const std::optional<std::string>& key) {
    if (key && *key == kHtmlKey) {
        if (webview_) webview_->loadHtml(body);
        startPolling();
        return;
    }
    // Counted in characters, as the text reads.
    std::size_t characters = 0;
    // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are not counted, so "é" (two
    // bytes) counts once.
    for (unsigned char c : body)
        characters += (c & 0xC0) != 0x80;
    // Short bodies and bodies without a segment entry send the search back to polling for another
    // address.
    if (isSuccessStatus(comm) && characters >= 51 && validateM3u8File(body)) {
        resultUrl_ = comm.urlStr();
        fetchCompleted(false);
        return;
    }
    startPolling();
}

void M3u8Parser::requestFailed() {
    fetchCompleted(true);
}

void M3u8Parser::fetchCompleted(bool failed) {
    // searching_ is already false when the delegate hears the result, so the delegate may start a
    // new search from its callback.
    stopParse();
    if (comm_) {
        comm_->cancelRequest();
        comm_->setGetRequest(nullptr);
    }
    std::optional<std::string> error;
    // Success needs both no failure and a non-empty resultUrl_.
    if (failed || !nonEmpty(resultUrl_)) error = "fetch error!";
    if (auto d = delegate()) d->m3u8ParseDidCompleted(*this, error);
}

bool M3u8Parser::validateM3u8File(const std::string& text) {
    return M3u8Text::hasSegmentEntry(text);
}

std::string M3u8Parser::resolverAddress() {
    return platform::Settings::resolverHost() + "/m3u8";
}

std::string M3u8Parser::resolverRequestUrl(const std::string& found, const std::string& vid,
                                           const std::string& version) {
    // The found address is Base64-encoded; vid and version are appended without encoding.
    return resolverAddress() + "?o=" + Base64::encode(found) + "&sid=" + vid + "&v=" + version;
}

bool M3u8Parser::webViewShouldStartLoad(platform::web::WebView&, const std::string& url,
                                        platform::web::NavigationType) {
    // The hidden page may only go to web addresses (and its own blank document).
    if (!LocalPlaylist::isWebAddress(url) && url != "about:blank") return false;
    auto list = AppState::shared().app_black_list();
    // With no list, or a list that is not an array, every web address is allowed; otherwise any
    // address containing a non-empty string entry is refused.
    if (!list || !list->is_array()) return true;
    for (const auto& fragment : *list) {
        if (!fragment.is_string()) continue;
        const auto& f = fragment.get_ref<const std::string&>();
        if (!f.empty() && url.find(f) != std::string::npos) return false;
    }
    return true;
}
