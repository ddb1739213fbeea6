#include "platform/web/WebView.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>

namespace platform::web {

namespace {

NavigationType navigationTypeOf(WebKitNavigationType t) {
    switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::FormResubmitted;
    default:
        return NavigationType::Other;
    }
}

std::string textOfValue(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return {};
    char* s = jsc_value_to_string(value);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

} // namespace

struct WebView::Impl {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GCancellable* cancellable = nullptr;
    std::string engineUserAgent;
    // A page fetched here because its agent is one the engine refuses (see loadUrl): the request
    // of its current hop, the address asked for, how many redirects led here, the agent sent.
    std::shared_ptr<platform::net::HttpRequest> pageFetch;
    std::string pageFetchUrl;
    int pageFetchRedirects = 0;
    std::string pageFetchAgent;
    // The address of a fetched page that its delegate already allowed.
    std::string approvedUrl;
    bool agentScript = false;
    // Shared with pending script callbacks so they can tell that the view is gone.
    std::shared_ptr<WebView*> alive;
};

namespace {

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
    auto* self = static_cast<WebView*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE; // responses: the engine's default
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    NavigationType kind = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    bool allow = true;
    if (self->takeApproval(uri ? uri : ""))
        allow = true;
    else if (WebViewDelegate* d = self->delegate())
        allow = d->webViewShouldStartLoad(*self, uri ? uri : "", kind);
    if (!allow || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A hidden view opens no windows.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebView*>(data);
    if (event == WEBKIT_LOAD_FINISHED)
        if (WebViewDelegate* d = self->delegate()) d->webViewDidFinishLoad(*self);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<WebView*>(data);
    if (WebViewDelegate* d = self->delegate())
        d->webViewDidFailLoad(*self, error && error->message ? error->message : "load failed");
    return FALSE;
}

} // namespace

bool WebView::ensureToolkit() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = gtk_init_check(nullptr, nullptr); });
    return ok;
}

std::unique_ptr<WebView> WebView::create() {
    if (!ensureToolkit()) return nullptr;
    return std::unique_ptr<WebView>(new WebView());
}

WebView::WebView() : impl_(std::make_unique<Impl>()) {
    impl_->alive = std::make_shared<WebView*>(this);
    impl_->cancellable = g_cancellable_new();
    impl_->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(impl_->window), 320, 568);
    impl_->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(impl_->window), GTK_WIDGET(impl_->view));
    gtk_widget_show_all(impl_->window);

    WebKitSettings* settings = webkit_web_view_get_settings(impl_->view);
    impl_->engineUserAgent = webkit_settings_get_user_agent(settings);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(impl_->view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(impl_->view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(impl_->view, "load-failed", G_CALLBACK(onLoadFailed), this);
}

WebView::~WebView() {
    delegate_ = nullptr;
    *impl_->alive = nullptr;
    cancelPageFetch();
    g_cancellable_cancel(impl_->cancellable);
    g_signal_handlers_disconnect_by_data(impl_->view, this);
    webkit_web_view_stop_loading(impl_->view);
    gtk_widget_destroy(impl_->window);
    g_object_unref(impl_->cancellable);
}

namespace {

bool isTokenChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool skipToken(const std::string& s, size_t& i) {
    const size_t from = i;
    while (i < s.size() && isTokenChar(static_cast<unsigned char>(s[i])))
        ++i;
    return i > from;
}

bool skipProduct(const std::string& s, size_t& i) {
    if (!skipToken(s, i)) return false;
    if (i < s.size() && s[i] == '/') return skipToken(s, ++i);
    return true;
}

// A comment, nested ones and quoted pairs included; `i` is on its "(".
bool skipComment(const std::string& s, size_t& i) {
    int depth = 0;
    for (; i < s.size(); ++i) {
        const unsigned char c = s[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                ++i;
                return true;
            }
        } else if (c == '\\') {
            if (++i == s.size() || static_cast<unsigned char>(s[i]) < 0x20 ||
                static_cast<unsigned char>(s[i]) > 0x7e)
                return false;
        } else if ((c < 0x20 && c != '\t') || c > 0x7e) {
            return false;
        }
    }
    return false;
}

} // namespace

