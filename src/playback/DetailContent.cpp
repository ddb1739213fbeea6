/*
 * Turns the detail reply's JSON into a DetailContent and formats the screen's texts and grid
 * sizes. fromData reads the sites array in order and looks up each site key in the per-site
 * tables, keeping only sites with episodes, with sitesTitle kept parallel to sites. Missing or
 * wrongly typed fields never fail: lookups fall back to a shared null value and the lenient number
 * and boolean readers return 0 or false. The rest are pure helpers for labels, the history tip,
 * the play button's episode and the episode grid.
 */
#include "playback/DetailContent.h"

#include <charconv>

#include "core/CommonFunction.h"
#include "core/SiteSubMovie.h"

using json = platform::Json;

namespace {

const json& member(const json& object, const char* key) {
    // One shared null stands for every missing value, so the returned reference stays valid after
    // the call.
    static const json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// The entry of a per-site table, or null when the table or the entry is missing.
const json& siteEntry(const json& data, const char* table, const std::string& site) {
    return member(member(data, table), site.c_str());
}

std::optional<std::string> textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

} // namespace

bool DetailContent::boolValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    // After whitespace, one sign and any leading zeros, only the first remaining character counts:
    // "  +007" and "-1" are true, while "000", "" and "no" are false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

float DetailContent::floatValue(const json& value) {
    // Plain numbers are read directly; strings are parsed, and every other type, null included,
    // gives 0.
    if (value.is_number()) return value.get<float>();
    if (!value.is_string()) return 0;
    const std::string& text = value.get_ref<const std::string&>();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // One leading '+' and leading spaces or tabs are skipped because from_chars accepts neither.
    if (i < text.size() && text[i] == '+') ++i;
    double out = 0;
    // from_chars reads without the locale, which GTK sets for the whole process.
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), out);
    // Parsing stops at the first character that does not fit, so " 2.5s" gives 2.5, while text
    // with no number at its start gives 0.
    return result.ec == std::errc() ? static_cast<float>(out) : 0.0f;
}

DetailContent DetailContent::fromData(const json& data) {
    DetailContent content;
    // A reply that is not an object still gives a VideoInfo, built from an empty object.
    content.videoInfo = VideoInfo::initWithDic(data.is_object() ? data : json::object());
    const json& keys = member(data, "sites");
    if (keys.is_array())
        for (const json& key : keys) {
            if (!key.is_string()) continue;
            const std::string site = key.get<std::string>();
            const json& pages = siteEntry(data, "submovies", site);
            // A site with no episode pages, or whose pages give no sub-movies, is dropped along
            // with its title.
            if (!pages.is_array() || pages.empty()) continue;
            auto subMovies = SiteSubMovie::arrayWithList(pages);
            if (!subMovies || subMovies->empty()) continue;

            auto info = std::make_shared<SiteInfo>();
            info->setSite(site);
            // A site without a title of its own is shown under its key, so that every kept site
            // has its entry in the title list.
            const auto title = textOf(siteEntry(data, "sitetotitle", site));
            info->setTitle(title && !title->empty() ? *title : site);
            info->setSkip(floatValue(siteEntry(data, "siteskip", site)));
            info->setExcute_js(textOf(siteEntry(data, "sitejs", site)));
            const auto agent = textOf(siteEntry(data, "siteua", site));
            info->setExcute_ua(agent);
            // Redirect is on only when a user agent string is present and reads as true under
            // boolValue.
            info->setRedirect(agent && boolValue(*agent));
            info->setSiteSubMovies(std::move(subMovies));
            // Titles are pushed in the same order as sites, so index i of sitesTitle names
            // sites[i].
            content.sitesTitle.push_back(*info->title());
            content.sites.push_back(std::move(info));
        }
    if (content.videoInfo->comment_force()) {
        const json& prompt = member(data, "comment_force_info");
        // The prompt info is kept only for a forced comment, and only when the field is present
        // and not null.
        if (!prompt.is_null()) content.commentInfo = prompt;
    }
    return content;
}

std::string DetailContent::infoText(const char* prefix, const Text& value) {
    return std::string(prefix) + (value ? *value : std::string("暂无信息"));
}

std::string DetailContent::ratingText(const VideoInfo& info) {
    if (!info.rating() || info.rating()->empty()) return "(暂无评分)";
    // A missing rating count shows as 0.
    return "(" + *info.rating() + ") " + info.rating_count().value_or("0") + "人评";
}

std::string DetailContent::updateText(const VideoInfo& info) {
    return "更新至第" + std::to_string(info.updated_to()) + "集 / 共" + std::to_string(info.total()) +
           "集，\n加更新提醒，有更新会收到通知！";
}

std::optional<std::string> DetailContent::historyTipText(const std::string& vtype, const VideoHistory& history) {
    // Movies get no history tip.
    if (vtype == "movie") return std::nullopt;
    const std::string numberTitle = history.numberTitle().value_or("");
    if (vtype == "teleplay" || vtype == "anime") {
        // Only a plain number is wrapped as "第N集"; a stored title such as "第3集(高清)" stands as it is.
        const std::string episode =
            CommonFunction::isPureInt(numberTitle) ? "第" + numberTitle + "集" : numberTitle;
        const std::string position =
            history.playtime() > 0 ? CommonFunction::intervalHuman(history.playtime()) : "观看完成";
        return "上次观看到 " + episode + " " + position;
    }
    // Other types show the stored title alone, without an episode number or position.
    return "上次观看到 " + numberTitle;
}

std::shared_ptr<VideoPlay> DetailContent::playButtonEpisode(const std::vector<std::shared_ptr<VideoPlay>>& page,
                                                            const std::shared_ptr<VideoHistory>& history) {
    if (page.empty()) return nullptr;
    if (!history) return page.front();
    const std::string numberText = history->number().value_or("");
    std::uint64_t number = 0;
    // The stored number must parse as an unsigned integer at its start; if it does not, or no
    // episode on the page matches, the first episode is used.
    const auto result = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
    if (result.ec != std::errc()) return page.front();
    for (const auto& episode : page)
        if (episode && episode->number() == number) return episode;
    return page.front();
}

int DetailContent::gridColumns(const Text& vtype) {
    // Movies and tv get a single column; every other type, and a missing one, gets four.
    return vtype && (*vtype == "movie" || *vtype == "tv") ? 1 : 4;
}

double DetailContent::cellWidth(double screenWidth, int columns) {
    // 15-point gaps between columns and 30 points of margin in all: a 375-wide screen with 4
    // columns gives (375 - 45 - 30) / 4 = 75.
    return (screenWidth - (15.0 * columns - 15) - 30) / columns;
}
