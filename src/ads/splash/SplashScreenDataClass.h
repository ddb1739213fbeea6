// One InMobi splash ad as the splash screen shows it: its picture's entry and bytes, its landing
// page and the trackers pinged when it is shown and when it is tapped.
#pragma once
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

class SplashScreenDataClass {
  public:
    const platform::Json& main_image() const { return main_image_; } // "screenshots": "url" and size
    void setMain_image(platform::Json v) { main_image_ = std::move(v); }
    const std::string& landingURL() const { return landingURL_; }
    void setLandingURL(std::string v) { landingURL_ = std::move(v); }
    const std::vector<std::string>& click_trackers() const { return click_trackers_; }
    void setClick_trackers(std::vector<std::string> v) { click_trackers_ = std::move(v); }
    const std::vector<std::string>& render_trackers() const { return render_trackers_; }
    void setRender_trackers(std::vector<std::string> v) { render_trackers_ = std::move(v); }
    const std::string& mainImageData() const { return mainImageData_; }
    void setMainImageData(std::string v) { mainImageData_ = std::move(v); }

  private:
    platform::Json main_image_ = platform::Json::object();
    std::string landingURL_;
    std::vector<std::string> click_trackers_;
    std::vector<std::string> render_trackers_;
    std::string mainImageData_;
};
