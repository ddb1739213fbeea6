// The usage-analytics client: started once with the application key and version, it records
// page views (begun and ended by name, with their duration) and named events with attributes,
// one JSON object a line, in "analytics.jsonl" in the data folder.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace platform::analytics {

class Analytics {
  public:
    static Analytics& shared();

    void startWithAppKey(const std::string& appKey);
    void setAppVersion(const std::string& version);
    bool isStarted() const { return started_; }

    void beginLogPageView(const std::string& page);
    // Ends the page view begun under this name; records nothing when none was begun.
    void endLogPageView(const std::string& page);

    // Attributes must be an object of text (or number) values; anything else, a null value
    // included, is refused with false and nothing is recorded.
    bool event(const std::string& name, const platform::Json& attributes = platform::Json::object());

    // Where the records go (the data folder at the time of the call).
    std::string logPath() const;
    // Forgets the key, the version and open page views (for tests).
    void reset();

  private:
    Analytics() = default;
    void record(platform::Json entry);

    bool started_ = false;
    std::string appKey_;
    std::string version_;
    std::map<std::string, double> openPages_; // page -> Clock time it began
};

} // namespace platform::analytics
