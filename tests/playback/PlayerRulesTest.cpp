// The player's arithmetic: time texts, positions, seek targets, definitions, episode order and
// the measured length of a growing playlist.
#include "playback/PlayerRules.h"

#include "core/SiteSubMovie.h"
#include "core/VideoPlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using json = platform::Json;
namespace R = PlayerRules;

namespace {
// Unusable lengths, next to 0 and negative ones.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Only vid and number are set, which is all ordering and lookup read.
std::shared_ptr<VideoPlay> episode(const char* vid, std::uint64_t number) {
    auto e = std::make_shared<VideoPlay>();
    e->setVid(std::string(vid));
    e->setNumber(number);
    return e;
}
} // namespace

TEST(PlayerRules, PositionsNeverDivideByAnUnusableLength) {
    // 600/2400 = 0.25, and 3000 past the end is clamped to 1.
    EXPECT_FLOAT_EQ(R::sliderValue(600, 2400), 0.25f);
    EXPECT_FLOAT_EQ(R::sliderValue(3000, 2400), 1.0f);
    // Every unusable length gives 0 from each of the three rules instead of a division.
    for (double length : {0.0, -3.0, kNaN, kInf}) {
        EXPECT_EQ(R::sliderValue(600, length), 0.0f) << length;
        EXPECT_EQ(R::storedPlaytime(0.5, length), 0.0f) << length;
        EXPECT_EQ(R::seekTarget(0.5, length), 0.0) << length;
    }
}

TEST(PlayerRules, StoredPlaytimeIsZeroWithinTheLastMinute) {
    struct Case {
        double value, length;
        float stored;
    };
    // 239/300 is 239 s with 61 s left, which is kept; 241/300 leaves 59 s, which stores 0; a
    // 50-second clip is never more than a minute from its end.
    const Case cases[] = {
        {0.5, 50, 0},                                   // a 50-second clip is always watched to the end
        {1.0, 50, 0},          {239.0 / 300, 300, 239}, // 61 seconds left
        {241.0 / 300, 300, 0},                          // 59 seconds left
        {0.25, 2400, 600},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(R::storedPlaytime(c.value, c.length), c.stored, 0.01) << c.value;
}

TEST(PlayerRules, SeekTargetsStayInsideTheProgramme) {
    EXPECT_EQ(R::seekTarget(0.25, 2400), 600);
    // 1.0 × 100 = 100 and 0.995 × 100 = 99.5 both pull back to 98.
    EXPECT_EQ(R::seekTarget(1.0, 100), 98); // the last second pulls back to 2 before the end
    EXPECT_EQ(R::seekTarget(0.995, 100), 98);
    // 1.5 − 2 would be negative, so the target is 0.
    EXPECT_EQ(R::seekTarget(1.0, 1.5), 0); // never negative
    EXPECT_EQ(R::seekTarget(-0.2, 100), 0);
    // 0.5 × 99.7 = 49.85 is cut to the whole second 49.
    EXPECT_EQ(R::seekTarget(0.5, 99.7), 49);
}

TEST(PlayerRules, ScrubbingTextsShowTargetAndSignedDistance) {
    // Arguments are the length, the target and the current value: 400 × 0.25 = 100 s shows as
    // 01:40, and (0.25 − 0.5) × 400 = −100 s shows as "[- 01:40]".
    EXPECT_EQ(R::progressTexts(400, 0.25, 0.5),
              std::make_pair(std::string("01:40"), std::string("[- 01:40]")));
    EXPECT_EQ(R::progressTexts(400, 0.75, 0.5),
              std::make_pair(std::string("05:00"), std::string("[+ 01:40]")));
    // A NaN length shows zeros, with the sign still taken from the direction of the move.
    EXPECT_EQ(R::progressTexts(kNaN, 0.75, 0.5),
              std::make_pair(std::string("00:00"), std::string("[+ 00:00]")));
}

TEST(PlayerRules, DefinitionsAreOrderedByQualityNotByKey) {
    const json urls{{"1080", "u1080"}, {"320", "u320"}, {"720", "u720"},
                    {"4k", "u4k"},     {"bad", 3},      {"empty", ""}};
    // Codes come in quality order, not in key order; "bad" and "empty" are left out.
    EXPECT_EQ(R::definitionCodes(urls), (std::vector<std::string>{"320", "720", "1080", "4k"}));
    EXPECT_TRUE(R::definitionCodes(json::array()).empty());
    EXPECT_TRUE(R::definitionCodes(std::nullopt).empty());
    EXPECT_EQ(R::definitionName("720"), "高清");
    EXPECT_EQ(R::definitionCode("原画"), "1080");
    // "4k" is ordered but has no name.
    EXPECT_EQ(R::definitionName("4k"), std::nullopt);
}

TEST(PlayerRules, PreferredDefinitionFallsBackToTheFirstOne) {
    const json both{{"720", "a720"}, {"320", "a320"}};
    EXPECT_EQ(R::chooseDefinition(both, "720")->address, "a720");
    // The preferred 1080 is missing, so the first code in quality order, 320, is chosen along with
    // its address.
    const auto fallback = R::chooseDefinition(both, "1080");
    EXPECT_EQ(fallback->code, "320");
    EXPECT_EQ(fallback->address, "a320");
    EXPECT_EQ(R::chooseDefinition(json::object(), "720"), std::nullopt);
}

TEST(PlayerRules, EpisodesAreSortedAcrossPagesAndFoundByVid) {
    auto page1 = std::make_shared<SiteSubMovie>();
    page1->setSubMovies(std::vector{episode("e3", 3), episode("e1", 1)});
    auto page2 = std::make_shared<SiteSubMovie>();
    page2->setSubMovies(std::vector{episode("e2", 2), episode("e5", 5), episode("e4", 4)});
    // Pages are merged and sorted by number, and the empty page adds nothing.
    const auto list = R::episodeList(std::vector{page1, std::make_shared<SiteSubMovie>(), page2});
    ASSERT_EQ(list.size(), 5u);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->number(), i + 1);
    // e3 is third in the sorted list, index 2.
    EXPECT_EQ(R::indexOfEpisode(list, std::string("e3")), 2u);
    EXPECT_EQ(R::indexOfEpisode(list, std::string("nope")), std::nullopt);
    EXPECT_EQ(R::indexOfEpisode(list, std::nullopt), std::nullopt);
    EXPECT_TRUE(R::episodeList(std::nullopt).empty());
}