bool WebView::isEngineUserAgent(const std::string& ua) {
    size_t i = 0;
    if (!skipProduct(ua, i)) return false;
    while (i < ua.size()) {
        const size_t before = i;
        while (i < ua.size() && (ua[i] == ' ' || ua[i] == '\t'))
            ++i;
        if (i == before || i == ua.size()) return false;
        if (!(ua[i] == '(' ? skipComment(ua, i) : skipProduct(ua, i))) return false;
    }
    return true;
}

bool WebView::isHeaderValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7f;
    });
}

void WebView::applyUserAgent() {
    // As on the phone, a "UserAgent" user default stands in for the engine's own agent.
    std::string ua = customUserAgent_.value_or(std::string());
    if (ua.empty()) ua = platform::UserDefaults::standard().stringForKey("UserAgent").value_or(std::string());
    headerUserAgent_.reset();
    if (ua.empty()) {
        ua = impl_->engineUserAgent;
    } else if (!isEngineUserAgent(ua)) {
        // The engine would refuse it (and complain); its loads carry it as a header instead.
        if (isHeaderValue(ua)) headerUserAgent_ = ua;
        ua = impl_->engineUserAgent;
    }
    WebKitSettings* settings = webkit_web_view_get_settings(impl_->view);
    if (ua != webkit_settings_get_user_agent(settings)) webkit_settings_set_user_agent(settings, ua.c_str());
    showAgentToScripts();
}

void WebView::showAgentToScripts() {
    // The page's scripts read the site's agent too, as they would where the engine took it.
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(impl_->view);
    if (impl_->agentScript) webkit_user_content_manager_remove_all_scripts(scripts);
    impl_->agentScript = false;
    if (!headerUserAgent_) return;
    std::string quoted = "'";
    for (char c : *headerUserAgent_) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    quoted += "'";
    const std::string source =
        "Object.defineProperty(navigator, 'userAgent', {get: function () { return " + quoted + "; }});";
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
    impl_->agentScript = true;
}

namespace {

constexpr int kMaxRedirects = 10;
constexpr std::int64_t kMaxPageBytes = std::int64_t(4) << 20;
// However steadily a server drips, one hop of a page fetch ends by then.
constexpr double kHopSeconds = 30;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string lowered(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct ContentType {
    std::string mime;    // lower case; empty when the answer names none
    std::string charset; // empty when none, or not a plain name
};

// "text/html; charset=gbk" -> {"text/html", "gbk"}.
ContentType parseContentType(const std::string& value) {
    const std::string_view text = value;
    ContentType out;
    size_t semi = text.find(';');
    out.mime = lowered(trimmed(text.substr(0, semi)));
    while (semi != std::string_view::npos) {
        const size_t next = text.find(';', semi + 1);
        const std::string_view param =
            text.substr(semi + 1, next == std::string_view::npos ? std::string_view::npos : next - semi - 1);
        semi = next;
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos || lowered(trimmed(param.substr(0, eq))) != "charset") continue;
        std::string name = trimmed(param.substr(eq + 1));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return isTokenChar(static_cast<unsigned char>(c));
        });
        if (plain) out.charset = name;
        break;
    }
    return out;
}

bool isHtmlType(const std::string& mime) {
    return mime == "text/html" || mime == "application/xhtml+xml";
}

// A body without a type counts as HTML when it opens (after a byte-order mark and white space)
// with one of the tags that pages open with, and holds no NUL byte.
bool looksLikeHtml(std::string_view body) {
    if (body.find('\0') != std::string_view::npos) return false;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    while (!body.empty() && isSpace(body.front()))
        body.remove_prefix(1);
    if (body.substr(0, 4) == "<!--") return true;
    static constexpr std::string_view tags[] = {
        "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
        "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<meta"};
    for (std::string_view tag : tags) {
        if (body.size() <= tag.size()) continue;
        if (lowered(std::string(body.substr(0, tag.size()))) != tag) continue;
        const char after = body[tag.size()];
        if (after == ' ' || after == '>' || after == '\t' || after == '\n' || after == '\r') return true;
    }
    return false;
}

