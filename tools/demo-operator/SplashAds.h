// The launch splash's side of the demo operator: the `adv` list that init.php answers, the InMobi
// splash feed ("inmobi_splash_request.php", a plain JSON envelope) and the GDT and Baidu networks'
// splash creatives ("/adnet/splash"). Which splash, and whether the networks fill, can be chosen
// per run (the scenario) and at run time (the control endpoint).
#pragma once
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
};

class SplashAds {
  public:
    // The `adv` list for init.php: the run-time choice when one is set, else the scenario's
    // ("adv-26", "adv-28", "adv-59", "adv-69"); nothing for no splash.
    std::optional<nlohmann::json> adv(const std::string& scenario, const Addresses& a) const;
    // The InMobi feed's envelope: one ad, or an empty list when the networks do not fill.
    SplashAnswer inmobiFeed(const Addresses& a) const;
    // "/adnet/splash?network=gdt|baidu&appkey=&placeid=": a creative, or {"fill":false}.
    std::optional<SplashAnswer> route(const std::string& path, const std::string& network,
                                      const Addresses& a) const;

    // Control parameters: splash=26|28|59|69|27 (any id), none (no `adv`), scenario (back to the
    // scenario's); splash_fill=1|0. False, and unchanged, with the reason for a bad value.
    bool control(const std::map<std::string, std::string>& params, std::string* error);
    nlohmann::json state() const;

    // The same, for tests in the process.
    void setSplash(std::optional<std::string> choice); // nothing: the scenario's
    void setFill(bool fill);

  private:
    static nlohmann::json entry(long id, const Addresses& a);
    mutable std::mutex mutex_;
    std::optional<std::string> choice_; // "none" or an id
    bool fill_ = true;
};

} // namespace demo
