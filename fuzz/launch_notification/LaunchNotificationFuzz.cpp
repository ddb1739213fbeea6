// A notification the program is launched with (the payload of "--launch-notification", a JSON
// object) and the title it opens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Expect.h"
#include "frame/AppDelegate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto payload = platform::Json::parse(text, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) return 0;
    const auto id = AppDelegate::notificationVideoIdOf(payload);
    // Some id always, "0" for none; it goes into a request address as UTF-8 text.
    FUZZ_EXPECT(!id.empty() && isUtf8(id));
    return 0;
}
