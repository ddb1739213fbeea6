/*
 * Keeps the process-wide analytics recorder: each start, page begin, page end and accepted event
 * becomes one JSON line appended to a file in the data folder, stamped with the time and, once
 * set, the key and version. Open page views are kept by name with their Clock start so the end can
 * record a duration.
 */
#include "platform/analytics/Analytics.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"

namespace platform::analytics {

Analytics& Analytics::shared() {
    static Analytics instance;
    return instance;
}

std::string Analytics::logPath() const {
    return Paths::dataDir() + "/analytics.jsonl";
}

void Analytics::reset() {
    started_ = false;
    appKey_.clear();
    version_.clear();
    openPages_.clear();
}

void Analytics::record(platform::Json entry) {
    using namespace std::chrono;
    // Seconds since the epoch kept to milliseconds: 1712345 ms becomes 1712.345.
    entry["time"] = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
    if (!appKey_.empty()) entry["appKey"] = appKey_;
    if (!version_.empty()) entry["version"] = version_;
    if (Paths::dataDir().empty()) return; // no data folder chosen: nowhere to keep records
    // The file is opened for appending on each record, so nothing is held open between calls.
    std::ofstream out(logPath(), std::ios::app);
    if (!out) {
        std::fprintf(stderr, "analytics: cannot write %s\n", logPath().c_str());
        return;
    }
    // Invalid UTF-8 in a field is replaced rather than making dump throw.
    out << entry.dump(-1, ' ', false, platform::Json::error_handler_t::replace) << '\n';
}

void Analytics::startWithAppKey(const std::string& appKey) {
    appKey_ = appKey;
    started_ = true;
    record({{"type", "start"}});
}

void Analytics::setAppVersion(const std::string& version) {
    version_ = version;
}

void Analytics::beginLogPageView(const std::string& page) {
    // Beginning a page that is already open restarts its time.
    openPages_[page] = Clock::now();
    record({{"type", "page_begin"}, {"page", page}});
}

void Analytics::endLogPageView(const std::string& page) {
    auto it = openPages_.find(page);
    if (it == openPages_.end()) return;
    double seconds = Clock::now() - it->second;
    openPages_.erase(it);
    record({{"type", "page_end"}, {"page", page}, {"duration", seconds}});
}

bool Analytics::event(const std::string& name, const platform::Json& attributes) {
    if (name.empty() || !attributes.is_object()) return false;
    for (auto& [key, value] : attributes.items())
        if (!value.is_string() && !value.is_number()) return false;
    record({{"type", "event"}, {"name", name}, {"attributes", attributes}});
    return true;
}

} // namespace platform::analytics
