// The operator's InMobi splash feed as the splash-ad cache keeps it and the splash screen reads it:
// the envelope's data, its records, each record's picture address inside its Base64 "pubContent",
// and the record read back by the screen. The first byte says what the rest is: even, the feed's
// body as it arrives; odd, the decoded content of one record, encoded here into a feed so that
// the inner JSON is reached.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Expect.h"
#include "ads/splash/InMobiRequestHandler.h"
#include "ads/splash/InMobiSplashViewController.h"
#include "core/Base64.h"
#include "platform/adsdk/InMobiSplashCache.h"

using json = platform::Json;
using platform::adsdk::InMobiSplashCache;

namespace {

void readFeed(const std::string& body) {
    const auto data = InMobiRequestHandler::feedData(body);
    if (!data) return;
    const auto records = InMobiSplashCache::feedRecords(*data);
    FUZZ_EXPECT(records.size() <= InMobiSplashCache::kMaxAds);
    for (const auto& record : records) {
        FUZZ_EXPECT(record.is_object());
        std::map<std::string, std::string> pictures;
        if (const auto address = InMobiSplashCache::pictureAddress(record)) {
            FUZZ_EXPECT(address->rfind("http://", 0) == 0 || address->rfind("https://", 0) == 0);
            pictures[*address] = "picture";
        }
        // The cache hands the record over as text; the screen reads the same object back.
        const std::string kept = record.dump();
        FUZZ_EXPECT(kept.size() <= InMobiSplashCache::kMaxRecordBytes);
        const json back = json::parse(kept, nullptr, false);
        FUZZ_EXPECT(back == record);
        if (const auto ad = InMobiSplashViewController::extractSplashAd(back, pictures)) {
            (void)ad->main_image().dump();
            FUZZ_EXPECT(isUtf8(ad->landingURL()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        readFeed(rest);
    } else {
        const json record = {{"pubContent", Base64::encode(rest)},
                             {"eventTracking", {{"8", {{"urls", {"http://t/c"}}}}, {"18", {{"urls", {"http://t/r"}}}}}}};
        readFeed(json{{"status", 200}, {"data", {{"ads", {record}}}}}.dump());
    }
    return 0;
}
