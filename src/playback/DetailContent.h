// What the detail screen makes of a title's detail reply, and the texts and choices it derives
// from it: the sites that have episodes with their titles, the rating prompt's texts, the label
// texts, the last-watched tip and the episode the play button starts. Pure logic, no views.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "core/SiteInfo.h"
#include "core/VideoHistory.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"

struct DetailContent {
    std::shared_ptr<VideoInfo> videoInfo;
    std::vector<std::shared_ptr<SiteInfo>> sites; // only sites with at least one page, in reply order
    std::vector<std::string> sitesTitle;          // same order and length as `sites`
    std::optional<platform::Json> commentInfo;    // the rating prompt's texts, when the title asks

    // The reply's data object; anything that is not an object gives an empty title.
    static DetailContent fromData(const platform::Json& data);

    // The site's flag for sending found stream addresses through the resolver: a text that reads
    // as yes (begins with Y, y, T, t or a non-zero digit after blanks, a sign and zeros).
    static bool boolValue(const std::string& text);
    // The leading number of a text or a number value; 0 for anything else.
    static float floatValue(const platform::Json& value);

    // "<prefix><value>" or "<prefix>暂无信息" for an absent value.
    static std::string infoText(const char* prefix, const Text& value);
    // "(8.5) 1200人评", or "(暂无评分)" when there is no rating.
    static std::string ratingText(const VideoInfo& info);
    // The update strip's text, with a line break.
    static std::string updateText(const VideoInfo& info);

    // The last-watched tip for a viewing of a title of kind `vtype`; nothing for a film.
    static std::optional<std::string> historyTipText(const std::string& vtype, const VideoHistory& history);
    // The episode the play button starts on a page: the one numbered as the history's episode,
    // else the page's first; nothing on an empty page.
    static std::shared_ptr<VideoPlay> playButtonEpisode(const std::vector<std::shared_ptr<VideoPlay>>& page,
                                                        const std::shared_ptr<VideoHistory>& history);
    // One column for films and TV shows, four for the rest.
    static int gridColumns(const Text& vtype);
    // The width of a grid cell for a screen `screenWidth` wide.
    static double cellWidth(double screenWidth, int columns);
};
