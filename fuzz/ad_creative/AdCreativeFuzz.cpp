// The ad server's answer to a creative request: its creative list, or the reason there is none.
// The input is the answer's body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Expect.h"
#include "platform/adsdk/AdNetwork.h"

using namespace platform::adsdk;

namespace {

bool webOrEmpty(const std::string& address) {
    return address.empty() || address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    AdError error;
    const auto ads = CreativeRequest::parse(body, error);
    // No creative always comes with a reason.
    if (ads.empty()) FUZZ_EXPECT(error.code != 0 && !error.description.empty());
    FUZZ_EXPECT(ads.size() <= CreativeRequest::kMaxAds);
    for (const auto& ad : ads) {
        // Only web addresses are ever fetched or opened.
        FUZZ_EXPECT(webOrEmpty(ad.icon) && webOrEmpty(ad.img) && webOrEmpty(ad.landing));
        FUZZ_EXPECT(ad.impressionTrackers.size() <= 8 && ad.clickTrackers.size() <= 8);
        for (const auto& list : {ad.impressionTrackers, ad.clickTrackers})
            for (const auto& url : list)
                FUZZ_EXPECT(!url.empty() && webOrEmpty(url));
        FUZZ_EXPECT(ad.width >= 0 && ad.height >= 0 && ad.materialType >= 0);
        FUZZ_EXPECT(isUtf8(ad.title) && isUtf8(ad.desc) && isUtf8(ad.content));
    }
    return 0;
}
