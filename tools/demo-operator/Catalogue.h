// The demo operator's catalogue: channels, titles, their source sites and episodes, and the
// JSON payloads that the catalogue scripts answer with. Addresses in the payloads point at the
// operator's own ports, which the caller passes in.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// Root addresses of the two ports, each ending in "/": "http://127.0.0.1:8080/".
struct Addresses {
    std::string config;
    std::string backend;
};

struct Title {
    int id = 0;
    std::string channel; // channel key: "movie", "teleplay", "anime", "tv", "short"
    std::string title;
    std::string genre;
    std::string area;
    std::string label; // films only: a filter value with characters that addresses treat specially
    int year = 0;
    std::string rating; // "" when the title has no rating yet
    int ratingCount = 0;
    int hot = 0;
    int total = 1;     // episodes planned
    int updatedTo = 1; // episodes out so far
    bool finished = true;
    std::string updateTo; // text over the poster; "" for none
    std::string director;
    std::string actors;
    std::string intro;
    std::vector<std::string> sites; // site keys in the order offered
};

struct Channel {
    std::string key;   // "" for the home page
    std::string title; // tab title
};

class Catalogue {
  public:
    using Params = std::multimap<std::string, std::string>;

    Catalogue();

    // A title the home page still lists but whose detail answers that it is gone.
    static constexpr int kDeletedTitleId = 9001;
    static constexpr const char* kDeletedTitleName = "已下架影片";
    // The film and the series that the long-clip site "changpian" also offers, and that site's
    // opening to skip (seconds, as text).
    static constexpr int kLongClipFilmId = 1006;
    static constexpr int kLongClipSeriesId = 2006;
    static constexpr const char* kLongSiteSkip = "30";

    const std::vector<Title>& titles() const { return titles_; }
    const Title* find(int id) const;
    // Titles of one channel in catalogue order.
    std::vector<const Title*> channelTitles(const std::string& channel) const;

    // The tab title of a channel ("短片" for "short"), or nothing for an unknown key.
    static std::optional<std::string> channelTitle(const std::string& key);
    // `channels` of the configuration: the home page first, then one entry per channel.
    nlohmann::json channels(const Addresses& a) const;
    // The home page: sections with `title` and `data` (tiles).
    nlohmann::json home(const Addresses& a) const;
    // One page of a channel list (`data`, `filters`, `orders`), or nothing for an unknown channel.
    std::optional<nlohmann::json> channelPage(const std::string& channel, const Params& params,
                                              const Addresses& a) const;
    // The detail of one title with its sites and episodes, or nothing for an unknown id.
    std::optional<nlohmann::json> detail(const std::string& id, const Addresses& a) const;
    nlohmann::json search(const std::string& q, const Addresses& a) const;
    nlohmann::json suggestions(const std::string& q) const;
    // The player's notice for an episode: an object with `title` and `sec`, or "" for none.
    nlohmann::json notice(const std::string& episodeId) const;

    nlohmann::json tile(const Title& t, const Addresses& a) const;
    nlohmann::json episode(const Title& t, const std::string& site, int number, const Addresses& a) const;

    // Episode ids are the title id times 1000 plus the episode number.
    static std::string episodeId(int titleId, int number);
    static std::string posterAddress(int titleId, const Addresses& a);

  private:
    std::vector<Title> titles_;
};

} // namespace demo