TEST(PlayerRules, GrowingPlaylistMeasuresStoredSegmentsOnly) {
    std::string stored = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < 12; ++i)
        stored += "#EXTINF:10.0,\nhttp://127.0.0.1:12345/s/v/1/" + std::to_string(i) + ".ts\n";
    // A segment still pending: its pair is marked with #CUSTOMER.
    const std::string pending = "#CUSTOMER #EXTINF:10.0,\n#CUSTOMER http://x/12.ts\n";
    const std::string held = "#CUSTONER END LIST\n";
    // Twelve stored segments of 10 s give 120; the pending pairs and the held marker add nothing.
    EXPECT_DOUBLE_EQ(R::measuredLength(stored + pending + pending + held, false), 120);
    // Nothing pending while the store still says incomplete: measured whole.
    EXPECT_DOUBLE_EQ(R::measuredLength(stored + held, false), 120);
    // Complete, but with pending pairs that were never stored: those are comments.
    EXPECT_DOUBLE_EQ(R::measuredLength(stored + pending + "#EXT-X-ENDLIST\n", true), 120);
    EXPECT_DOUBLE_EQ(
        R::measuredLength("#EXTM3U\r\n#EXTINF:4.5,\r\na.ts\r\n#EXTINF:x,\r\n#EXTINF:-3,\r\n", true), 4.5);
    // Text that does not begin as a playlist measures 0.
    EXPECT_DOUBLE_EQ(R::measuredLength("<html>#EXTINF:10,\n", true), 0);
    EXPECT_DOUBLE_EQ(R::measuredLength("", false), 0);
}
