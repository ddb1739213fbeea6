// What a CustomBanner tells its owner (the ad handler): a tap on the banner.
#pragma once

class CustomBanner;

class CustomBannerDelegate {
  public:
    virtual ~CustomBannerDelegate() = default;
    virtual void customBannerDidClick(CustomBanner& /*banner*/) {}
};
