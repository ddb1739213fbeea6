// What the detail screen makes of a detail reply and of a viewing: kept and dropped sites, their
// titles and flags, the rating prompt's texts, the tip texts and the play button's episode.
#include "playback/DetailContent.h"

#include <gtest/gtest.h>

using json = platform::Json;

namespace {

// Builds one page object of episodes numbered min through max, each with a string id, a title and
// its number; if min is above max the page has an empty submovies array.
json page(int min, int max) {
    json eps = json::array();
    for (int n = min; n <= max; ++n)
        eps.push_back({{"id", std::to_string(n)}, {"title", "第" + std::to_string(n) + "集"}, {"number", n}});
    return {{"min", min}, {"max", max}, {"submovies", eps}};
}

TEST(DetailContent, SitesWithoutPagesAreDroppedAndTitlesStayAligned) {
    // Site "b" has an empty page list, "e" has no submovies entry and 5 is not a string key, so
    // only a, c and d are expected to survive.
    const json data{{"id", 7},
                    {"type", "teleplay"},
                    {"title", "片"},
                    {"sites", {"a", "b", "c", "d", "e", 5}},
                    {"sitetotitle", {{"a", "站A"}, {"b", "站B"}, {"c", "站C"}}},
                    {"siteskip", {{"a", "15"}, {"c", 15}, {"d", "x"}}},
                    {"sitejs", {{"c", "js()"}}},
                    {"siteua", {{"a", "Mozilla/5.0"}, {"c", "T-agent"}, {"d", " 01"}}},
                    {"submovies",
                     {{"a", {page(1, 2)}}, {"b", json::array()}, {"c", {page(1, 20), page(21, 40)}}, {"d", {page(1, 1)}}}}};
    const DetailContent content = DetailContent::fromData(data);
    ASSERT_EQ(content.sites.size(), 3u);
    EXPECT_EQ(content.sites[0]->site(), "a");
    EXPECT_EQ(content.sites[1]->site(), "c");
    EXPECT_EQ(content.sites[2]->site(), "d");
    // "d" has no title of its own and goes under its key: both lists keep one entry per site.
    EXPECT_EQ(content.sitesTitle, (std::vector<std::string>{"站A", "站C", "d"}));
    // The skip value is read from text ("15") or from a number (15) alike; d's "x" gives 0.
    EXPECT_FLOAT_EQ(content.sites[0]->skip(), 15.0f);
    EXPECT_FLOAT_EQ(content.sites[1]->skip(), 15.0f);
    EXPECT_FLOAT_EQ(content.sites[2]->skip(), 0.0f);
    // These expected flags match how boolValue reads each site's siteua text: "Mozilla/5.0" reads
    // false, "T-agent" reads true and " 01" reads as a nonzero number.
    EXPECT_FALSE(content.sites[0]->redirect());
    EXPECT_TRUE(content.sites[1]->redirect());
    EXPECT_TRUE(content.sites[2]->redirect());
    EXPECT_EQ(content.sites[1]->excute_js(), "js()");
    // Both pages of c are kept in reply order, so the second page starts at 21.
    EXPECT_EQ(content.sites[1]->siteSubMovies()->size(), 2u);
    EXPECT_EQ((*content.sites[1]->siteSubMovies())[1]->min(), 21);
    EXPECT_EQ(content.videoInfo->vid(), "7");
    EXPECT_EQ(content.videoInfo->vtype(), "teleplay");
    // The reply has no comment_force, so no prompt is kept.
    EXPECT_FALSE(content.commentInfo);
}

TEST(DetailContent, OddRepliesGiveAnEmptyTitleAndThePromptOnlyWhenAsked) {
    // The replies are null, an array, wrong-typed sites and submovies, and a site list with no
    // submovies. Each must give no sites and no titles, yet still a videoInfo.
    for (const json& data : {json(), json::array(), json{{"sites", "x"}, {"submovies", 3}}, json{{"sites", {"a"}}}}) {
        const DetailContent content = DetailContent::fromData(data);
        EXPECT_TRUE(content.sites.empty()) << data;
        EXPECT_TRUE(content.sitesTitle.empty());
        ASSERT_TRUE(content.videoInfo);
    }
    const json prompt{{"title", "评分"}, {"cancel", "不"}, {"ok", "好"}};
    // The prompt object is kept only when comment_force is true, and then it is kept unchanged.
    EXPECT_FALSE(DetailContent::fromData({{"comment_force", false}, {"comment_force_info", prompt}}).commentInfo);
    EXPECT_EQ(DetailContent::fromData({{"comment_force", true}, {"comment_force_info", prompt}}).commentInfo, prompt);
}

TEST(DetailContent, ReadingsOfFlagsAndNumbers) {
    struct Case {
        const char* text;
        bool yes;
    };
    // Leading spaces and a sign are accepted before digits, so "  +007" reads true while "0" and
    // "-0" read false. Words are true for "Yes", "true" and "t", and false for the rest shown.
    for (const Case& c : {Case{"Yes", true}, Case{"true", true}, Case{"t", true}, Case{"  +007", true},
                          Case{"Mozilla", false}, Case{"0", false}, Case{"", false}, Case{"no", false},
                          Case{"-0", false}, Case{"AppleWebKit", false}})
        EXPECT_EQ(DetailContent::boolValue(c.text), c.yes) << c.text;
    // floatValue reads a leading number out of text such as "2.5s" and accepts plain numbers.
    // Unreadable text and booleans give 0.
    EXPECT_FLOAT_EQ(DetailContent::floatValue(json("2.5s")), 2.5f);
    EXPECT_FLOAT_EQ(DetailContent::floatValue(json(3)), 3.0f);
    EXPECT_FLOAT_EQ(DetailContent::floatValue(json("x")), 0.0f);
    EXPECT_FLOAT_EQ(DetailContent::floatValue(json(true)), 0.0f);
}

TEST(DetailContent, HistoryTipTexts) {
    struct Case {
        const char* vtype;
        const char* numberTitle;
        float playtime;
        std::optional<std::string> tip;
    };
    // 754 seconds is shown as 12分34秒 (12 × 60 + 34), and a playtime of 0 reads as finished. For
    // "tv" the title is shown with no time, and a movie gets no tip at all.
    const std::vector<Case> cases{
        {"teleplay", "12", 754, "上次观看到 第12集 12分34秒"},
        {"anime", "12", 0, "上次观看到 第12集 观看完成"},
        // A stored title that is not a plain number is shown as it is.
        {"teleplay", "第3集(高清)", 0, "上次观看到 第3集(高清) 观看完成"},
        {"tv", "20160105期", 100, "上次观看到 20160105期"},
        {"movie", "1", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        VideoHistory h;
        h.setNumberTitle(std::string(c.numberTitle));
        h.setPlaytime(c.playtime);
        EXPECT_EQ(DetailContent::historyTipText(c.vtype, h), c.tip) << c.vtype << " " << c.numberTitle;
    }
}

// The history's episode is chosen only if it is on the shown list. Otherwise the list's first
// episode is chosen: for page 41–80, a null history, or a non-numeric number. An empty list gives
// nullptr.
TEST(DetailContent, PlayButtonEpisodeFollowsTheHistoryOnTheShownPage) {
    auto episodes = [](int min, int max) {
        std::vector<std::shared_ptr<VideoPlay>> list;
        for (int n = min; n <= max; ++n) {
            auto e = std::make_shared<VideoPlay>();
            e->setNumber(static_cast<std::uint64_t>(n));
            list.push_back(e);
        }
        return list;
    };
    auto history = std::make_shared<VideoHistory>();
    history->setNumber(std::string("12"));
    EXPECT_EQ(DetailContent::playButtonEpisode(episodes(1, 40), history)->number(), 12u);
    EXPECT_EQ(DetailContent::playButtonEpisode(episodes(41, 80), history)->number(), 41u);
    EXPECT_EQ(DetailContent::playButtonEpisode(episodes(1, 40), nullptr)->number(), 1u);
    history->setNumber(std::string("abc"));
    EXPECT_EQ(DetailContent::playButtonEpisode(episodes(5, 9), history)->number(), 5u);
    EXPECT_EQ(DetailContent::playButtonEpisode({}, history), nullptr);
}

TEST(DetailContent, LabelTextsAndGridGeometry) {
    VideoInfo info;
    // An unset year or rating, or an empty rating, shows the placeholder text.
    EXPECT_EQ(DetailContent::infoText("年份:", info.year()), "年份:暂无信息");
    EXPECT_EQ(DetailContent::ratingText(info), "(暂无评分)");
    info.setRating(std::string(""));
    EXPECT_EQ(DetailContent::ratingText(info), "(暂无评分)");
    info.setRating(std::string("8.5"));
    info.setRating_count(std::string("1200"));
    EXPECT_EQ(DetailContent::ratingText(info), "(8.5) 1200人评");
    info.setUpdated_to(8);
    info.setTotal(20);
    EXPECT_EQ(DetailContent::updateText(info), "更新至第8集 / 共20集，\n加更新提醒，有更新会收到通知！");
    // Movies and tv use one column; any other type, and no type at all, use four.
    EXPECT_EQ(DetailContent::gridColumns(std::string("movie")), 1);
    EXPECT_EQ(DetailContent::gridColumns(std::string("tv")), 1);
    EXPECT_EQ(DetailContent::gridColumns(std::string("anime")), 4);
    EXPECT_EQ(DetailContent::gridColumns(std::nullopt), 4);
    // Both widths fit (320 − 30 − 15 × (columns − 1)) / columns: 290 for one column and 245 / 4 =
    // 61.25 for four.
    EXPECT_DOUBLE_EQ(DetailContent::cellWidth(320, 1), 290);
    EXPECT_DOUBLE_EQ(DetailContent::cellWidth(320, 4), 61.25);
}

} // namespace
