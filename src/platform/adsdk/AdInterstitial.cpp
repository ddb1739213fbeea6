/*
 * Implements the interstitial in two parts. AdInterstitial loads a creative and then its picture,
 * and presentFrom builds an AdInterstitialViewController that holds the picture and three Actions.
 * The screen only forwards taps and closes to those actions. Each action is wrapped so it runs
 * through the interstitial's gate on a later turn, and it is dropped once the interstitial has
 * died or loaded again. The screen is held weakly, so isPresented follows whoever owns the
 * presentation, while presented_ allows one presentation per load.
 */
#include "platform/adsdk/AdInterstitial.h"

#include "platform/adsdk/AdCloseButton.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

namespace platform::adsdk {

// ---- the screen

AdInterstitialViewController::AdInterstitialViewController(std::shared_ptr<ui::Image> picture, Actions actions)
    : picture_(std::move(picture)), actions_(std::move(actions)) {}

void AdInterstitialViewController::loadView() {
    const ui::Screen& screen = ui::Screen::mainScreen();
    const double w = screen.width(), h = screen.height();
    auto root = ui::View::make<ui::View>();
    root->setFrame({0, 0, w, h});
    root->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.85));
    root->setAutoresizingMask(ui::View::FlexibleWidth | ui::View::FlexibleHeight);
    root->setIdentifier("ad.interstitial");

    auto picture = ui::View::make<ui::ImageView>();
    picture->setIdentifier("ad.interstitial.picture");
    picture->setImage(picture_);
    picture->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Inset 20 at the sides and 40 at the top and bottom: on a 375 by 667 screen the picture is
    // 335 by 587 at (20, 40).
    picture->setFrame({20, 40, w - 40, h - 80});
    picture->setAutoresizingMask(ui::View::FlexibleWidth | ui::View::FlexibleHeight);
    picture->setUserInteractionEnabled(true);
    picture->addGestureRecognizer(ui::TapGestureRecognizer::create(this, [this](ui::GestureRecognizer&) { click(); }));
    root->addSubview(picture);

    auto close = makeAdCloseButton([this] { this->close(); });
    close->setIdentifier("ad.interstitial.close");
    // Radius 15 keeps the larger 30-point control round; its flexible left and bottom margins keep
    // it in the top right corner when the screen resizes.
    close->setFrame({w - 44, 24, 30, 30});
    close->layer().setCornerRadius(15);
    close->setAutoresizingMask(ui::View::FlexibleLeftMargin | ui::View::FlexibleBottomMargin);
    root->addSubview(close);
    setView(root);
}

void AdInterstitialViewController::click() {
    // Taps that come after the close control was tapped are ignored.
    if (!closing_ && actions_.click) actions_.click();
}

void AdInterstitialViewController::close() {
    // closing_ turns a second tap on the close control into a no-op, so willClose and didClose
    // each run at most once.
    if (closing_) return;
    closing_ = true;
    if (actions_.willClose) actions_.willClose();
    // Keeps the screen alive while it dismisses itself; didClose is copied so the completion does
    // not read actions_ of this controller.
    auto keep = shared_from_this();
    auto didClose = actions_.didClose;
    dismissViewControllerAnimated(false, [didClose] {
        if (didClose) didClose();
    });
}

// ---- the interstitial

AdInterstitial::AdInterstitial(Network network) : network_(network) {}

AdInterstitial::~AdInterstitial() = default;

bool AdInterstitial::isReady() const {
    // presented_ is set by presentFrom and cleared only by startLoading, so each loaded creative
    // can be presented once.
    return creative_ && picture_ && !creative_->expired && !presented_;
}

void AdInterstitial::startLoading(std::map<std::string, std::string> params) {
    // Resetting the gate drops any pending picture load and any queued event of the previous load,
    // and it silences the actions of a screen still up.
    gate_.reset();
    creative_.reset();
    picture_.reset();
    presented_ = false;
    request_ = std::make_unique<CreativeRequest>(
        network_, AdKind::Interstitial, std::move(params),
        [this](std::vector<AdCreative> ads, std::optional<AdError> error) {
            auto keep = shared_from_this();
            request_.reset();
            if (error) return interstitialDidFail(*error);
            AdCreative creative = std::move(ads.front());
            const std::string url = creative.img;
            std::weak_ptr<char> guard = gate_.guard();
            images::ImageLoader::shared().load(
                url, [this, guard, creative = std::move(creative)](std::shared_ptr<ui::Image> image,
                                                                   const std::string&) mutable {
                    if (guard.expired()) return;
                    gate_.post([this, image, creative = std::move(creative)]() mutable {
                        auto keep = shared_from_this();
                        // The creative and its picture are stored together, and only once the
                        // picture has arrived, so isReady never sees one without the other.
                        if (!image) return interstitialDidFail({AdError::NoPicture, "the ad's picture could not be loaded"});
                        creative_ = std::move(creative);
                        picture_ = image;
                        interstitialDidLoad();
                    });
                });
        });
}

bool AdInterstitial::presentFrom(ui::ViewController& root) {
    if (!isReady()) return false;
    presented_ = true;
    std::weak_ptr<char> guard = gate_.guard();
    // Each action acts only while this interstitial lives and has not loaded anew.
    auto guarded = [this, guard](std::function<void()> fn) {
        return [this, guard, fn] {
            // Checked when the screen calls the action, and checked again by the gate when the
            // posted work runs.
            if (guard.expired()) return;
            gate_.post([this, fn] {
                // A delegate may let go of the interstitial while it is told.
                auto keep = shared_from_this();
                fn();
            });
        };
    };
    AdInterstitialViewController::Actions actions;
    actions.click = guarded([this] {
        if (!creative_) return;
        pingTrackers(creative_->clickTrackers);
        const std::string landing = creative_->landing;
        interstitialDidClick();
        interstitialWillLeaveApplication();
        openLanding(landing);
    });
    actions.willClose = guarded([this] { interstitialWillDismiss(); });
    actions.didClose = guarded([this] { interstitialDidDismiss(); });
    auto screen = std::make_shared<AdInterstitialViewController>(picture_, std::move(actions));
    screen_ = screen;
    root.presentViewController(screen, false);
    // The impression is pinged when the screen is presented, not when the creative loads;
    // interstitialDidPresent follows on a later turn.
    pingTrackers(creative_->impressionTrackers);
    gate_.post([this] {
        auto keep = shared_from_this();
        interstitialDidPresent();
    });
    return true;
}

} // namespace platform::adsdk
