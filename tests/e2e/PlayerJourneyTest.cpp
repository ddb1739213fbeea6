// The player on the real program with libmpv's null outputs, presented with its inputs through the
// automation channel and acted on as a person would, against the demo operator.
#include "e2e/PlayerJourney.h"

namespace {

using namespace player_journey;

class PlayerJourneyTest : public PlayerJourney {
  protected:
    bool playing(int pastSecond) {
        return poll([&](const ViewNode& t) {
            auto label = t.withIdentifier("lb_current");
            return label && label->text && *label->text >= "00:0" + std::to_string(pastSecond) &&
                   *label->text != "--:--:--";
        });
    }
    bool sawMedia(const std::string& part) {
        for (const auto& r : op->requestsTo(".m3u8"))
            if (r.path.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PlayerJourneyTest, SeriesOnADirectAddressReportsPlaysOnAndClosesAfterTheLast) {
    // Title 2001 on "lanting": 720 is asked for, the start is reported, the bars hide, and the
    // episodes follow each other.
    json req = playRequest("2001", "lanting", 1);
    ASSERT_TRUE(app->ok(req)) << app->lastError() << app->output();
    ASSERT_TRUE(playing(1)) << app->output();
    EXPECT_EQ(reports(), std::vector<std::string>{"2001001 start"});
    EXPECT_TRUE(sawMedia("/2001001/720/index.m3u8"));
    auto tree = app->dump();
    ASSERT_NE(tree.withIdentifier("btn_definition"), nullptr);
    EXPECT_EQ(*tree.withIdentifier("btn_definition")->text, "高清");

    // The next episode through the button: "switch" is reported once it is ready.
    ASSERT_TRUE(app->tapIdentifier("btn_next")) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode&) { return reports().size() >= 2; }));
    EXPECT_EQ(reports()[1], "2001002 switch");
    ASSERT_TRUE(app->tapIdentifier("btn_close")) << app->lastError();
    EXPECT_TRUE(closed());
}

TEST_F(PlayerJourneyTest, FilmPlaysToItsEndAndThePlayerCloses) {
    json req = playRequest("1001", "lanting", 1);
    ASSERT_TRUE(app->ok(req)) << app->lastError() << app->output();
    ASSERT_TRUE(playing(1)) << app->output();
    // The clip is 6 seconds long: at its end the player closes by itself.
    EXPECT_TRUE(closed());
    EXPECT_EQ(reports(), std::vector<std::string>{"1001001 start"});
}

TEST_F(PlayerJourneyTest, PageSearchedByTheFinderPlays) {
    // "feiyu" finds the address after 3 s; the player then plays it.
    json req = playRequest("1001", "feiyu", 1);
    ASSERT_TRUE(app->ok(req)) << app->lastError() << app->output();
    ASSERT_TRUE(playing(1)) << app->output();
    EXPECT_EQ(reports(), std::vector<std::string>{"1001001 start"});
}

} // namespace
