// The launch splash's side of the demo operator: the `adv` list that init.php answers and the
// InMobi splash feed ("inmobi_splash_request.php", a plain JSON envelope). Which splash can be
// chosen per run (the scenario) and at run time (the control endpoint); the feed follows the ad
// networks' script for InMobi splashes (fill, no fill, delay, error), as the GDT and Baidu
// splash creatives of /adnet/<network>/splash do.
#pragma once
#include "demo-operator/AdNetworks.h"
#include "demo-operator/Catalogue.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace demo {

struct SplashAnswer {
    int status = 200;
    std::string type = "application/json; charset=UTF-8";
    std::string body;
    double delay = 0; // seconds to wait before answering
};

class SplashAds {
  public:
    // The `adv` list for init.php: the run-time choice when one is set, else the scenario's
    // ("adv-26", "adv-28", "adv-59", "adv-69"); nothing for no splash.
    std::optional<nlohmann::json> adv(const std::string& scenario, const Addresses& a) const;
    // The InMobi feed's envelope from the networks' InMobi splash creative: one ad record, or an
    // empty list without fill. `base` is the address the request came to.
    static SplashAnswer inmobiFeed(AdNetworks& networks, const std::string& base);

    // Control parameters: splash=26|28|59|69|27 (any id), none (no `adv`), scenario (back to the
    // scenario's). False, and unchanged, with the reason for a bad value.
    bool control(const std::map<std::string, std::string>& params, std::string* error);
    nlohmann::json state() const;

    // The same, for tests in the process. Nothing: the scenario's.
    void setSplash(std::optional<std::string> choice);

  private:
    static nlohmann::json entry(long id, const Addresses& a);
    mutable std::mutex mutex_;
    std::optional<std::string> choice_; // "none" or an id
};

} // namespace demo
