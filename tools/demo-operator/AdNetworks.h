// The demo operator's advertising: the four ad networks' creative endpoints, scripted per network
// and kind (fill, no fill, delay, expired, material type, bad content), the pictures they show,
// the placements' ad source lists ("adv_config_v3.php") and what the click report
// ("ad_clicked_pelodrin.php") answers. Thread-safe: the servers' threads call it.
//
// Control form (the same text in `--ad` on the command line and in GET /__control):
//   adnet=gdt|google|inmobi|baidu|all  answer=fill|nofill|expired|bad-content|error
//         [kind=banner|interstitial|native|splash] [delay=S] [material=N] [times=N]
//   adnet=reset                       every network fills at once again
//   adsources=PLACEMENT [p=N] ids=33,56 | list=<JSON array of sources>
//   adsources=reset                   the built-in source lists again
//   adclick=list|empty|ok             what the click report answers
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

class AdNetworks {
  public:
    AdNetworks();

    struct Creative {
        int status = 200;
        std::string body;   // JSON
        double delay = 0;   // seconds to wait before answering
    };
    // GET /adnet/<network>/<kind>?appkey=&placeid=&count=; `base` is the address the request came
    // to ("http://127.0.0.1:port/"), under which pictures, landing page and trackers lie.
    Creative creative(const std::string& network, const std::string& kind,
                      const std::multimap<std::string, std::string>& params, const std::string& base);
    // GET /adnet/art/<network>-<kind>.png: a drawn picture, or nothing for an unknown name.
    std::optional<std::string> picture(const std::string& name);

    // The source list of a placement (the `data` of "adv_config_v3.php").
    nlohmann::json sources(const std::string& placement, const std::string& position) const;
    // The `data` of the click report's answer for source id `adId`.
    nlohmann::json clickAnswer(const std::string& adId) const;

    // Applies one control form; false with a reason when it is not understood. `handled` tells
    // whether the form was about ads at all.
    bool control(const std::map<std::string, std::string>& params, bool& handled, std::string& error);
    nlohmann::json state() const;

    // The network and kind of a source id, as the app's ad handler reads it ("gdt", "native").
    static std::pair<std::string, std::string> kindOfSource(int id);
    // A source entry for id with the keys the demo uses for that network.
    static nlohmann::json source(int id);

  private:
    struct Script {
        std::string answer = "fill";
        double delay = 0;
        int material = 0;
        int times = -1; // answers left under this script; -1: for ever
    };
    Script take(const std::string& network, const std::string& kind);

    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_; // "<network>/<kind>" or "<network>/*"
    std::map<std::string, nlohmann::json> lists_; // "<placement>/<position>" or "<placement>/*"
    std::string clickAnswer_ = "list";
    std::map<std::string, std::shared_ptr<const std::string>> pictures_;
    int served_ = 0;
};

} // namespace demo
