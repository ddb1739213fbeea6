// A hidden web view on WebKitGTK: loads an address or an HTML text, evaluates scripts in the page
// and asks its delegate before every navigation. Never shown; lives in an off-screen window.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    // load) applies, else the engine's own.
    void setCustomUserAgent(std::optional<std::string> ua);
    std::string userAgent() const;

    void setMediaPlaybackRequiresUserAction(bool on);
    void setAllowsInlineMediaPlayback(bool on);

    struct Impl;

  private:
    WebView();
    void applyUserAgent();

    std::unique_ptr<Impl> impl_;
    WebViewDelegate* delegate_ = nullptr;
    std::optional<std::string> customUserAgent_;
};

} // namespace platform::web
