// The search screen's banner: under the navigation bar across the full width, pushing both lists
// down by its height while it shows. The placement moves on to its next source by itself.
#include "browse/SearchViewController.h"

#include <cstdio>

#include "ads/ScreenAds.h"

using namespace platform::ui;

void SearchViewController::createAd() {
    ad_ = screenads::make("banner", kBannerPosition,
                          std::static_pointer_cast<SearchViewController>(shared_from_this()),
                          screenads::AutoNext::Yes);
    ad_->loadAdConfig();
}

void SearchViewController::cancelAd() {
    screenads::end(ad_);
}

void SearchViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // Popped off its stack (not merely covered by the detail): the banner stops for good.
    if (!navigationController()) cancelAd();
}

void SearchViewController::setBannerHeight(double height) {
    if (tbConstraintTop_) tbConstraintTop_->setConstant(height);
    if (searchViewConstraintTop_) searchViewConstraintTop_->setConstant(height);
}

void SearchViewController::loadAdConfigCompleted(AdHandle& handle, const std::optional<AdError>& error) {
    if (!error) handle.loadAd();
}

void SearchViewController::loadAdCompleted(AdHandle& handle, const std::optional<AdError>& error) {
    if (adView_) adView_->removeFromSuperview();
    if (error) {
        std::fprintf(stderr, "%s\n", error->localizedDescription.c_str());
        setBannerHeight(0);
        adView_.reset();
        return;
    }
    adView_ = handle.adView();
    if (!adView_) return setBannerHeight(0);
    const double h = screenads::bannerHeight();
    adView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    adView_->setIdentifier("adView");
    View& root = view();
    root.addSubview(adView_);
    root.addConstraint(LayoutConstraint::constraintWithItem(adView_, LayoutAttribute::Top, LayoutRelation::Equal,
                                                            topLayoutGuide(), LayoutAttribute::Bottom, 1, 0));
    root.addConstraint(LayoutConstraint::constraintWithItem(adView_, LayoutAttribute::Height, LayoutRelation::Equal,
                                                            LayoutItem(), LayoutAttribute::NotAnAttribute, 1, h));
    root.addConstraints(LayoutConstraint::constraintsWithVisualFormat("H:|[_adView]|", LayoutFormatNone, {},
                                                                      LayoutViews{{"_adView", adView_}}));
    setBannerHeight(h);
}

void SearchViewController::adViewDidClose(AdHandle&) {
    setBannerHeight(0);
}
