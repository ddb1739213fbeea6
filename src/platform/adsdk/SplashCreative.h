// What the GDT and Baidu splash ads share: asking the ad server for one splash creative and its
// picture within a time limit, and the full-screen view that shows the creative with its skip
// button and countdown.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adsdk/AdNetwork.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace platform::adsdk {

struct SplashCreative {
    std::string picture; // the picture's bytes
    std::string landingURL;
    std::vector<std::string> impressionTrackers;
    std::vector<std::string> clickTrackers;
    double seconds = 5; // how long the splash stays
};

// One fetch of a creative and its picture. The answer comes once, on the main thread, from the
// network's reports or the time-out; never after cancel() or the fetch's end.
class SplashCreativeFetch {
  public:
    using Done = std::function<void(std::optional<SplashCreative>, const std::string& why)>;
    SplashCreativeFetch() = default;
    SplashCreativeFetch(const SplashCreativeFetch&) = delete;
    SplashCreativeFetch& operator=(const SplashCreativeFetch&) = delete;
    ~SplashCreativeFetch() { cancel(); }

    void start(Network network, const std::string& appkey, const std::string& placeid, double timeoutSeconds,
               Done done);
    void cancel();
    bool isRunning() const { return static_cast<bool>(done_); }

    static constexpr std::int64_t kMaxPictureBytes = 8 * 1024 * 1024;

  private:
    void fetchPicture(const AdCreative& ad);
    void finish(std::optional<SplashCreative> creative, const std::string& why);
    std::unique_ptr<CreativeRequest> creativeRequest_;
    std::shared_ptr<net::HttpRequest> request_;
    OneShotTimer timeout_;
    Done done_;
};

// The creative over its host: the picture (aspect fill; a tap is a click) and a skip button that
// counts the seconds down. It tells its owner once how it ended.
class SplashAdView : public ui::View {
  public:
    enum class End { Clicked, Skipped, TimeUp };
    std::string className() const override { return "SplashAdView"; }
    void show(const SplashCreative& creative, std::function<void(End)> onEnd);
    void stop(); // no countdown and no report any more
    ui::Button* skipButton() const { return skip_.get(); }

  protected:
    explicit SplashAdView(ui::Rect frame);
    friend class ui::View;

  private:
    void tick();
    void end(End how);
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Button> skip_;
    RepeatingTimer countdown_;
    long remaining_ = 0;
    std::function<void(End)> onEnd_;
};

// One splash from the fetch to its end inside a host view: what the GDT and Baidu splash facades
// share. A click pings the click trackers and opens the landing address, leaving the app.
class SplashAdRun {
  public:
    struct Events {
        std::function<void()> presented;
        std::function<void(const std::string& why)> failed;
        std::function<void()> clicked;
        std::function<void()> leavesApp; // after a click, before the landing address opens
        std::function<void()> closed;
    };
    SplashAdRun() = default;
    SplashAdRun(const SplashAdRun&) = delete;
    SplashAdRun& operator=(const SplashAdRun&) = delete;
    ~SplashAdRun() { stop(); }

    void start(Network network, const std::string& appkey, const std::string& placeid, double timeoutSeconds,
               std::shared_ptr<ui::View> host, Events events);
    // Ends it without any further report and takes its view away.
    void stop();
    SplashAdView* view() const { return view_.get(); }

  private:
    void present(SplashCreative creative);
    SplashCreativeFetch fetch_;
    std::weak_ptr<ui::View> host_;
    std::shared_ptr<SplashAdView> view_;
    Events events_;
};

} // namespace platform::adsdk
