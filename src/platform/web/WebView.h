// A hidden web view on WebKitGTK: loads an address or an HTML text, evaluates scripts in the page
// and asks its delegate before every navigation. Never shown; lives in an off-screen window.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {
class HttpRequest;
}

namespace platform::web {

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebView;

// Every operation is optional: the defaults allow every load and ignore the rest.
class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoad(WebView&, const std::string& /*url*/, NavigationType) { return true; }
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoad(WebView&, const std::string& /*error*/) {}
};

class WebView {
  public:
    // Initialises the toolkit once (main thread). False when there is no display to run on.
    static bool ensureToolkit();

    // nullptr when the toolkit cannot start.
    static std::unique_ptr<WebView> create();
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Not owned: the delegate must outlive the view or be cleared first.
    void setDelegate(WebViewDelegate* d) { delegate_ = d; }
    WebViewDelegate* delegate() const { return delegate_; }

    void loadUrl(const std::string& url);
    // An empty base address loads the text with no base ("about:blank").
    void loadHtml(const std::string& html, const std::string& baseUrl = {});
    void stopLoading();
    bool isLoading() const;
    std::string url() const;

    // Runs the script in the page; `done` gets its value as text on the main thread: strings as
    // they are, numbers and booleans in their script form, undefined, null and errors as "".
    // Not called when the view is destroyed first.
    void evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done);

    // The user agent of the page's loads. When unset, the user default "UserAgent" (read at each
    // load) applies, else the engine's own. An agent that the engine refuses as its setting (one
    // that is not a list of products and comments, e.g. "True; Mozilla/5.0 (...)") still reaches
    // the page: `loadUrl` then fetches the page itself with that agent and shows it under its
    // address, its scripts reading that agent too; the page's own later requests carry the
    // engine's agent. Such a fetch follows at most 10 redirects, to web addresses only, each one
    // asked of the delegate before it is requested, and takes only an HTML page of at most 4 MiB;
    // anything else (a refused redirect, another type, an empty or cut body) is a failed load.
    void setCustomUserAgent(std::optional<std::string> ua);
    // The engine's setting (its own agent while a refused one is sent by header).
    std::string userAgent() const;
    // True when the engine takes `ua` as its user agent setting: a product followed by products
    // and comments, separated by white space (RFC 7231 section 5.5.3), in printable ASCII.
    static bool isEngineUserAgent(const std::string& ua);
    // True when `value` can stand in a header at all: no control characters but tabs. An agent
    // that is not is never sent.
    static bool isHeaderValue(const std::string& value);

    void setMediaPlaybackRequiresUserAction(bool on);
    void setAllowsInlineMediaPlayback(bool on);

    struct Impl;

    // Internal, for the engine's policy handler: true once for the address of a page fetched
    // here, which the delegate allowed before the fetch.
    bool takeApproval(const std::string& url);

  private:
    WebView();
    void applyUserAgent();
    bool mayLoad(const std::string& url);
    void fetchPage(const std::string& url, int redirects);
    void pageFetchHeaders(platform::net::HttpRequest& request);
    void pageFetchEnded(platform::net::HttpRequest& request);
    void followRedirect(const std::string& target);
    void showFetchedPage(const std::shared_ptr<platform::net::HttpRequest>& request);
    void failPageFetch(const std::string& message);
    void cancelPageFetch();
    void showAgentToScripts();

    std::unique_ptr<Impl> impl_;
    WebViewDelegate* delegate_ = nullptr;
    std::optional<std::string> customUserAgent_;
    std::optional<std::string> headerUserAgent_;
};

} // namespace platform::web
