#include "platform/web/WebView.h"

#include "platform/foundation/UserDefaults.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>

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
    if (WebViewDelegate* d = self->delegate()) allow = d->webViewShouldStartLoad(*self, uri ? uri : "", kind);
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
    g_cancellable_cancel(impl_->cancellable);
    g_signal_handlers_disconnect_by_data(impl_->view, this);
    webkit_web_view_stop_loading(impl_->view);
    gtk_widget_destroy(impl_->window);
    g_object_unref(impl_->cancellable);
}

void WebView::applyUserAgent() {
    // As on the phone, a "UserAgent" user default stands in for the engine's own agent.
    std::string ua = customUserAgent_.value_or(std::string());
    if (ua.empty()) ua = platform::UserDefaults::standard().stringForKey("UserAgent").value_or(std::string());
    if (ua.empty()) ua = impl_->engineUserAgent;
    WebKitSettings* settings = webkit_web_view_get_settings(impl_->view);
    if (ua != webkit_settings_get_user_agent(settings)) webkit_settings_set_user_agent(settings, ua.c_str());
}

void WebView::loadUrl(const std::string& url) {
    applyUserAgent();
    webkit_web_view_load_uri(impl_->view, url.c_str());
}

void WebView::loadHtml(const std::string& html, const std::string& baseUrl) {
    applyUserAgent();
    webkit_web_view_load_html(impl_->view, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
}

void WebView::stopLoading() {
    webkit_web_view_stop_loading(impl_->view);
}

bool WebView::isLoading() const {
    return webkit_web_view_is_loading(impl_->view);
}

std::string WebView::url() const {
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
