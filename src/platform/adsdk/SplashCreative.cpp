#include "platform/adsdk/SplashCreative.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/foundation/Format.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/UrlEscape.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"

using nlohmann::json;

namespace platform::adsdk {

namespace {

std::mutex baseMutex;
std::optional<std::string> baseOverride;

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

std::vector<std::string> addressList(const json& answer, const char* key) {
    std::vector<std::string> out;
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_string() && out.size() < 16) out.push_back(v.get<std::string>());
    return out;
}

} // namespace

std::string splashServerBase() {
    std::lock_guard lock(baseMutex);
    return baseOverride.value_or(Settings::configHost());
}

void setSplashServerBase(std::optional<std::string> base) {
    std::lock_guard lock(baseMutex);
    baseOverride = std::move(base);
}

std::optional<SplashCreative> parseSplashAnswer(const std::string& body) {
    json answer = json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    auto fill = answer.find("fill");
    if (fill == answer.end() || !fill->is_boolean() || !fill->get<bool>()) return std::nullopt;
    auto image = answer.find("image");
    if (image == answer.end() || !image->is_string() || !isWebAddress(image->get<std::string>()))
        return std::nullopt;
    SplashCreative creative;
    creative.picture = image->get<std::string>(); // the address until the picture arrives
    if (auto landing = answer.find("landing"); landing != answer.end() && landing->is_string())
        creative.landingURL = landing->get<std::string>();
    creative.impressionTrackers = addressList(answer, "impression");
    creative.clickTrackers = addressList(answer, "click");
    if (auto seconds = answer.find("seconds"); seconds != answer.end() && seconds->is_number())
        creative.seconds = std::clamp(seconds->get<double>(), 1.0, 10.0);
    return creative;
}

void SplashCreativeFetch::start(const std::string& network, const std::string& appkey,
                                const std::string& placeid, double timeoutSeconds, Done done) {
    cancel();
    done_ = std::move(done);
    using net::percentEscape;
    const std::string address = splashServerBase() + "adnet/splash?network=" + percentEscape(network) +
                                "&appkey=" + percentEscape(appkey) + "&placeid=" + percentEscape(placeid);
    timeout_.start(timeoutSeconds, [this] { finish(std::nullopt, "timed out"); });
    request_ = net::HttpRequest::create(address);
    request_->setMaxBodyBytes(kMaxAnswerBytes);
    request_->onFinished = [this](net::HttpRequest& r) {
        auto creative = r.responseStatusCode() == 200 ? parseSplashAnswer(r.responseData()) : std::nullopt;
        if (!creative) return finish(std::nullopt, "no fill");
        const std::string picture = creative->picture;
        creative->picture.clear();
        fetchPicture(std::move(*creative), picture);
    };
    request_->onFailed = [this](net::HttpRequest& r) {
        finish(std::nullopt, r.error() ? r.error()->message : "request failed");
    };
    request_->startAsynchronous();
}

void SplashCreativeFetch::fetchPicture(SplashCreative creative, const std::string& address) {
    // The answer's request is still reporting: it is let go only after this report.
    auto previous = std::move(request_);
    dispatch::async([previous] {});
    request_ = net::HttpRequest::create(address);
    request_->setMaxBodyBytes(kMaxPictureBytes);
    request_->onFinished = [this, creative = std::move(creative)](net::HttpRequest& r) mutable {
        if (r.responseStatusCode() != 200 || r.responseData().empty() || !ui::Image::fromData(r.responseData()))
            return finish(std::nullopt, "no picture");
        creative.picture = r.responseData();
        finish(std::move(creative), "");
    };
    request_->onFailed = [this](net::HttpRequest&) { finish(std::nullopt, "no picture"); };
    request_->startAsynchronous();
}

void SplashCreativeFetch::finish(std::optional<SplashCreative> creative, const std::string& why) {
    auto done = std::move(done_);
    done_ = nullptr;
    timeout_.cancel();
    if (request_) {
        auto request = std::move(request_);
        request->clearDelegatesAndCancel();
        dispatch::async([request] {}); // it may be the one reporting now
    }
    if (done) done(std::move(creative), why);
}

