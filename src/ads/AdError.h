// The error an ad placement reports for a source that could not be loaded.
#pragma once
#include <cstdint>
#include <string>

struct AdError {
    std::string domain = "com.tavex.error";
    long code = 0;
    std::string localizedDescription;

    static constexpr long kLoadFailedCode = 999;
    // "load ad error! source id: <id>" with code 999.
    static AdError loadFailed(std::uint64_t adId) {
        return {"com.tavex.error", kLoadFailedCode, "load ad error! source id: " + std::to_string(adId)};
    }
};
