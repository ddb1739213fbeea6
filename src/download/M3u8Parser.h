// Finds the stream address of an episode's web page: loads the page in a hidden web view (with
// the site's user agent when it has one), evaluates a script once a second until it yields an
// address, checks that address over HTTP and hands it over when it looks like a media file or a
// playlist. Everything runs on the main thread.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/net/HttpRequest.h"
#include "platform/web/WebView.h"

class Communication;
class M3u8Parser;

// Both operations are optional.
class M3u8ParserDelegate {
  public:
    virtual ~M3u8ParserDelegate() = default;
    virtual void m3u8ParseWillStartParse(M3u8Parser&) {}
    // errorInfo "fetch error!" on failure; nothing when resultUrl() holds the address found.
    virtual void m3u8ParseDidCompleted(M3u8Parser&, const std::optional<std::string>& /*errorInfo*/) {}
};

class M3u8Parser : public std::enable_shared_from_this<M3u8Parser>, private platform::web::WebViewDelegate {
  public:
    static std::shared_ptr<M3u8Parser> create();
    ~M3u8Parser() override;

    void webviewSetup();
    void startParse();
    // Ends the search's activity without a report.
    void stopParse();
    void fetchM3u8();
    void fetchCompleted(bool failed);

    // An "#EXTINF:" line followed by a further line.
    static bool validateM3u8File(const std::string& text);
    // The address resolver's request for a found address: "<resolver>?o=<Base64>&sid=<id>&v=<version>".
    static std::string resolverRequestUrl(const std::string& found, const std::string& vid,
                                          const std::string& version);
    static std::string resolverAddress(); // http, the resolver host, port 8888, "/m3u8"

    static constexpr const char* kBuiltInScript =
        "var _TavexVideos=document.getElementsByTagName('video'); if(_TavexVideos.length > 0) "
        "{_TavexVideos[0].src;}";
    static constexpr int kMaxEvaluations = 31;
    static constexpr double kPollInterval = 1.0;

    std::int64_t fetchCount() const { return fetchCount_; }
    bool loadHtml() const { return loadHtml_; }
    void setLoadHtml(bool on) { loadHtml_ = on; }
    const std::optional<std::string>& specialJS() const { return specialJS_; }
    void setSpecialJS(std::optional<std::string> s) { specialJS_ = std::move(s); }
    const std::optional<std::string>& specialUA() const { return specialUA_; }
    void setSpecialUA(std::optional<std::string> s) { specialUA_ = std::move(s); }
    const std::optional<std::string>& resultUrl() const { return resultUrl_; }
    void setResultUrl(std::optional<std::string> s) { resultUrl_ = std::move(s); }
    const std::optional<std::string>& pageUrl() const { return pageUrl_; }
    void setPageUrl(std::optional<std::string> s) { pageUrl_ = std::move(s); }
    // Not owned.
    std::shared_ptr<M3u8ParserDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<M3u8ParserDelegate> d) { delegate_ = std::move(d); }
    platform::web::WebView* webview() const { return webview_.get(); }
    // True while an address the page gave is being checked; polling waits meanwhile.
    bool isChecking() const { return checking_; }

  private:
    M3u8Parser() = default;
    struct Bridge;
    friend struct Bridge;

    void startPolling();
    void stopTimer();
    void scriptResult(std::uint64_t search, const std::string& value);
    void candidateHeaders(Communication& comm, const platform::net::Headers& headers);
    void pageOrCandidateArrived(Communication& comm, const std::string& body,
                                const std::optional<std::string>& key);
    void requestFailed();

    bool webViewShouldStartLoad(platform::web::WebView&, const std::string& url,
                                platform::web::NavigationType) override;

    std::int64_t fetchCount_ = 0;
    std::shared_ptr<Communication> comm_;
    std::string fetchJS_;
    bool loadHtml_ = false;
    std::optional<std::string> specialJS_;
    std::optional<std::string> specialUA_;
    std::optional<std::string> resultUrl_;
    std::optional<std::string> pageUrl_;
    std::weak_ptr<M3u8ParserDelegate> delegate_;
    std::unique_ptr<platform::web::WebView> webview_;
    platform::RepeatingTimer fetchTimer_;

    std::uint64_t search_ = 0; // tells the reports of an ended search apart
    bool searching_ = false;
    bool checking_ = false;
    bool setUserAgent_ = false;
};