void SplashCreativeFetch::cancel() {
    done_ = nullptr;
    timeout_.cancel();
    if (request_) {
        auto request = std::move(request_);
        request->clearDelegatesAndCancel();
        dispatch::async([request] {});
    }
}

void pingTracker(const std::string& url) {
    if (!isWebAddress(url)) return;
    auto request = net::HttpRequest::create(url);
    request->setMaxBodyBytes(64 * 1024);
    // The request keeps itself until it has reported.
    request->onFinished = [request](net::HttpRequest&) mutable { dispatch::async([r = std::move(request)] {}); };
    request->onFailed = request->onFinished;
    request->startAsynchronous();
}

void pingTrackers(const std::vector<std::string>& urls) {
    for (const auto& url : urls)
        pingTracker(url);
}

SplashAdView::SplashAdView(ui::Rect frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::black());
}

void SplashAdView::show(const SplashCreative& creative, std::function<void(End)> onEnd) {
    onEnd_ = std::move(onEnd);
    const ui::Rect full = bounds();
    picture_ = ui::View::make<ui::ImageView>(full);
    picture_->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture_->setImage(ui::Image::fromData(creative.picture));
    picture_->setUserInteractionEnabled(true);
    picture_->setIdentifier("splash-ad-picture");
    picture_->addGestureRecognizer(ui::TapGestureRecognizer::create(
        this, [this](ui::GestureRecognizer&) { end(End::Clicked); }));
    addSubview(picture_);

    remaining_ = std::lround(creative.seconds);
    skip_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    skip_->setFrame({full.size.width - 80, 30, 70, 25});
    skip_->setTitle(format("跳过 %ld", remaining_));
    skip_->setTitleColor(ui::Color::white());
    skip_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.4));
    skip_->layer().setCornerRadius(9);
    skip_->setIdentifier("splash-ad-skip");
    skip_->addTarget(this, [this](ui::Control&) { end(End::Skipped); }, ui::ControlEvent::TouchUpInside);
    addSubview(skip_);
    countdown_.start(1.0, [this] { tick(); });
}

void SplashAdView::tick() {
    --remaining_;
    if (skip_) skip_->setTitle(format("跳过 %ld", remaining_));
    if (remaining_ <= 0) end(End::TimeUp);
}

void SplashAdView::stop() {
    countdown_.cancel();
    onEnd_ = nullptr;
}

void SplashAdView::end(End how) {
    countdown_.cancel();
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) onEnd(how);
}

void SplashAdRun::start(const std::string& network, const std::string& appkey, const std::string& placeid,
                        double timeoutSeconds, std::shared_ptr<ui::View> host, Events events) {
    stop();
    host_ = host;
    events_ = std::move(events);
    fetch_.start(network, appkey, placeid, timeoutSeconds,
                 [this](std::optional<SplashCreative> creative, const std::string& why) {
                     if (creative && !host_.expired()) return present(std::move(*creative));
                     if (auto failed = events_.failed) failed(creative ? "no host view" : why);
                 });
}

void SplashAdRun::present(SplashCreative creative) {
    auto host = host_.lock();
    view_ = ui::View::make<SplashAdView>(host->bounds());
    host->addSubview(view_);
    pingTrackers(creative.impressionTrackers);
    view_->show(creative, [this, creative](SplashAdView::End how) {
        auto events = events_; // a handler may stop this run
        if (how == SplashAdView::End::Clicked) {
            pingTrackers(creative.clickTrackers);
            if (events.clicked) events.clicked();
            if (!creative.landingURL.empty() && ui::Application::sharedApplication().canOpenURL(creative.landingURL)) {
                if (events.leavesApp) events.leavesApp();
                ui::Application::sharedApplication().openURL(creative.landingURL);
            }
        }
        if (view_) {
            // Its own tap or timer is reporting: it goes from the screen now, from memory later.
            view_->removeFromSuperview();
            dispatch::async([view = std::move(view_)] {});
        }
        if (events.closed) events.closed();
    });
    if (auto presented = events_.presented) presented();
}

void SplashAdRun::stop() {
    fetch_.cancel();
    if (view_) {
        view_->stop();
        view_->removeFromSuperview();
        view_.reset();
    }
    events_ = {};
}

} // namespace platform::adsdk
