/*
 * Builds a fixed demo catalogue of five channels in memory and turns it into the JSON payloads
 * that the catalogue scripts answer with. The constructor expands each entry of channelData into
 * Titles through makeTitle, which derives every field from the channel's first id and the title's
 * index; it then attaches extra source sites to a few chosen ids. After construction the public
 * methods only read titles_. home, channelPage, detail, search, suggestions and notice each build
 * a fresh JSON value, and every address in it comes from the Addresses passed in, so the same
 * catalogue serves whatever ports the caller uses.
 */
#include "demo-operator/Catalogue.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace demo {

namespace {

using json = nlohmann::json;

// One channel's raw data; the titles of a channel take ids firstId, firstId + 1, … in `names`
// order, so the 30 films are 1001 to 1030 and the 16 shows 4001 to 4016.
struct ChannelData {
    const char* key;
    const char* tab;
    int firstId;
    // Each name becomes one Title; the count of names sets how many titles the channel has.
    std::vector<const char*> names;
    // Cycled by title index in makeTitle, and offered unchanged as the channel's filter values in
    // channelPage.
    std::vector<const char*> genres;
    std::vector<const char*> areas;
    // Site keys that every title of the channel starts with, in this order.
    std::vector<const char*> sites;
};

// Built once on first call; its order is the tab order in channels() and the order of titles_.
const std::vector<ChannelData>& channelData() {
    static const std::vector<ChannelData> data{
        {"movie",
         "电影",
         1001,
         {"雾港追踪", "长夜行者", "星河彼岸", "北境之风", "折翼之城", "午夜列车", "青石巷口", "守灯人",
          "云端档案", "逆光时刻", "沙漠玫瑰", "第七扇门", "深海回声", "长安风起", "寒江孤影", "铁轨上的猫",
          "夏日微光", "迷雾森林", "无声证人", "追风少年", "月下独白", "归途万里", "火山边缘", "冰原救援",
          "镜中人",   "时间裂缝", "红灯笼巷", "蓝色信笺", "极速营救", "山海之约"},
         {"动作", "喜剧", "爱情", "科幻", "悬疑", "剧情"},
         {"大陆", "香港", "美国", "日本", "韩国"},
         {"lanting", "qingmu", "feiyu", "yunbo", "wangye"}},
        {"teleplay",
         "电视剧",
         2001,
         {"锦绣山河", "小院人家",   "都市灯火", "长街十二号", "青春纪事",     "江湖夜雨",
          "海棠依旧", "书香门第",   "繁花小镇", "云起时",     "烟火人间",     "少年志",
          "金陵往事", "风雨同舟",   "白鹭洲",   "大河之北",   "灯塔下的约定", "晚风里",
          "星辰与你", "远山的呼唤", "清平乐章", "明月照我",   "一路向南",     "归燕"},
         {"古装", "都市", "家庭", "青春", "悬疑", "武侠"},
         {"大陆", "台湾", "香港", "韩国"},
         {"lanting", "feiyu", "yunbo", "qingmu", "duanpian"}},
        {"anime",
         "动漫",
         3001,
         {"星际小队",   "猫咪侦探社", "魔法学徒", "机甲少年",   "森林守护者",   "龙之谷物语", "云朵面包店",
          "小小航海家", "时光邮局",   "彩虹骑士", "熊猫武馆",   "月亮上的兔子", "勇者学院",   "深海探险队",
          "纸飞机",     "萤火之约",   "风车村",   "雪国列车长", "梦境旅人",     "钢琴与少女"},
         {"热血", "冒险", "搞笑", "治愈", "奇幻"},
         {"日本", "大陆", "美国"},
         {"lanting", "qingmu", "feiyu"}},
        {"tv",
         "综艺",
         4001,
         {"周末大厨房", "旅行日记", "歌声嘹亮", "脱口秀之夜", "家庭挑战赛", "城市探索者", "乡村四季",
          "美食地图", "舞林新星", "萌宠来了", "明星运动会", "音乐现场", "读书时间", "谁是冠军", "百姓故事会",
          "笑声传万家"},
         {"真人秀", "美食", "音乐", "旅游", "脱口秀"},
         {"大陆", "台湾", "韩国"},
         {"lanting", "yunbo", "wangye"}},
        // Short films: a channel without filters or orders, fewer titles than a page, and titles
        // with the characters that addresses treat specially.
        {"short",
         "短片",
         5001,
         {"a&b #c 特辑", "Tom & Jerry 重逢", "C# 入门", "1+1 喜剧", "Night Walk"},
         {"动画"},
         {"美国"},
         {"lanting", "qingmu"}},
    };
    return data;
}

// makeTitle picks the director at offset 3 and the actors at offsets 0, 5 and 7 of the title
// index, so in this list of ten names the director is never one of the actors.
const std::array<const char*, 10> kPeople{"王建国", "李晓明", "陈思远", "张一凡", "刘青山",
                                          "赵子轩", "周明华", "吴若水", "孙悦然", "郑海潮"};

// Each form takes the title once through its single %s, filled in by format().
const std::array<const char*, 4> kIntroForms{
    "《%s》讲述了一段跌宕起伏的故事：主人公在命运的转折点上做出了改变一生的选择。",
    "在一座不起眼的小城里，《%s》的主人公们用笑声和泪水书写着平凡人的温暖日常。",
    "《%s》以细腻的镜头记录下一群年轻人的成长、友情与梦想，真实而动人。",
    "一次意外的相遇，揭开了尘封多年的秘密。《%s》悬念迭起，直到最后一刻才揭晓答案。",
};

struct SiteData {
    const char* key;
    const char* title;
};

// Display name of every site key; detail() copies the name of each site a title offers into
// `sitetotitle`. Some keys here are only given to titles by the Catalogue constructor.
const std::array<SiteData, 14> kSites{{
    {"lanting", "蓝汀视频"},
    {"qingmu", "青木影院"},
    {"feiyu", "飞鱼视频"},
    {"yunbo", "云播TV"},
    {"wangye", "网页源"},
    {"duanpian", "短片站"},
    {"kongzhan", "空站"},
    {"heimingdan", "黑名单站"},
    {"kongbai", "空白站"},
    {"zhilian", "直链站"},
    {"queqing", "缺清站"},
    {"piaoyun", "飘云影视"},
    {"xingkong", "星空站"},
    {"changpian", "长片站"},
}};

// The page user agent of the "yunbo" site; its pages hold the stream address only for it. It
// begins with a "T", which the program reads as the site's resolver flag.
constexpr const char* kYunboAgent =
    "Tingshi/3.1 (iPhone; CPU iPhone OS 7_0 like Mac OS X) AppleWebKit/537.51.1 (KHTML, like Gecko) Mobile";
// Sent to clients in the detail's `siteua` for the "lanting" site.
constexpr const char* kLantingAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 7_0 like Mac OS X) "
                                      "AppleWebKit/537.51.1 (KHTML, like Gecko) Mobile/11A465";
