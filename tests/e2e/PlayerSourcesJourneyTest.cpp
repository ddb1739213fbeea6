// Where the player's picture comes from, in the real program against the demo operator: the site's
// opening skipped and the history's position resumed, a failed load that keeps the history,
// definition switches and the stored preference, the address resolver, and the MP4 section list.
#include "core/Base64.h"
#include "e2e/PlayerJourney.h"

namespace {

using namespace player_journey;

class PlayerSourcesJourney : public PlayerJourney {
  protected:
    static std::string textOf(const ViewNode& t, const std::string& identifier) {
        auto n = node(t, identifier);
        return n && n->text ? *n->text : "";
    }
    static constexpr const char* kFailureText = "播放失败，可以稍后再试或者切换站点";
    bool showsFailure(double seconds = 20) {
        return poll(
            [](const ViewNode& t) {
                auto tip = node(t, "lb_tip");
                return tip && tip->text == kFailureText;
            },
            seconds);
    }
};

TEST_F(PlayerSourcesJourney, OpeningSkippedPositionResumedAndAFailedLoadKeepsIt) {
    // No record yet: the long-clip site's opening of 30 s is skipped. Reaching 30 s in the 20 s
    // allowed can only come from the skip.
    const json film = playRequest("1006", "changpian", 1);
    ASSERT_TRUE(app->ok(film)) << app->lastError();
    ASSERT_TRUE(playingPast(30, 20)) << app->output();

    // The person moves to the middle (75 s of 150) and closes: more than a minute is left, so the
    // position is kept.
    ASSERT_TRUE(tapProgressMiddle()) << app->lastError();
    ASSERT_TRUE(playingPast(75, 15));
    ASSERT_TRUE(closePlayer());

    // Opened again it resumes there, not at the site's opening.
    ASSERT_TRUE(app->ok(film)) << app->lastError();
    ASSERT_TRUE(playingPast(75, 20)) << "shown " << shownSeconds(app->dump(true));
    ASSERT_TRUE(closePlayer());

    // A load that fails shows its tip, and closing then leaves the record as it was.
    op->setFault(demo::Fault::on("/long/ep/1006001/720/index.m3u8", demo::Fault::Kind::NotFound));
    ASSERT_TRUE(app->ok(film)) << app->lastError();
    ASSERT_TRUE(showsFailure());
    ASSERT_TRUE(closePlayer());
    op->clearFaults();
    ASSERT_TRUE(app->ok(film)) << app->lastError();
    EXPECT_TRUE(playingPast(75, 20)) << "shown " << shownSeconds(app->dump(true));
    EXPECT_TRUE(reportsReach(3));
    EXPECT_EQ(reports(), (std::vector<std::string>{"1006001 start", "1006001 start", "1006001 start"}));
}

TEST_F(PlayerSourcesJourney, DefinitionSwitchKeepsThePositionAndTheChoiceGoesOnToTheNextEpisode) {
    ASSERT_TRUE(app->ok(playRequest("2006", "changpian", 1))) << app->lastError();
    ASSERT_TRUE(playingPast(30, 20)) << app->output();
    EXPECT_EQ(textOf(app->dump(true), "btn_definition"), "高清");
    EXPECT_GT(requestsWith("/2006001/720/index.m3u8"), 0u);
    ASSERT_TRUE(tapProgressMiddle()) << app->lastError();
    ASSERT_TRUE(playingPast(75, 15));

    // 原画 from the menu: the new definition opens where the old one was, and it is no episode
    // change, so nothing but the start is reported.
    ASSERT_TRUE(chooseDefinition("1080")) << app->lastError();
    ASSERT_TRUE(requested("/2006001/1080/index.m3u8"));
    ASSERT_TRUE(poll([](const ViewNode& t) {
        auto menu = node(t, "view_definition");
        return shownSeconds(t) >= 75 && textOf(t, "btn_definition") == "原画" && menu && menu->hidden;
    })) << "shown " << shownSeconds(app->dump(true));
    EXPECT_TRUE(reportsReach(1));
    EXPECT_EQ(reports(), std::vector<std::string>{"2006001 start"});

    // Choosing what is already chosen opens nothing (looked at once the new item plays on, when
    // the engine has read all it reads of the playlist).
    ASSERT_TRUE(playingPast(shownSeconds(app->dump(true)) + 2, 10));
    const size_t opened = requestsWith("/2006001/1080/index.m3u8");
    ASSERT_TRUE(chooseDefinition("1080")) << app->lastError();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(requestsWith("/2006001/1080/index.m3u8"), opened);
    EXPECT_EQ(app->dump(true).withIdentifier("loadingView"), nullptr);

    // The next episode plays the stored choice, reports the switch, and shows its short notice
    // (2 s) until it has run out.
    ASSERT_TRUE(tapOnBars("btn_next")) << app->lastError();
    ASSERT_TRUE(requested("/2006002/1080/index.m3u8"));
    ASSERT_TRUE(poll([&](const ViewNode& t) {
        auto bar = node(t, "view_server_tip");
        return bar && !bar->hidden && textOf(t, "lb_server_tip") == "公告：长片站测试中";
    })) << "no notice shown";
    EXPECT_TRUE(poll([](const ViewNode& t) { return node(t, "view_server_tip")->hidden; }, 10))
        << "the notice stayed";
    EXPECT_EQ(textOf(app->dump(true), "btn_definition"), "原画");
    EXPECT_EQ(reports(), (std::vector<std::string>{"2006001 start", "2006002 switch"}));
    EXPECT_EQ(requestsWith("/2006002/720/"), 0u);
    std::vector<std::string> noticed;
    for (const auto& r : op->requestsTo("vnotice.php"))
        noticed.push_back(r.param("subid"));
    EXPECT_EQ(noticed, (std::vector<std::string>{"2006001", "2006002"}));
}

TEST_F(PlayerSourcesJourney, ClosingDuringADefinitionSwitchKeepsThePositionReached) {
    // The person reaches 75 s of 150, chooses 原画 and closes while the new definition still
    // loads (the operator holds it back): the position is kept all the same.
    ASSERT_TRUE(app->ok(playRequest("2006", "changpian", 1))) << app->lastError();
    ASSERT_TRUE(playingPast(30, 20)) << app->output();
    ASSERT_TRUE(tapProgressMiddle()) << app->lastError();
    ASSERT_TRUE(playingPast(75, 15));
    op->setFault(demo::Fault::on("/2006001/1080/", demo::Fault::Kind::Stall));
    ASSERT_TRUE(chooseDefinition("1080")) << app->lastError();
    ASSERT_TRUE(requested("/2006001/1080/index.m3u8"));
    ASSERT_TRUE(closePlayer()) << app->lastError();
    op->clearFaults();

    // Opened again it resumes there (in 原画), not at the site's 30 s opening.
    ASSERT_TRUE(app->ok(playRequest("2006", "changpian", 1))) << app->lastError();
    EXPECT_TRUE(playingPast(75, 20)) << "shown " << shownSeconds(app->dump(true));
    EXPECT_EQ(textOf(app->dump(true), "btn_definition"), "原画");
}

TEST_F(PlayerSourcesJourney, StoredDefinitionMissingFromAnEpisodeFallsBackWithoutBeingForgotten) {
    // Episode 3 on "queqing" lacks 720, the stored preference when none was chosen: the first of
    // its definitions plays. Episode 4, which follows when 3 has played, has 720 again.
    ASSERT_TRUE(app->ok(playRequest("2003", "queqing", 3, 5))) << app->lastError();
    ASSERT_TRUE(requested("/2003003/320/index.m3u8"));
    ASSERT_TRUE(poll([](const ViewNode& t) { return textOf(t, "btn_definition") == "流畅"; }, 10));
    auto tree = app->dump(true);
    EXPECT_TRUE(node(tree, "definition_320"));
    EXPECT_FALSE(node(tree, "definition_720"));
    ASSERT_TRUE(requested("/2003004/720/index.m3u8", 30));
    EXPECT_TRUE(poll([](const ViewNode& t) { return textOf(t, "btn_definition") == "高清"; }, 10));
    EXPECT_EQ(requestsWith("/2003003/720/"), 0u);
}

TEST_F(PlayerSourcesJourney, SiteWithTheResolverFlagPlaysThroughTheResolver) {
    // "yunbo" yields its address to its own agent only, and asks for the resolver.
    ASSERT_TRUE(app->ok(playRequest("1001", "yunbo", 1))) << app->lastError();
    ASSERT_TRUE(playingPast(1, 30)) << app->output();
    // The engine reads the playlist it is given more than once: every read goes to the resolver.
    const auto asked = op->requestsTo("/m3u8");
    ASSERT_FALSE(asked.empty());
    const std::string found = op->backendBase() + "media/hls/ep/1001001/720/index.m3u8";
    for (const auto& r : asked) {
        EXPECT_EQ(Base64::decodeStrict(r.param("o")).value_or(""), found);
        EXPECT_EQ(r.param("sid"), "1001001");
        EXPECT_FALSE(r.param("v").empty());
    }

    EXPECT_TRUE(reportsReach(1));
    EXPECT_EQ(reports(), std::vector<std::string>{"1001001 start"});
}

TEST_F(PlayerSourcesJourney, SectionListEpisodeShowsTheFailureAndAPickedEpisodeIsSearched) {
    // Method 4 asks for the episode's MP4 section list, which this player cannot play.
    ASSERT_TRUE(app->ok(playRequest("2001", "duanpian", 1))) << app->lastError();
    ASSERT_TRUE(requested("mp4section.php"));
    EXPECT_EQ(op->requestsTo("mp4section.php")[0].param("sid"), "2001001");
    ASSERT_TRUE(showsFailure());
    EXPECT_TRUE(reports().empty());

    // Episode 2 picked in the panel is searched on its page, like a page-played episode.
    ASSERT_TRUE(tapOnBars("btn_submoviews")) << app->lastError();
    ASSERT_TRUE(app->waitFor([](const ViewNode& t) { return t.withText("2"); }, 10)) << app->lastError();
    ASSERT_TRUE(app->tapText("2")) << app->lastError();
    ASSERT_TRUE(playingPast(1, 30)) << app->output();
    EXPECT_EQ(op->requestsTo("mp4section.php").size(), 1u);
    EXPECT_EQ(requestsWith("/pages/delayed/2001002.html"), 1u);
    EXPECT_TRUE(reportsReach(1));
    EXPECT_EQ(reports(), std::vector<std::string>{"2001002 start"});
}

} // namespace
