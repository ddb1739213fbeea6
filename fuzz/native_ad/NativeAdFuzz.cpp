// The content of an InMobi native ad (JSON text the creative carries) as the ad handler reads it:
// no object is no ad; an object gives the picture and landing addresses the renderings draw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Expect.h"
#include "ads/NativeAdNetworks.h"
#include "core/JsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const auto parsed = JsonReader::parse(content);
    if (!parsed || !parsed->is_object()) return 0;
    const NativeAdItem item = *parsed;
    const auto picture = nativeads::inMobiPictureURL(item);
    const auto landing = nativeads::inMobiLandingURL(item);
    FUZZ_EXPECT(isUtf8(picture) && isUtf8(landing));
    if (!picture.empty()) FUZZ_EXPECT(picture == (*parsed)["screenshots"]["url"].get<std::string>());
    if (!landing.empty()) FUZZ_EXPECT(landing == (*parsed)["landingURL"].get<std::string>());
    return 0;
}
