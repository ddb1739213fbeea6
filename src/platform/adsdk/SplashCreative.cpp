/*
 * Fetches one splash creative and its picture under a time limit, then shows it full screen until
 * a tap, the skip button or the countdown ends it. SplashCreativeFetch chains a CreativeRequest to
 * an HTTP download of the first ad's picture, racing a one-shot timer; whichever reports first
 * goes through finish, which drops the rest. SplashAdRun drives a fetch, places a SplashAdView
 * over the host, pings the trackers and turns the view's single end report into its Events,
 * removing the view afterwards.
 */
#include "platform/adsdk/SplashCreative.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"


namespace platform::adsdk {

void SplashCreativeFetch::start(Network network, const std::string& appkey, const std::string& placeid,
                                double timeoutSeconds, Done done) {
    // Drops any fetch still running, with its callback, so its late reports cannot reach the new
    // done.
    cancel();
    done_ = std::move(done);
    timeout_.start(timeoutSeconds, [this] { finish(std::nullopt, "timed out"); });
    creativeRequest_ = std::make_unique<CreativeRequest>(
        network, AdKind::Splash, std::map<std::string, std::string>{{"appkey", appkey}, {"placeid", placeid}},
        [this](std::vector<AdCreative> ads, std::optional<AdError> error) {
            // Only the first ad is used; with none, the reason is the request's error or "no
            // fill".
            if (ads.empty()) return finish(std::nullopt, error ? error->description : "no fill");
            fetchPicture(ads.front());
        });
}

void SplashCreativeFetch::fetchPicture(const AdCreative& ad) {
    SplashCreative creative;
    creative.landingURL = ad.landing;
    creative.impressionTrackers = ad.impressionTrackers;
    creative.clickTrackers = ad.clickTrackers;
    request_ = net::HttpRequest::create(ad.img);
    request_->setMaxBodyBytes(kMaxPictureBytes);
    // The creative travels in the capture, which is mutable so it can be moved into finish.
    request_->onFinished = [this, creative = std::move(creative)](net::HttpRequest& r) mutable {
        // A status other than 200, an empty body or bytes that ui::Image::fromData does not accept
        // all count as no picture.
        if (r.responseStatusCode() != 200 || r.responseData().empty() || !ui::Image::fromData(r.responseData()))
            return finish(std::nullopt, "no picture");
        creative.picture = r.responseData();
        finish(std::move(creative), "");
    };
    request_->onFailed = [this](net::HttpRequest&) { finish(std::nullopt, "no picture"); };
    request_->startAsynchronous();
}

void SplashCreativeFetch::finish(std::optional<SplashCreative> creative, const std::string& why) {
    // Taken out before cancel() clears it, and called last, so done may start this fetch again
    // without its new callback being wiped.
    auto done = std::move(done_);
    cancel();
    if (done) done(std::move(creative), why);
}

void SplashCreativeFetch::cancel() {
    done_ = nullptr;
    timeout_.cancel();
    // Both requests go at once, also from within their own reports: a report always runs on a
    // turn of its own from what it holds itself, and one already posted then finds its request
    // gone and does nothing, so nothing reaches a cancelled or destroyed fetch.
    creativeRequest_.reset();
    if (auto request = std::move(request_)) request->clearDelegatesAndCancel();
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

    // Rounded to whole seconds: with the default 5 the button first shows 5, each tick counts 4,
    // 3, 2, 1, and the fifth tick, at 0, ends it as TimeUp.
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
    // A moved-from std::function is left unspecified, so it is cleared explicitly; a second end()
    // from within onEnd then finds nothing to call.
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) onEnd(how);
}

void SplashAdRun::start(Network network, const std::string& appkey, const std::string& placeid,
                        double timeoutSeconds, std::shared_ptr<ui::View> host, Events events) {
    // Stopping first drops an earlier run's fetch, view and events.
    stop();
    host_ = host;
    events_ = std::move(events);
    fetch_.start(network, appkey, placeid, timeoutSeconds,
                 [this](std::optional<SplashCreative> creative, const std::string& why) {
                     // A creative whose host has gone is reported as a failure with "no host view"
                     // instead of being shown.
                     if (creative && !host_.expired()) return present(std::move(*creative));
                     if (auto failed = events_.failed) failed(creative ? "no host view" : why);
                 });
}

void SplashAdRun::present(SplashCreative creative) {
    // The host was checked for expiry just before present was called, on the same turn.
    auto host = host_.lock();
    view_ = ui::View::make<SplashAdView>(host->bounds());
    host->addSubview(view_);
    // Impressions are pinged as the view goes up, before show and before presented fires.
    pingTrackers(creative.impressionTrackers);
    view_->show(creative, [this, creative](SplashAdView::End how) {
        auto events = events_; // a handler may stop this run
        if (how == SplashAdView::End::Clicked) {
            pingTrackers(creative.clickTrackers);
            if (events.clicked) events.clicked();
            // Only an address the application says it can open leads to leavesApp and the landing
            // page; clicked fires either way.
            if (!creative.landingURL.empty() && ui::Application::sharedApplication().canOpenURL(creative.landingURL)) {
                if (events.leavesApp) events.leavesApp();
                openLanding(creative.landingURL);
            }
        }
        if (view_) {
            // Its own tap or timer is reporting: it goes from the screen now, from memory later.
            view_->removeFromSuperview();
            dispatch::async([view = std::move(view_)] {});
        }
        if (events.closed) events.closed();
    });
    // Copied first, like events in the end handler, because presented may stop the run and clear
    // events_.
    if (auto presented = events_.presented) presented();
}

void SplashAdRun::stop() {
    fetch_.cancel();
    if (view_) {
        // The view is stopped before removal so no end report can come from it; events are then
        // cleared so no handler fires later.
        view_->stop();
        view_->removeFromSuperview();
        view_.reset();
    }
    events_ = {};
}

} // namespace platform::adsdk