// The Location of a redirect answer; nothing for any other answer.
std::optional<std::string> redirectLocation(const platform::net::HttpRequest& request) {
    switch (request.responseStatusCode()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        break;
    default:
        return std::nullopt;
    }
    auto location = request.responseHeader("Location");
    if (!location || trimmed(*location).empty()) return std::nullopt;
    return trimmed(*location);
}

// `location` read against the address that answered with it; nothing unless it is a web address.
std::optional<std::string> redirectTarget(const std::string& from, const std::string& location) {
    GError* error = nullptr;
    char* resolved = g_uri_resolve_relative(from.c_str(), location.c_str(), G_URI_FLAGS_NONE, &error);
    if (!resolved) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string target = resolved;
    g_free(resolved);
    const char* scheme = g_uri_peek_scheme(target.c_str());
    if (!scheme || (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0))
        return std::nullopt;
    return target;
}

void releaseRequest(gpointer request) {
    delete static_cast<std::shared_ptr<platform::net::HttpRequest>*>(request);
}

} // namespace

bool WebView::mayLoad(const std::string& url) {
    return !delegate_ || delegate_->webViewShouldStartLoad(*this, url, NavigationType::Other);
}

void WebView::loadUrl(const std::string& url) {
    applyUserAgent();
    cancelPageFetch();
    if (!headerUserAgent_) {
        webkit_web_view_load_uri(impl_->view, url.c_str());
        return;
    }
    // The engine puts its own agent on every request it sends, even one that carries another.
    // So the page itself is fetched here with the site's agent and shown under its final address;
    // what the page then loads goes out with the engine's agent. Every address on the way is the
    // delegate's to refuse, as it would be in the engine.
    if (!mayLoad(url)) return;
    impl_->pageFetchUrl = url;
    impl_->pageFetchAgent = *headerUserAgent_;
    fetchPage(url, 0);
}

void WebView::fetchPage(const std::string& url, int redirects) {
    auto request = platform::net::HttpRequest::create(url);
    request->addRequestHeader("User-Agent", impl_->pageFetchAgent);
    request->addRequestHeader("Accept", "text/html,application/xhtml+xml,*/*;q=0.8");
    request->setFollowsRedirects(false);
    request->setMaxBodyBytes(kMaxPageBytes);
    request->setTotalTimeOutSeconds(kHopSeconds);
    std::weak_ptr<WebView*> alive = impl_->alive;
    request->onResponseHeaders = [alive](platform::net::HttpRequest& r, const platform::net::Headers&) {
        if (auto a = alive.lock(); a && *a) (*a)->pageFetchHeaders(r);
    };
    request->onFinished = [alive](platform::net::HttpRequest& r) {
        if (auto a = alive.lock(); a && *a) (*a)->pageFetchEnded(r);
    };
    request->onFailed = request->onFinished;
    impl_->pageFetch = request;
    impl_->pageFetchRedirects = redirects;
    request->startAsynchronous();
}

void WebView::pageFetchHeaders(platform::net::HttpRequest& request) {
    if (impl_->pageFetch.get() != &request || redirectLocation(request)) return;
    // A declared type that is no page is refused before its body is read.
    const std::string mime = parseContentType(request.responseHeader("Content-Type").value_or("")).mime;
    if (!mime.empty() && !isHtmlType(mime)) failPageFetch("not a web page: " + mime);
}

void WebView::pageFetchEnded(platform::net::HttpRequest& request) {
    auto keep = impl_->pageFetch;
    if (keep.get() != &request) return;
    if (request.error()) return failPageFetch(request.error()->message);
    if (auto location = redirectLocation(request)) {
        auto target = redirectTarget(request.url(), *location);
        if (!target) return failPageFetch("redirected to an address that is not a web page's");
        if (impl_->pageFetchRedirects >= kMaxRedirects) return failPageFetch("too many redirects");
        return followRedirect(*target);
    }
    showFetchedPage(keep);
}

