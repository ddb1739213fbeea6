// Fills the InMobi splash-ad cache from the operator's "inmobi_splash_request.php": asked on the
// cache's fetch thread, it makes a synchronous request there and hands the envelope's data over
// when the envelope (plain JSON) says status 200.
#pragma once
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "platform/adsdk/InMobiSplashCache.h"

class InMobiRequestHandler : public platform::adsdk::InMobiSplashFeedSource {
  public:
    void requestSplashFeed(platform::adsdk::InMobiSplashCache& cache) override;

    // What an answer body hands to the cache: the data of an envelope with status 200, else nothing.
    static std::optional<platform::Json> feedData(const std::string& body);

    static constexpr size_t kMaxFeedBytes = 1024 * 1024;
};
