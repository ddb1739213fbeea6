/*
 * Drives one InMobi splash screen from the cache's answer to its dismissal. create configures the
 * shared splash cache and asks it for an ad. The cache answers through splashAdAvailable, which
 * turns the record into a SplashScreenDataClass and starts a one-second countdown, or through
 * splashAdNotAvailable. viewDidLoad builds the picture and the skip button and renders whatever
 * data is already there. A tap, a skip or the countdown reaching zero all end in dismissSplash,
 * which tells the delegate only once.
 */
#include "ads/splash/InMobiSplashViewController.h"

#include <cstdio>

#include "core/Base64.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"

using json = platform::Json;
using namespace platform::ui;

namespace {

// Walks "eventTracking", then the event, then "urls", and keeps only the string entries; any level
// that is missing or of the wrong type gives an empty list.
std::vector<std::string> trackerList(const json& record, const char* event) {
    std::vector<std::string> out;
    auto tracking = record.find("eventTracking");
    if (tracking == record.end() || !tracking->is_object()) return out;
    auto entry = tracking->find(event);
    if (entry == tracking->end() || !entry->is_object()) return out;
    auto urls = entry->find("urls");
    if (urls == entry->end() || !urls->is_array()) return out;
    for (const auto& url : *urls)
        if (url.is_string()) out.push_back(url.get<std::string>());
    return out;
}

std::string skipTitle(long value) {
    return platform::format("跳过 %ld", value);
}

} // namespace

InMobiSplashViewController::InMobiSplashViewController() = default;

std::shared_ptr<InMobiSplashViewController>
InMobiSplashViewController::create(std::weak_ptr<InMobiSplashViewControllerDelegate> delegate) {
    auto controller = ViewController::make<InMobiSplashViewController>();
    controller->delegate_ = std::move(delegate);
    controller->inMobiRequestHandler_ = std::make_shared<InMobiRequestHandler>();
    // The cache is one process-wide instance, so every create applies its size, timeout, feed
    // source and log level again; splashCache_ only points at it.
    auto& cache = platform::adsdk::InMobiSplashCache::sharedInstance();
    cache.setImageCacheSizeMB(kImageCacheMB);
    cache.setTimeoutMilliseconds(kCacheTimeoutMs);
    cache.setFeedSource(controller->inMobiRequestHandler_);
    cache.setLogLevel(1);
    controller->splashCache_ = &cache;
    cache.requestSplashAd(std::static_pointer_cast<platform::adsdk::InMobiSplashCacheReceiver>(controller));
    return controller;
}

void InMobiSplashViewController::splashAdAvailable(const std::string& adRecord,
                                                   const std::map<std::string, std::string>& pictures) {
    std::fprintf(stderr, "InMobi splash ad available\n");
    // Parsed without exceptions. A malformed record fails is_object and leaves splashData_ null,
    // yet the delegate still hears that an ad has loaded.
    json record = json::parse(adRecord, nullptr, false);
    splashData_ = record.is_object() ? extractSplashAd(record, pictures) : nullptr;
    if (auto delegate = delegate_.lock()) delegate->InMobiSplashViewControllerDidSplashAdLoad(*this, true);
    // The delegate is told first; the countdown starts only if nothing has dismissed the screen in
    // the meantime.
    if (dismissed_) return;
    // Ticks every second. Starting from 5, the title reads 4, 3, 2, 1 and 0, and the fifth tick
    // dismisses the screen.
    splashTimer_.start(1.0, [this] { splashStatus(); });
}

void InMobiSplashViewController::splashAdNotAvailable() {
    std::fprintf(stderr, "InMobi splash ad not available\n");
    dismissSplash(false);
}

std::shared_ptr<SplashScreenDataClass>
InMobiSplashViewController::extractSplashAd(const json& record, const std::map<std::string, std::string>& pictures) {
    std::optional<json> content;
    // "pubContent" must be Base64 that decodes strictly and parses to a JSON object; anything else
    // drops the whole ad.
    if (auto pub = record.find("pubContent"); pub != record.end() && pub->is_string())
        if (auto decoded = Base64::decodeStrict(pub->get<std::string>())) {
            json parsed = json::parse(*decoded, nullptr, false);
            if (parsed.is_object()) content = std::move(parsed);
        }
    if (!content) {
        std::fprintf(stderr, "The Pubcontent in Ad failed to Parse\n");
        return nullptr;
    }
    auto data = std::make_shared<SplashScreenDataClass>();
    if (auto shots = content->find("screenshots"); shots != content->end() && shots->is_object())
        data->setMain_image(*shots);
    if (auto landing = content->find("landingURL"); landing != content->end() && landing->is_string())
        data->setLandingURL(landing->get<std::string>());
    data->setClick_trackers(trackerList(record, "8"));
    data->setRender_trackers(trackerList(record, "18"));
    // main_image starts as an empty object, so content without "screenshots" finds no "url" here
    // and the picture bytes stay empty. The bytes are looked up in pictures by the picture's url.
    if (auto url = data->main_image().find("url"); url != data->main_image().end() && url->is_string())
        if (auto picture = pictures.find(url->get<std::string>()); picture != pictures.end())
            data->setMainImageData(picture->second);
    return data;
}

void InMobiSplashViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double width = Screen::mainScreen().width();
    const double height = Screen::mainScreen().height();
    adImage_ = View::make<ImageView>(Rect{0, 0, width, height});
    adImage_->setUserInteractionEnabled(true);
    adImage_->setIdentifier("inmobi-splash-picture");
    adImage_->addGestureRecognizer(
        TapGestureRecognizer::create(this, [this](GestureRecognizer&) { OnSplashAdClicked(); }));

    btn_skip_ = Button::buttonWithType(ButtonType::Custom);
    btn_skip_->setFrame({width - 80, 30, 70, 25});
    btn_skip_->setTitle(skipTitle(countdown_));
    btn_skip_->setTitleColor(Color::white());
    btn_skip_->setTitleShadowColor(Color::black());
    btn_skip_->titleLabel().setShadowOffset({0.3, 0.3});
    btn_skip_->titleLabel().setFont(Font::systemFontOfSize(14));
    btn_skip_->addTarget(this, [this](Control&) { skipSplash(); }, ControlEvent::TouchUpInside);
    Layer& layer = btn_skip_->layer();
    layer.setBorderColor(Color::white());
    layer.setBorderWidth(0.7);
    layer.setCornerRadius(9);
    layer.setShadowColor(Color::rgba(0, 1, 0));
    layer.setShadowOffset({0.3, 0.3});
    layer.setShadowOpacity(1.0);
    layer.setShadowRadius(9);

    view().addSubview(adImage_);
    view().addSubview(btn_skip_);
    renderAd(splashData_);
}

void InMobiSplashViewController::renderAd(const std::shared_ptr<SplashScreenDataClass>& data) {
    // With no data or no picture bytes, nothing is drawn and no render tracker is pinged.
    if (!data || data->mainImageData().empty()) return;
    // The ad counts as rendered once it has picture bytes, whether or not they decode.
    if (auto picture = Image::fromData(data->mainImageData())) {
        adImage_->setContentMode(ContentMode::ScaleAspectFill);
        adImage_->setImage(picture);
    }
    for (const auto& url : data->render_trackers())
        splashCache_->pingTracker(url);
}

void InMobiSplashViewController::OnSplashAdClicked() {
    std::fprintf(stderr, "SplashAdClicked\n");
    // Once the screen is dismissed, a tap neither pings the trackers nor opens the landing page.
    if (dismissed_) return;
    if (splashData_) {
        for (const auto& url : splashData_->click_trackers())
            splashCache_->pingTracker(url);
        auto& app = Application::sharedApplication();
        const std::string& landing = splashData_->landingURL();
        // The landing page opens only when it is present and the application can open it; either
        // way the screen is then dismissed with byClick true.
        if (!landing.empty() && app.canOpenURL(landing)) app.openURL(landing);
    }
    dismissSplash(true);
}

void InMobiSplashViewController::splashStatus() {
    countdown_ -= 1;
    if (btn_skip_) btn_skip_->setTitle(skipTitle(countdown_));
    // Uses <= rather than ==, so a countdown already below zero still ends the splash.
    if (countdown_ <= 0) dismissSplash(false);
}

void InMobiSplashViewController::skipSplash() {
    dismissSplash(false);
}

void InMobiSplashViewController::dismissSplash(bool byClick) {
    // Cancelled before the dismissed_ check, so every call stops the ticks, repeats included.
    splashTimer_.cancel();
    // One ending per splash: a skip after the countdown ended (or the other way round) is not a
    // second dismissal.
    if (dismissed_) return;
    dismissed_ = true;
    if (auto delegate = delegate_.lock()) delegate->InMobiSplashViewControllerDidSplashAdDismiss(*this, byClick);
}
