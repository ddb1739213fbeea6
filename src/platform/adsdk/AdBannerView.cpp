/*
 * Drives the shared banner. didCreate builds a full-size picture view and a tap recognizer, and
 * startLoading fetches a creative through CreativeRequest. show then loads the creative's picture
 * and only after that stores the creative and reports it, and click pings the trackers and opens
 * the landing address. Every event goes through gate_, so it runs on a later main-queue turn and
 * is dropped once stopLoading or a new load resets the gate. Because creative_ is set only once
 * the picture has arrived, click and the close control do nothing before a banner is drawn.
 */
#include "platform/adsdk/AdBannerView.h"

#include "platform/adsdk/AdCloseButton.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

namespace platform::adsdk {

AdBannerView::AdBannerView(Network network, ui::Rect frame) : View(frame), network_(network) {}

void AdBannerView::didCreate() {
    setBackgroundColor(ui::Color::white(0.9));
    setClipsToBounds(true);
    setIdentifier(std::string("ad.banner.") + networkName(network_));
    picture_ = View::make<ui::ImageView>();
    picture_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // The picture takes no touches, so taps fall through to the tap recognizer on the banner
    // itself.
    picture_->setUserInteractionEnabled(false);
    addSubview(picture_);
    auto tap = ui::TapGestureRecognizer::create(this, [this](ui::GestureRecognizer&) { click(); });
    addGestureRecognizer(tap);
}

void AdBannerView::layoutSubviews() {
    View::layoutSubviews();
    const ui::Rect b = bounds();
    picture_->setFrame({0, 0, b.size.width, b.size.height});
    // Pinned 2 points in from the top and right edges: on a 320-wide banner the 22-point control
    // sits at x 296.
    if (close_) close_->setFrame({b.size.width - 24, 2, 22, 22});
}

void AdBannerView::setCloseControlShown(bool on) {
    if (on && !close_) {
        close_ = makeAdCloseButton([this] {
            // A tap before a creative is shown does nothing; after that, bannerDidClose comes on a
            // later turn through the gate.
            if (creative_) gate_.post([this] {
                auto keep = shared_from_this();
                bannerDidClose();
            });
        });
        close_->setIdentifier("ad.banner.close");
        addSubview(close_);
        setNeedsLayout();
    } else if (!on && close_) {
        close_->removeFromSuperview();
        close_ = nullptr;
    }
}

void AdBannerView::startLoading(std::map<std::string, std::string> params) {
    // Cancels the previous request and resets the gate, so neither its completion nor a pending
    // picture load of the old creative can land after this.
    stopLoading();
    creative_.reset();
    picture_->setImage(nullptr);
    request_ = std::make_unique<CreativeRequest>(
        network_, AdKind::Banner, std::move(params), [this](std::vector<AdCreative> ads, std::optional<AdError> error) {
            auto keep = shared_from_this();
            request_.reset();
            if (error) return bannerDidFail(*error);
            // The request delivers at least one creative whenever there is no error; only the
            // first is shown.
            show(std::move(ads.front()));
        });
}

void AdBannerView::stopLoading() {
    request_.reset();
    gate_.reset();
}

void AdBannerView::show(AdCreative creative) {
    const std::string url = creative.img;
    std::weak_ptr<char> guard = gate_.guard();
    images::ImageLoader::shared().load(url, [this, guard, creative = std::move(creative)](
                                                std::shared_ptr<ui::Image> image, const std::string&) mutable {
        // The gate was reset or destroyed since this load began, so this picture belongs to an
        // abandoned load.
        if (guard.expired()) return;
        gate_.post([this, image, creative = std::move(creative)]() mutable {
            auto keep = shared_from_this();
            if (!image) return bannerDidFail({AdError::NoPicture, "the ad's picture could not be loaded"});
            picture_->setImage(image);
            // Impression trackers are pinged once per shown creative, as its picture is set and
            // before bannerDidShow.
            pingTrackers(creative.impressionTrackers);
            creative_ = std::move(creative);
            setNeedsDisplay();
            bannerDidShow();
        });
    });
}

void AdBannerView::click() {
    if (!creative_) return;
    // Trackers are pinged at once; the events and the landing address follow on a later turn, with
    // the address copied so the posted work does not read creative_.
    pingTrackers(creative_->clickTrackers);
    gate_.post([this, landing = creative_->landing] {
        // A delegate may let go of the banner while it is told; it lives until this turn ends.
        auto keep = shared_from_this();
        bannerDidClick();
        bannerWillLeaveApplication();
        openLanding(landing);
    });
}

} // namespace platform::adsdk