void WebView::followRedirect(const std::string& target) {
    auto current = impl_->pageFetch;
    std::weak_ptr<WebView*> alive = impl_->alive;
    const bool allowed = mayLoad(target);
    // The delegate may have let the view go, or started or stopped a load of its own.
    if (auto a = alive.lock(); !a || !*a) return;
    if (impl_->pageFetch != current) return;
    if (!allowed) return failPageFetch("the load of " + target + " was refused");
    fetchPage(target, impl_->pageFetchRedirects + 1);
}

void WebView::showFetchedPage(const std::shared_ptr<platform::net::HttpRequest>& request) {
    const std::string& body = request->responseData();
    const ContentType type = parseContentType(request->responseHeader("Content-Type").value_or(""));
    if (body.empty()) return failPageFetch("the page is empty");
    if (type.mime.empty() ? !looksLikeHtml(body) : !isHtmlType(type.mime))
        return failPageFetch("not a web page: " + (type.mime.empty() ? std::string("no type") : type.mime));
    cancelPageFetch();
    // Every address on the way was asked about, this one included: the engine need not ask again.
    const std::string address = request->url();
    impl_->approvedUrl = address;
    // The engine reads the body where it lies; the request lives as long as the bytes do.
    GBytes* bytes = g_bytes_new_with_free_func(body.data(), body.size(), releaseRequest,
                                               new std::shared_ptr<platform::net::HttpRequest>(request));
    webkit_web_view_load_bytes(impl_->view, bytes, type.mime.empty() ? "text/html" : type.mime.c_str(),
                               type.charset.empty() ? nullptr : type.charset.c_str(), address.c_str());
    g_bytes_unref(bytes);
}

void WebView::failPageFetch(const std::string& message) {
    cancelPageFetch();
    if (delegate_) delegate_->webViewDidFailLoad(*this, message);
}

void WebView::cancelPageFetch() {
    if (impl_->pageFetch) impl_->pageFetch->clearDelegatesAndCancel();
    impl_->pageFetch.reset();
    impl_->pageFetchUrl.clear();
    impl_->pageFetchRedirects = 0;
    impl_->approvedUrl.clear(); // a new load asks about its own addresses
}

bool WebView::takeApproval(const std::string& url) {
    if (impl_->approvedUrl.empty() || impl_->approvedUrl != url) return false;
    impl_->approvedUrl.clear();
    return true;
}

void WebView::loadHtml(const std::string& html, const std::string& baseUrl) {
    applyUserAgent();
    cancelPageFetch();
    webkit_web_view_load_html(impl_->view, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
}

void WebView::stopLoading() {
    cancelPageFetch();
    webkit_web_view_stop_loading(impl_->view);
}

bool WebView::isLoading() const {
    return impl_->pageFetch || webkit_web_view_is_loading(impl_->view);
}

std::string WebView::url() const {
    if (impl_->pageFetch) return impl_->pageFetchUrl;
    const char* u = webkit_web_view_get_uri(impl_->view);
    return u ? u : "";
}

namespace {

struct EvalCall {
    std::weak_ptr<WebView*> alive;
    std::function<void(const std::string&)> done;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string text = textOfValue(value);
    if (value) g_object_unref(value);
    bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) g_error_free(error);
    auto alive = call->alive.lock();
    if (cancelled || !alive || !*alive) return;
    if (call->done) call->done(text);
}

} // namespace

void WebView::evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done) {
    auto* call = new EvalCall{impl_->alive, std::move(done)};
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, impl_->cancellable, onEvaluated, call);
}

void WebView::setCustomUserAgent(std::optional<std::string> ua) {
    customUserAgent_ = std::move(ua);
}

std::string WebView::userAgent() const {
    return webkit_settings_get_user_agent(webkit_web_view_get_settings(impl_->view));
}

void WebView::setMediaPlaybackRequiresUserAction(bool on) {
    webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(impl_->view), on);
}

void WebView::setAllowsInlineMediaPlayback(bool on) {
    // The engine has no inline/fullscreen distinction; "not inline" means no fullscreen takeover
    // either, as the view is never shown.
    webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(impl_->view), on);
}

} // namespace platform::web