// A script expression, handed out in the detail's `sitejs` for "yunbo", that yields the player
// config's `src` or an empty string.
constexpr const char* kYunboScript = "window.playerConfig ? window.playerConfig.src : ''";

// Episodes per page in detail(): a title with 44 episodes out gives pages 1–20, 21–40 and 41–44.
constexpr int kEpisodesPerPage = 20;

// `form` must hold exactly one %s; results longer than the 511 bytes of the buffer are cut.
std::string format(const char* form, const std::string& arg) {
    char buf[512];
    std::snprintf(buf, sizeof buf, form, arg.c_str());
    return buf;
}

// `form` must take a long (%ld); callers pass int counts, which convert.
std::string formatInt(const char* form, long v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, form, v);
    return buf;
}

// Broadcast date of a show's episode: weekly, the newest on 2026-12-05.
std::string showDate(int number, int total) {
    // Steps back whole months from 2026-12-05 until the remaining days fit. Example: total 10,
    // number 8 gives 14 days; 5 days of December are used up, November's 30 days leave 30 − 9 =
    // 21, so "20261121". The newest episode (number == total) keeps "20261205".
    int daysBack = (total - number) * 7;
    int y = 2026, m = 12, d = 5;
    // Month lengths without leap years: February always has 28 days.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (daysBack > 0) {
        if (d > daysBack) {
            d -= daysBack;
            break;
        }
        daysBack -= d;
        if (--m == 0) {
            m = 12;
            --y;
        }
        d = kDays[m - 1];
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

// Films get one fixed label, weekly shows ("tv") their broadcast date, every other channel the
// plain episode number.
std::string episodeTitle(const Title& t, int number) {
    if (t.channel == "movie") return "正片";
    if (t.channel == "tv") return showDate(number, t.total);
    return std::to_string(number);
}

bool containsText(const std::string& hay, const std::string& needle) {
    // An empty needle never matches, so an empty search or suggestion query finds nothing.
    return !needle.empty() && hay.find(needle) != std::string::npos;
}

// Yields a value stored under `key`, or "" when the key is absent.
std::string firstParam(const Catalogue::Params& p, const std::string& key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

// Only an all-digit value counts: "", "-5" or "1e3" give `fallback`, and a number too large for
// long makes stol throw, which also gives `fallback`.
long numberParam(const Catalogue::Params& p, const std::string& key, long fallback) {
    std::string v = firstParam(p, key);
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fallback;
    try {
        return std::stol(v);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Derives every field from the index, so the catalogue is the same on every run. Example: film i =
// 0 of "movie" (first id 1001) gets id 1001, the first genre and area, year 2026, tenths 55 + 1001
// % 45 = 66, so rating "6.6", 1101 ratings and hot 31031 % 1000 = 31.
Title makeTitle(const ChannelData& c, int i) {
    Title t;
    t.id = c.firstId + i;
    t.channel = c.key;
    t.title = c.names[i];
    t.genre = c.genres[i % c.genres.size()];
    // Areas change every second title, genres every title.
    t.area = c.areas[(i / 2) % c.areas.size()];
    // Years stay within 2020 to 2026.
    t.year = 2026 - (i * 3) % 7;
    // Indexes 10 and 21 (and any i with i % 11 == 10) are left unrated: `rating` stays "" and
    // `ratingCount` 0.
    if (i % 11 != 10) {
        // Tenths run from 55 to 99, so ratings lie between "5.5" and "9.9".
        int tenths = 55 + (i * 37 + c.firstId) % 45;
        t.rating = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        t.ratingCount = 100 + (i * 1373 + c.firstId) % 9000;
    }
    // A score from 0 to 999 that channelPage sorts by when no other order is asked for.
    t.hot = (i * 7919 + c.firstId * 31) % 1000;
    t.director = kPeople[(i + 3) % kPeople.size()];
    t.actors = std::string(kPeople[i % kPeople.size()]) + " / " + kPeople[(i + 5) % kPeople.size()] + " / " +
               kPeople[(i + 7) % kPeople.size()];
    t.intro = format(kIntroForms[i % kIntroForms.size()], t.title);
    t.sites.assign(c.sites.begin(), c.sites.end());

    const std::string key = c.key;
    if (key == "movie") {
        static const char* kMovieTags[] = {"HD", "超清", "", "抢先版", "HD", ""};
        t.updateTo = kMovieTags[i % 6];
        static const char* kLabels[] = {"A&B", "C#", "1+1", "Night Walk"};
        t.label = kLabels[i % 4];
    } else if (key == "short") {
        // one episode each, as films
    } else if (key == "teleplay") {
        // Example: series i = 0 plans 45 episodes; i % 3 == 0 makes it unfinished with 45 − (0 +
        // 1) = 44 out, so its text reads "更新至44集".
        t.total = i == 0 ? 45 : 12 + (i * 7) % 34;
        t.finished = i % 3 != 0;
        t.updatedTo = t.finished ? t.total : t.total - (i % 5 + 1);
        t.updateTo = t.finished ? formatInt("全%ld集", t.total) : formatInt("更新至%ld集", t.updatedTo);
    } else if (key == "anime") {
        static const int kCounts[] = {12, 24, 26, 13};
        // Anime with i % 4 == 1 are unfinished and four episodes short: i = 1 has 24 planned and
        // 20 out.
        t.total = kCounts[i % 4];
        t.finished = i % 4 != 1;
        t.updatedTo = t.finished ? t.total : t.total - 4;
        t.updateTo = t.finished ? formatInt("全%ld话", t.total) : formatInt("更新至%ld话", t.updatedTo);
        // Every fifth anime (i % 5 == 4) shows no text over its poster at all.
        if (i % 5 == 4) t.updateTo.clear();
    } else {
        // Weekly shows have 8 to 15 episodes, all out, and their text is the newest broadcast
        // date: i = 0 gives 8 episodes and "20261205期".
        t.total = 8 + i % 8;
        t.finished = false;
        t.updatedTo = t.total;
        t.updateTo = showDate(t.total, t.total) + "期";
    }
    return t;
}

// An object from each site key to its display name, built anew on each call.
json siteTitles() {
    json o = json::object();
    for (const auto& s : kSites)
        o[s.key] = s.title;
    return o;
}

} // namespace

// titles_ is filled completely before any find(), so the pointers find() returns stay valid.
// Subtracting titles_.data() turns find's const pointer back into an index for editing; every id
// used below must exist, since find() yields null otherwise.
Catalogue::Catalogue() {
    for (const auto& c : channelData())
        for (int i = 0; i < static_cast<int>(c.names.size()); ++i)
            titles_.push_back(makeTitle(c, i));

    // A few titles carry the awkward sites: one that never yields an address, one on a blocked
    // address, one without episodes; and one show has no source at all.
    for (int id : {1001, 2001}) {
        // Titles 1001 and 2001 get the three awkward sites after their channel's own ones.
        Title& t = titles_[static_cast<size_t>(find(id) - titles_.data())];
        t.sites.insert(t.sites.end(), {"kongbai", "kongzhan", "heimingdan"});
    }
    // 4016 is the last weekly show; with no sites its detail lists no sources and no episodes.
    titles_[static_cast<size_t>(find(4016) - titles_.data())].sites.clear();

    // One film and one series are also offered with long episodes, for seeking, resuming and
    // switching definitions in the player.
    for (int id : {kLongClipFilmId, kLongClipSeriesId})
        titles_[static_cast<size_t>(find(id) - titles_.data())].sites.push_back("changpian");

    // One film and one series also offer the rarer download forms: a playlist without separate
    // definitions, definitions missing from some episodes, and the two sites whose pages must be
    // fetched and shown as text before they yield.
    for (int id : {1003, 2003}) {
        Title& t = titles_[static_cast<size_t>(find(id) - titles_.data())];
        t.sites.insert(t.sites.end(), {"zhilian", "queqing", "piaoyun", "xingkong"});
    }
}

// A linear scan; an unknown id, including kDeletedTitleId, gives nullptr.
const Title* Catalogue::find(int id) const {
    for (const auto& t : titles_)
        if (t.id == id) return &t;
    return nullptr;
}

std::vector<const Title*> Catalogue::channelTitles(const std::string& channel) const {
    std::vector<const Title*> out;
    for (const auto& t : titles_)
        if (t.channel == channel) out.push_back(&t);
    return out;
}

// Example: episode 5 of title 2001 has id "2001005"; episodePage and notice recover the title as
// id / 1000 and the number as id % 1000, which holds for numbers below 1000.
std::string Catalogue::episodeId(int titleId, int number) {
    return std::to_string(titleId * 1000 + number);
}

// Served by the config port under "posters/<id>.png".
std::string Catalogue::posterAddress(int titleId, const Addresses& a) {
    return a.config + "posters/" + std::to_string(titleId) + ".png";
}

// Looks the key up in channelData; the home page has no entry here.
std::optional<std::string> Catalogue::channelTitle(const std::string& key) {
    for (const auto& c : channelData())
        if (key == c.key) return c.tab;
    return std::nullopt;
}

// The home page comes first with "home.php"; each channel follows in channelData order with its
// key as the `cid` that channel.php expects.
json Catalogue::channels(const Addresses& a) const {
    json list = json::array();
    list.push_back({{"title", "首页"}, {"url", a.config + "home.php"}});
    for (const auto& c : channelData())
        list.push_back({{"title", c.tab}, {"url", a.config + "channel.php?cid=" + c.key}});
    return list;
}

json Catalogue::tile(const Title& t, const Addresses& a) const {
    // A tile omits `update_to` when the title has no text over its poster.
    json j{{"id", t.id}, {"title", t.title}, {"poster", posterAddress(t.id, a)}};
    if (!t.updateTo.empty()) j["update_to"] = t.updateTo;
    return j;
}

// Ids that find() does not know are skipped, so a section may show fewer tiles than it lists.
json Catalogue::home(const Addresses& a) const {
    struct Section {
        const char* title;
        std::vector<int> ids;
    };
    const std::vector<Section> sections{
        {"热播推荐", {2001, 1002, 3001, 2003, 1005, 4001, 2006, 1008, 3004}},
        {"最新电影", {1001, 1003, 1004, 1006, 1007, 1009, 1010, 1011, 1012, 1013, 1014, 1015}},
        {"热门剧集", {2002, 2004, 2005, 2007, 2008, 2009, 2010, 2011, 2012}},
        {"动漫精选", {3002, 3003, 3005, 3006, 3007, 3008, 3009, 3010}},
        {"综艺娱乐", {4002, 4003, 4004, 4005, 4006, 4007, 4008}},
    };
    json out = json::array();
    for (const auto& s : sections) {
        json tiles = json::array();
        for (int id : s.ids)
            if (const Title* t = find(id)) tiles.push_back(tile(*t, a));
        out.push_back({{"title", s.title}, {"data", tiles}});
        // The first section also lists, first on its second row, a title that has since been
        // taken down: its detail fails.
        if (out.size() == 1) {
            // All nine ids of the first section exist, so inserting at index 3 puts the deleted
            // title fourth, ahead of the fourth listed id.
            json& list = out.back()["data"];
            list.insert(list.begin() + 3, json{{"id", kDeletedTitleId},
                                               {"title", kDeletedTitleName},
                                               {"poster", posterAddress(kDeletedTitleId, a)}});
        }
    }
    return out;
}

std::optional<json> Catalogue::channelPage(const std::string& channel, const Params& params,
                                           const Addresses& a) const {
    // An unknown channel key gives nothing, which the script turns into a failure answer.
    auto c = std::find_if(channelData().begin(), channelData().end(),
                          [&](const ChannelData& d) { return channel == d.key; });
    if (c == channelData().end()) return std::nullopt;

    const std::string genre = firstParam(params, "genre");
    const std::string area = firstParam(params, "area");
    const std::string year = firstParam(params, "year");
    const std::string label = firstParam(params, "label");
    std::vector<const Title*> list;
    // The filters combine; an empty or absent parameter does not filter.
    for (const Title* t : channelTitles(channel)) {
        if (!label.empty() && t->label != label) continue;
        if (!genre.empty() && t->genre != genre) continue;
        if (!area.empty() && t->area != area) continue;
        // "更早" keeps titles from 2022 or before; any other non-empty year must equal the title's
        // year exactly.
        if (year == "更早" ? t->year > 2022 : (!year.empty() && std::to_string(t->year) != year)) continue;
        list.push_back(t);
    }

    const std::string order = firstParam(params, "order");
    // Unrated titles sort as 0.0, after every rated one.
    auto byRating = [](const Title* t) { return t->rating.empty() ? 0.0 : std::stod(t->rating); };
    // The stable sort keeps catalogue order among ties; "new" breaks ties by higher id, "rating"
    // by catalogue order, and any other or missing order sorts by `hot`.
    std::stable_sort(list.begin(), list.end(), [&](const Title* x, const Title* y) {
        if (order == "new") return x->year != y->year ? x->year > y->year : x->id > y->id;
        if (order == "rating") return byRating(x) > byRating(y);
        return x->hot > y->hot;
    });

    // `limit` defaults to 18 and is held between 0 and 100; `offset` has no upper bound. Example:
    // 30 films with offset 18 and limit 18 give tiles 18 to 29, twelve in all.
    const long limit = std::clamp(numberParam(params, "limit", 18), 0L, 100L);
    const long offset = numberParam(params, "offset", 0);
    json tiles = json::array();
    for (long i = offset; i < static_cast<long>(list.size()) && i < offset + limit; ++i)
        tiles.push_back(tile(*list[static_cast<size_t>(i)], a));

    // Short films answer only tiles and total, with no filters or orders; `total` is the filtered
    // count before paging.
    if (channel == "short") return json{{"data", tiles}, {"total", list.size()}};
    json filters = json::array();
    filters.push_back({{"key", "genre"}, {"title", "全部类型"}, {"data", c->genres}});
    filters.push_back({{"key", "area"}, {"title", "全部地区"}, {"data", c->areas}});
    filters.push_back(
        {{"key", "year"}, {"title", "全部年份"}, {"data", {"2026", "2025", "2024", "2023", "更早"}}});
    if (channel == "movie")
        filters.push_back({{"key", "label"}, {"title", "全部标签"}, {"data", {"A&B", "C#", "1+1", "Night Walk"}}});
    json orders = json::array({{{"title", "最热"}, {"title_key", "hot"}},
                               {{"title", "最新"}, {"title_key", "new"}},
                               {{"title", "评分"}, {"title_key", "rating"}}});
    return json{{"data", tiles}, {"filters", filters}, {"orders", orders}, {"total", list.size()}};
}

json Catalogue::episode(const Title& t, const std::string& site, int number, const Addresses& a) const {
    // Every field starts empty or zero, and each site fills in only what it uses; a site key not
    // listed below keeps that empty episode.
    const std::string id = episodeId(t.id, number);
    const std::string hls = a.backend + "media/hls/ep/" + id + "/";
    json e{{"id", id},
           {"title", episodeTitle(t, number)},
           {"number", number},
           {"m3u8", ""},
           {"vodurl", ""},
           {"vod_method", 0},
           {"allow_download", 0},
           {"isMp4", false},
           {"allow_mp4download", false}};
    // Addresses of the backend's episode pages; the kind selects how episodePage answers.
    auto page = [&](const char* kind) { return a.backend + "pages/" + kind + "/" + id + ".html"; };
    if (site == "lanting") {
        e["m3u8"] = hls + "master.m3u8";
        e["play_urls"] = {{"320", hls + "320/index.m3u8"},
                          {"720", hls + "720/index.m3u8"},
                          {"1080", hls + "1080/index.m3u8"}};
        e["allow_download"] = 1;
    } else if (site == "qingmu") {
        e["m3u8"] = a.backend + "media/mp4/" + id + ".mp4";
        e["isMp4"] = true;
        e["allow_mp4download"] = true;
    } else if (site == "feiyu") {
        e["vodurl"] = page("delayed");
        e["vod_method"] = 3;
        e["allow_download"] = 3;
    } else if (site == "yunbo") {
        e["vodurl"] = page("site");
        e["vod_method"] = 3;
        e["allow_download"] = 3;
    } else if (site == "wangye") {
        e["vodurl"] = page("plain");
        // Weekly shows get method 1, every other channel method 2.
        e["vod_method"] = t.channel == "tv" ? 1 : 2;
    } else if (site == "duanpian") {
        e["m3u8"] = a.backend + "mp4section.php?sid=" + id;
        e["vodurl"] = page("delayed");
        e["vod_method"] = 4;
        e["allow_download"] = 2;
    } else if (site == "kongzhan") {
        e["vodurl"] = page("never");
        e["vod_method"] = 3;
        e["allow_download"] = 3;
    } else if (site == "heimingdan") {
        e["vodurl"] = page("blocked");
        e["vod_method"] = 3;
        e["allow_download"] = 3;
    } else if (site == "zhilian") {
        e["m3u8"] = hls + "master.m3u8";
        e["allow_download"] = 1;
    } else if (site == "queqing") {
        // Every second of three episodes lacks the smallest definition, every third the middle one.
        e["m3u8"] = hls + "master.m3u8";
        e["play_urls"] = json::object();
        // Example: episode 1 keeps all three definitions, episode 2 lacks "320", episode 3 lacks
        // "720".
        for (const char* def : {"320", "720", "1080"})
            if (!(number % 3 == 2 && def == std::string("320")) &&
                !(number % 3 == 0 && def == std::string("720")))
                e["play_urls"][def] = hls + def + "/index.m3u8";
        e["allow_download"] = 1;
    } else if (site == "changpian") {
        // Same layout as the other playlists, under the long-clip media folder.
        const std::string longHls = a.backend + "media/hls/long/ep/" + id + "/";
        e["m3u8"] = longHls + "master.m3u8";
        e["play_urls"] = {{"320", longHls + "320/index.m3u8"},
                          {"720", longHls + "720/index.m3u8"},
                          {"1080", longHls + "1080/index.m3u8"}};
        e["allow_download"] = 1;
    } else if (site == "piaoyun" || site == "xingkong") {
        e["vodurl"] = page("fetched");
        e["vod_method"] = 3;
        e["allow_download"] = 3;
    }
    return e;
}

std::optional<json> Catalogue::detail(const std::string& idText, const Addresses& a) const {
    // The whole text must be a number: "12x" leaves characters unused and gives nothing, as does
    // text stoi cannot read at all.
    int id = 0;
    try {
        size_t used = 0;
        id = std::stoi(idText, &used);
        if (used != idText.size()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Title* tp = find(id);
    if (!tp) return std::nullopt;
    const Title& t = *tp;

    // Only titles 1001, 2002 and 3001 ask for a rating prompt.
    const bool commentForce = t.id == 1001 || t.id == 2002 || t.id == 3001;
    json d{{"id", t.id},
           {"type", t.channel},
           {"title", t.title},
           {"en_title", "Title " + std::to_string(t.id)},
           {"director", t.director},
           {"actor", t.actors},
           {"genres", t.genre},
           {"alias_title", ""},
           {"poster", posterAddress(t.id, a)},
           {"intro", t.intro},
           {"tags", t.genre + " / " + t.area},
           {"year", std::to_string(t.year)},
           {"area", t.area},
           {"isfinish", t.finished ? 1 : 0},
           {"rating", t.rating},
           {"rating_count", t.rating.empty() ? "" : std::to_string(t.ratingCount)},
           {"submovie_count", std::to_string(t.updatedTo)},
           {"release_date",
            std::to_string(t.year) + "-0" + std::to_string(1 + t.id % 9) + "-1" + std::to_string(t.id % 10)},
           {"release_area", t.area},
           {"updated", t.finished ? 0 : 1},
           {"total", t.total},
           {"updated_to", t.updatedTo},
           {"comment_force", commentForce},
           {"share_url", a.config + "share/" + std::to_string(t.id) + ".html"},
           {"sharewords_weixin_session", "我在看《" + t.title + "》，一起来看吧！"},
           {"sharewords_weixin_timeline", "推荐《" + t.title + "》"}};

    json sitetotitle = json::object();
    json submovies = json::object();
    json titles = siteTitles();
    // Each offered site gets its display name and its own pages of episodes, in the title's site
    // order.
    for (const auto& s : t.sites) {
        sitetotitle[s] = titles[s];
        json pages = json::array();
        // "kongbai" is offered with an empty list of pages.
        if (s != "kongbai") {
            // Pages split the episodes out so far, not the planned total; a title with `updatedTo`
            // 0 would get no pages.
            for (int first = 1; first <= t.updatedTo; first += kEpisodesPerPage) {
                const int last = std::min(first + kEpisodesPerPage - 1, t.updatedTo);
                json eps = json::array();
                for (int n = first; n <= last; ++n)
                    eps.push_back(episode(t, s, n, a));
                pages.push_back({{"min", first}, {"max", last}, {"submovies", eps}});
            }
        }
        submovies[s] = pages;
    }
    d["sites"] = t.sites;
    d["sitetotitle"] = sitetotitle;
    // Values of mixed types as listed: "lanting" a number, the others text.
    d["siteskip"] = {{"lanting", 0}, {"feiyu", "2"}, {"changpian", kLongSiteSkip}};
    d["sitejs"] = {{"feiyu", ""}, {"yunbo", kYunboScript}};
    d["siteua"] = {{"lanting", kLantingAgent}, {"yunbo", kYunboAgent}};
    d["submovies"] = submovies;
    d["comment_force_info"] = {
        {"title", "喜欢《" + t.title + "》吗？给我们评个分吧"}, {"cancel", "残忍拒绝"}, {"ok", "去评分"}};
    return d;
}

json Catalogue::search(const std::string& q, const Addresses& a) const {
    json out = json::array();
    for (const auto& t : titles_) {
        // A title matches when the query appears in its name, its actors or its director.
        if (!containsText(t.title, q) && !containsText(t.actors, q) && !containsText(t.director, q)) continue;
        out.push_back({{"id", t.id},
                       {"type", t.channel},
                       {"title", t.title},
                       {"poster", posterAddress(t.id, a)},
                       {"year", std::to_string(t.year)},
                       {"rating", t.rating},
                       {"rating_count", t.rating.empty() ? "" : std::to_string(t.ratingCount)},
                       {"tags", t.genre + " / " + t.area},
                       {"intro", t.intro}});
    }
    return out;
}

json Catalogue::suggestions(const std::string& q) const {
    json out = json::array();
    // At most ten names, in catalogue order.
    for (const auto& t : titles_)
        if (containsText(t.title, q) && out.size() < 10) out.push_back(t.title);
    return out;
}

json Catalogue::notice(const std::string& episodeId) const {
    long id = 0;
    try {
        // stol reads a leading number; text with no number at all answers "" (no notice).
        id = std::stol(episodeId);
    } catch (const std::exception&) {
        return "";
    }
    // Only episodes with even ids get a notice: "2001004" does, "2001003" does not.
    if (id % 2 != 0) return "";
    // The long-clip titles' notices pass quickly, and give their time as a text.
    const long title = id / 1000;
    // Example: "1006002" belongs to title 1006, a long-clip film, so it gets the short notice with
    // `sec` given as the text "2".
    if (title == kLongClipFilmId || title == kLongClipSeriesId)
        return {{"title", "公告：长片站测试中"}, {"sec", "2"}};
    return {{"title", "温馨提示：本片仅供演示，如遇卡顿请切换清晰度或来源站点。"}, {"sec", 10}};
}

} // namespace demo
