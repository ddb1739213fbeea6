/*
 * Tests how model classes fill their fields from JSON dictionaries and write them back.
 * initWithDic and fillFromDictionary read renamed keys and convert numbers, texts and flags
 * between kinds. They saturate numbers outside a field's range and leave a field untouched when
 * its value cannot be converted. toDictionary writes field names and leaves absent values out.
 * Lists of models are built from JSON lists, and VideoFavorite is checked through a round trip in
 * which its keys change names in each direction.
 */
#include "core/AdConfig.h"
#include "core/ApiResponse.h"
#include "core/SiteInfo.h"
#include "core/VideoCached.h"
#include "core/VideoFavorite.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>

using json = platform::Json;

namespace {

TEST(ModelTest, RenamedKeysAndNumberToText) {
    // The key "id" fills vid as text, so the integer 12 becomes "12" and the input's own "vid" key
    // is not used; "actor" and "tags" likewise land in performer and tagStr.
    auto info = VideoInfo::initWithDic(json{{"id", 12},
                                            {"type", "2"},
                                            {"actor", "某人"},
                                            {"tags", "剧情"},
                                            {"release_date", "2014"},
                                            {"rating", 8.5},
                                            {"total", "24"},
                                            {"isfinish", 1},
                                            {"poster", nullptr},
                                            {"vid", "ignored"}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vid(), "12");
    EXPECT_EQ(info->vtype(), "2");
    EXPECT_EQ(info->performer(), "某人");
    EXPECT_EQ(info->tagStr(), "剧情");
    EXPECT_EQ(info->releaseDate(), "2014");
    // The number 8.5 is kept as the text "8.5", while the text "24" becomes the integer 24 and the
    // flag 1 becomes true.
    EXPECT_EQ(info->rating(), "8.5");
    EXPECT_EQ(info->total(), 24);
    EXPECT_TRUE(info->isfinish());
    EXPECT_EQ(info->poster(), std::nullopt); // JSON null leaves the field absent
    EXPECT_EQ(info->title(), std::nullopt);
}

TEST(ModelTest, TextConversionsForNumbersAndFlags) {
    struct Case {
        json value;
        std::uint64_t playMethod; // starts at 7: unparsable text leaves it
        bool isMp4;               // starts off
    };
    // Numeric text, spaces around it allowed, sets the number, and 2.9 truncates to 2; "true" in
    // any case and "Yes" turn the flag on but leave the number at 7; "no", "abc" and an array
    // leave both as they were; any nonzero number also turns the flag on.
    const Case cases[] = {
        {"3", 3, true},   {3, 3, true},     {"true", 7, true}, {"TRUE", 7, true},
        {"Yes", 7, true}, {"no", 7, false}, {"1", 1, true},    {"abc", 7, false},
        {" 4 ", 4, true}, {true, 1, true},  {2.9, 2, true},    {json::array(), 7, false},
    };
    for (const auto& c : cases) {
        auto play = std::make_shared<VideoPlay>();
        // A start of 7 shows which inputs leave the number unchanged.
        play->setPlayMethod(7);
        play->fillFromDictionary(json{{"vod_method", c.value}, {"isMp4", c.value}});
        EXPECT_EQ(play->playMethod(), c.playMethod) << c.value.dump();
        EXPECT_EQ(play->isMp4(), c.isMp4) << c.value.dump();
    }
    // "no" on a flag that was on turns it off; an absent key leaves it on.
    auto play = std::make_shared<VideoPlay>();
    play->setIsMp4(true);
    play->fillFromDictionary(json::object());
    EXPECT_TRUE(play->isMp4());
    play->fillFromDictionary(json{{"isMp4", "NO"}});
    EXPECT_FALSE(play->isMp4());
}

TEST(ModelTest, ApiResponseFromNonObjects) {
    // Text that is not a JSON object still gives a response with status 0 and no data; only an
    // absent dictionary gives null.
    for (const char* text : {"[1,2]", "not json", "", "\"text\""}) {
        auto res = ApiResponse::initWithJson(text);
        ASSERT_TRUE(res) << text;
        EXPECT_EQ(res->status(), 0u);
        EXPECT_EQ(res->data(), std::nullopt);
    }
    EXPECT_EQ(ApiResponse::initWithDic(std::nullopt), nullptr);
    auto ok = ApiResponse::initWithJson(R"({"status":"200","data":[1,{"a":2}],"requestKey":"k"})");
    EXPECT_EQ(ok->status(), 200u);
    EXPECT_EQ(ok->data(), json::parse(R"([1,{"a":2}])"));
    EXPECT_EQ(ok->requestKey(), "k");
}

TEST(ModelTest, NestedListsOfModels) {
    // The second entry of siteSubMovies is not a dictionary yet still yields a model with
    // defaults, so the list keeps two entries; "12.5" as text becomes 12.5 and "yes" turns
    // redirect on.
    auto site = SiteInfo::initWithJson(R"({
        "site": "s1", "skip": "12.5", "redirect": "yes",
        "siteSubMovies": [
            {"min": 1, "max": 3, "submovies": [
                {"id": 1, "number": 1, "vod_method": 2},
                {"id": 2, "number": "2", "play_urls": {"720": "http://a/720.m3u8"}},
                {"id": 3, "number": 3}]},
            "not a dictionary"
        ]})");
    ASSERT_TRUE(site->siteSubMovies());
    ASSERT_EQ(site->siteSubMovies()->size(), 2u);
    EXPECT_FLOAT_EQ(site->skip(), 12.5f);
    EXPECT_TRUE(site->redirect());
    const auto& page = site->siteSubMovies()->at(0);
    EXPECT_EQ(page->max(), 3);
    ASSERT_TRUE(page->subMovies());
    ASSERT_EQ(page->subMovies()->size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        // Integer ids become text vids, and a number given once as the text "2" still reads as
        // unsigned 2.
        EXPECT_EQ(page->subMovies()->at(i)->vid(), std::to_string(i + 1));
        EXPECT_EQ(page->subMovies()->at(i)->number(), i + 1);
    }
    EXPECT_EQ(page->subMovies()->at(1)->play_urls()->at("720"), "http://a/720.m3u8");
    const auto& empty = site->siteSubMovies()->at(1);
    EXPECT_EQ(empty->min(), 0);
    EXPECT_EQ(empty->subMovies(), std::nullopt);

    // Back to a dictionary: field names, nested dictionaries, absent values left out.
    json back = site->toDictionary();
    // The dictionary uses field names such as subMovies, vid and playMethod rather than the input
    // keys submovies, id and vod_method.
    EXPECT_EQ(back["siteSubMovies"][0]["subMovies"][1]["vid"], "2");
    EXPECT_FALSE(back["siteSubMovies"][0]["subMovies"][1].contains("vodurl"));
    EXPECT_EQ(back["siteSubMovies"][0]["subMovies"][0]["playMethod"], 2);
    EXPECT_EQ(back["redirect"], true);
}

TEST(ModelTest, ListFromList) {
    // The second entry's id "5", given as text, converts to 5; a top-level JSON object or a value
    // that is not a list gives no list at all.
    auto ads = AdConfig::arrayWithJson(R"([{"id": 3, "appkey": "k", "native": "1"}, {"id": "5"}])");
    ASSERT_TRUE(ads);
    ASSERT_EQ(ads->size(), 2u);
    EXPECT_EQ(ads->at(0)->adId(), 3u);
    EXPECT_TRUE(ads->at(0)->native());
    EXPECT_EQ(ads->at(1)->adId(), 5u);
    EXPECT_EQ(AdConfig::arrayWithJson(R"({"id": 3})"), std::nullopt);
    EXPECT_EQ(AdConfig::arrayWithList(json("text")), std::nullopt);
}

TEST(ModelTest, FavouriteRoundTripThroughCrossedRenames) {
    auto info =
        VideoInfo::initWithDic(json{{"id", "77"}, {"title", "片名"}, {"tags", "喜剧"}, {"year", 2014}});
    // The detail's dictionary under field names: "vid" and "tagStr".
    auto favourite = VideoFavorite::initWithDic(info->toDictionary());
    EXPECT_EQ(favourite->videoId(), "77");
    EXPECT_EQ(favourite->tags(), "喜剧");
    EXPECT_EQ(favourite->vid(), std::nullopt);
    json stored = favourite->toDictionary();
    // year, read as the number 2014, is written back as the text "2014".
    EXPECT_EQ(stored, (json{{"videoId", "77"}, {"title", "片名"}, {"year", "2014"}, {"tags", "喜剧"}}));

    auto listed = VideoFavorite::initWithDic(stored);
    EXPECT_EQ(listed->vid(), "77");
    EXPECT_EQ(listed->tagStr(), "喜剧");
    EXPECT_EQ(listed->videoId(), std::nullopt);
    EXPECT_EQ(listed->tags(), std::nullopt);
}

TEST(ModelTest, NumbersBeyondAFieldsRangeSaturate) {
    struct Case {
        json value;
        std::int64_t total;   // integer; starts at 5
        std::uint64_t number; // unsigned; starts at 5
        float skip;           // float; starts at 5
    };
    // Values past a field's ends clamp to its largest or smallest value, so 1e300 gives INT64_MAX,
    // UINT64_MAX and FLT_MAX and any negative gives 0 in the unsigned field; text too long for 64
    // bits, like twenty nines, saturates the same way.
    const Case cases[] = {
        {1e300, INT64_MAX, UINT64_MAX, FLT_MAX},
        {-1e300, INT64_MIN, 0, -FLT_MAX},
        {18446744073709551615ull, INT64_MAX, UINT64_MAX, 1.8446744e19f},
        {-1, -1, 0, -1.0f},
        {"99999999999999999999", INT64_MAX, UINT64_MAX, 1e20f},
        {"-1e300", INT64_MIN, 0, -FLT_MAX},
        {"18446744073709551614", INT64_MAX, 18446744073709551614ull, 1.8446744e19f},
        {"1e400", 5, 5, 5.0f}, // no double holds it: no number, as in JSON
        {"inf", 5, 5, 5.0f},
        {"nan", 5, 5, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // Each case uses fresh objects with every field set to 5 first, so a value that is not
        // converted shows up as 5.
        VideoInfo info;
        info.setTotal(5);
        info.fillFromDictionary(json{{"total", c.value}});
        EXPECT_EQ(info.total(), c.total);
        VideoPlay play;
        play.setNumber(5);
        play.fillFromDictionary(json{{"number", c.value}});
        EXPECT_EQ(play.number(), c.number);
        SiteInfo site;
        site.setSkip(5);
        site.fillFromDictionary(json{{"skip", c.value}});
        EXPECT_FLOAT_EQ(site.skip(), c.skip);
    }
}

TEST(ModelTest, OptionalNumbersAndLargeSizes) {
    // 3000000000 exceeds 32 bits and must survive both reading and writing back; VIDEO_IS_MP4
    // fills isMp4, which is written back as a boolean under isMp4, and the text status "1" becomes
    // 1.
    auto cached =
        VideoCached::initWithDic(json{{"filesize", 3000000000LL}, {"VIDEO_IS_MP4", 1}, {"status", "1"}});
    EXPECT_EQ(cached->filesize(), 3000000000LL);
    EXPECT_EQ(cached->status(), 1);
    EXPECT_EQ(cached->completedsize(), std::nullopt);
    EXPECT_TRUE(cached->isMp4());
    json back = cached->toDictionary();
    EXPECT_FALSE(back.contains("completedsize"));
    EXPECT_EQ(back["filesize"], 3000000000LL);
    EXPECT_EQ(back["isMp4"], true);
}

} // namespace
