// The handler's side of the four ad networks: what each loader asks of its network, and how each
// network callback becomes one of the handler's events.
#include "ads/AdHandle.h"

struct AdHandle::Networks {};

AdHandle::AdHandle(std::string adType, unsigned long position)
    : networks_(std::make_unique<Networks>()), position_(position), adType_(std::move(adType)) {}

AdHandle::~AdHandle() = default;

void AdHandle::loadGoogleBanner() {}
void AdHandle::loadInMobiBanner() {}
void AdHandle::loadGDTBanner() {}
void AdHandle::loadBaiduBanner() {}
void AdHandle::loadInMobiInterstitial() {}
void AdHandle::loadGoogleInterstitial() {}
void AdHandle::loadGDTChaping() {}
void AdHandle::loadBaiduInterstitial() {}
void AdHandle::loadGDTNative() {}
void AdHandle::loadBaiduNative() {}
void AdHandle::loadInMobiNative() {}

void AdHandle::presentInterstitial() {}

void AdHandle::destroyNetworkObjects() {}

std::shared_ptr<platform::adsdk::InMobiNative> AdHandle::inMobiNativeObject() const {
    return nullptr;
}

void AdHandle::inMobiNativeLoaded(const std::string&) {}
