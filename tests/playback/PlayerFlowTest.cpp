// The player from its inputs to its close, with the fake engine on the manual clock and a stand-in
// operator on 127.0.0.1: what plays, what is reported and stored, and what is left after close.
#include "PlayerFixture.h"

#include <filesystem>
#include <fstream>

#include "core/CommonFunction.h"
#include "core/VideoHistory.h"
#include "download/DownloadControl.h"
#include "platform/foundation/UserDefaults.h"

using namespace platform::ui;
using namespace playertest;
using json = platform::Json;

namespace {

std::shared_ptr<VideoPlay> online(const std::string& vid, std::uint64_t number, std::uint64_t method = 0) {
    auto e = episode(vid, number);
    e->setPlayMethod(method);
    e->setM3u8("http://media.test/" + vid + ".m3u8");
    return e;
}

// The site key "lanting" is the same key storeHistory, storedPlaytime and the md5 lookups use, so
// records the player writes for this site can be read back; skip is the opening the site asks to
// jump over.
std::shared_ptr<SiteInfo> site(float skip = 0) {
    auto s = std::make_shared<SiteInfo>();
    s->setSite(std::string("lanting"));
    s->setSkip(skip);
    return s;
}

class PlayerFlowTest : public PlayerTest {
  public:
    void SetUp() override {
        PlayerTest::SetUp();
        // Each test starts with no preferred definition, so the player falls back to its default
        // unless a test stores one itself.
        platform::UserDefaults::standard().removeObject(PlayerViewController::kDefinitionKey);
    }
    // Presents and lets the 0.5-second start run.
    std::shared_ptr<PlayerViewController> start(PlayHandover in) {
        present(std::move(in));
        // Once this returns, an online item has its fake engine; local items need a further
        // kLocalStartDelay before one exists.
        settle(PlayerViewController::kPlayVideoDelay);
        return player;
    }
    int count(const std::string& request) {
        auto all = op.requests();
        return static_cast<int>(std::count(all.begin(), all.end(), request));
    }
    void storeHistory(const std::string& vid, const std::string& siteKey, int number, float playtime) {
        VideoHistory h;
        // The key is the md5 of vid, site and number as text, the same key storedPlaytime and
        // removeHistory use, so a seeded record is the one the player later overwrites or keeps.
        h.setM3u8Md5(CommonFunction::m3u8MD5(vid, siteKey, std::to_string(number)));
        h.setVideoid(vid);
        h.setSite(siteKey);
        h.setNumber(std::to_string(number));
        h.setPlaytime(playtime);
        SqliteHandle::addHistory(h);
    }
    std::optional<float> storedPlaytime(const std::string& vid, const std::string& siteKey, int number) {
        auto h = SqliteHandle::queryHistory(CommonFunction::m3u8MD5(vid, siteKey, std::to_string(number)),
                                            std::nullopt, std::nullopt);
        // No record gives nullopt, which cases keep apart from a stored 0, the value for a
        // programme watched to the end.
        return h ? std::optional(h->playtime()) : std::nullopt;
    }

    OperatorStandIn op;
};

TEST_F(PlayerFlowTest, OnlineFilmPlaysTheDefaultDefinitionAndReportsTheStartOnce) {
    auto e = online("f1", 1);
    e->setPlay_urls(json{{"1080", "http://media.test/1080.m3u8"}, {"720", "http://media.test/720.m3u8"}});
    present({title("v1", "大片", "movie"), site(), e, false, false, {}});
    EXPECT_EQ(fake, nullptr); // nothing opens before the half second
    settle(0.5);
    ASSERT_NE(fake, nullptr);
    // With no stored preference the player opens 720 rather than 1080, and the next line shows it
    // then stores that code as the preference.
    EXPECT_EQ(fake->openedUrls(), std::vector<std::string>{"http://media.test/720.m3u8"});
    EXPECT_FALSE(fake->currentItem()->isFile());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("playDefinition"), "720");
    fake->makeReady(2400);
    settle(1);
    // The start report is sent asynchronously, so the test waits for it instead of reading the
    // requests once.
    ASSERT_TRUE(waitFor([&] { return count("report id=f1 action=start") == 1; }));
    EXPECT_FALSE(player->firstLoading());
    EXPECT_FALSE(player->view_bottom()->hidden());
    EXPECT_TRUE(player->view_tip()->hidden());
    EXPECT_EQ(player->loadingView(), nullptr);
    // 1 + 5.05 = 6.05 s have passed since the item was ready: the slider is 6/2400, current shows
    // 00:06 and remaining 2400 − 6.05 = 2393.95 s shows as 39:53, so both texts drop the fraction.
    settle(5.05);
    EXPECT_NEAR(player->sl_progress()->value(), 6.0 / 2400, 0.0001);
    EXPECT_EQ(player->lb_current()->text(), "00:06");
    EXPECT_EQ(player->lb_remaining()->text(), "39:53");
    // Seconds of playing later there is still one start report: progress ticks do not send it
    // again.
    EXPECT_EQ(count("report id=f1 action=start"), 1);
}

TEST_F(PlayerFlowTest, FirstItemStartsFromHistoryOrAfterTheSitesOpening) {
    struct Case {
        const char* name;
        std::optional<float> record;
        float skip;
        bool local;
        float slider;
    };
    // A record of 600 of 2400 puts the slider at 0.25. A record at 0 still beats a skip of 90.
    // Without a record, a skip of 90 gives 90/2400 = 0.0375, while a skip of 1 is not applied. A
    // local item follows its record but never the skip.
    const Case cases[] = {
        {"record", 600, 90, false, 0.25f},
        {"record at 0", 0, 90, false, 0.0f},
        {"skip", std::nullopt, 90, false, 90.0f / 2400},
        {"short skip", std::nullopt, 1, false, 0.0f},
        {"local record", 600, 90, true, 0.25f},
        {"local without a record", std::nullopt, 90, true, 0.0f},
    };
    for (const auto& c : cases) {
        // The previous case's close may have written a record, so each case starts from none or
        // from its own.
        SqliteHandle::removeHistory(CommonFunction::m3u8MD5("v1", "lanting", "1"));
        if (c.record) storeHistory("v1", "lanting", 1, *c.record);
        auto e = online("f1", 1);
        e->setIsMp4(c.local); // a downloaded MP4 opens without the local server
        start({title("v1", "大片", "movie"), site(c.skip), e, c.local, true, {}});
        if (c.local) settle(PlayerViewController::kLocalStartDelay);
        ASSERT_NE(fake, nullptr) << c.name;
        fake->makeReady(2400);
        settle(0);
        EXPECT_NEAR(player->sl_progress()->value(), c.slider, 0.0001) << c.name;
        // Closing and settling lets the close finish before the next case presents a new player.
        player->event_touch_close();
        settle(1);
    }
}

TEST_F(PlayerFlowTest, HistoryKeepsTheOldRecordUnlessAnItemPlayed) {
    storeHistory("v1", "lanting", 1, 300);
    // Closed before anything was ready, and closed after the item failed: the record stays.
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    player->event_touch_close();
    settle(1);
    // The close came before any item was ready, so the record of 300 was not overwritten.
    EXPECT_EQ(storedPlaytime("v1", "lanting", 1), 300);
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    fake->failItem();
    settle(0);
    EXPECT_EQ(player->lb_tip()->text(), PlayerViewController::kFailureText);
    EXPECT_FALSE(player->view_tip()->hidden());
    player->event_touch_close();
    settle(1);
    EXPECT_EQ(storedPlaytime("v1", "lanting", 1), 300);
    // A growing item without a length stores nothing either.
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    // A NAN length stands for an item that is still growing; even after 3 s of playing nothing is
    // stored.
    fake->makeReady(NAN);
    settle(3);
    player->event_touch_close();
    settle(1);
    EXPECT_EQ(storedPlaytime("v1", "lanting", 1), 300);
    // One that played stores where it was.
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    fake->makeReady(2400);
    settle(0);
    // From 1200 the item plays for 2 s before the close, so about 1202 is stored.
    fake->seekTo(1200, [](bool) {});
    settle(2);
    player->event_touch_close();
    settle(1);
    EXPECT_NEAR(*storedPlaytime("v1", "lanting", 1), 1202, 1);
}

TEST_F(PlayerFlowTest, AnEpisodeThatPlayedKeepsItsPositionThroughADefinitionSwitch) {
    auto s = siteWithEpisodes(3);
    // Every episode gets a 720 and a 320 address, so the default 720 is opened and tapping 320 is
    // a real switch.
    for (auto& page : *s->siteSubMovies())
        for (auto& ep : *page->subMovies())
            ep->setPlay_urls(json{{"720", "http://media.test/" + *ep->vid() + "-720.m3u8"},
                                  {"320", "http://media.test/" + *ep->vid() + "-320.m3u8"}});
    std::shared_ptr<VideoPlay> first;
    for (auto& page : *s->siteSubMovies())
        for (auto& ep : *page->subMovies())
            if (ep->vid() == "e1") first = ep;
    struct Case {
        const char* name;
        bool byNext;        // the episode was reached with the next button
        bool played;        // it became ready and played to 1202 s before the switch
        double afterSwitch; // seconds between the switch and the close
        std::optional<float> stored;
    };
    // Closing 0.1 s after the switch is before kReplaceDelay, so the new item is not yet opened;
    // kReplaceDelay + 0.1 closes while it loads. In all of these the position from before the
    // switch, 1202, must be stored, and an episode that never became ready stores nothing.
    const Case cases[] = {
        {"closed before the new item is opened", false, true, 0.1, 1202},
        {"closed while the new item loads", false, true, PlayerViewController::kReplaceDelay + 0.1, 1202},
        {"reached by next, closed while the new item loads", true, true,
         PlayerViewController::kReplaceDelay + 0.1, 1202},
        {"reached by next and never ready", true, false, PlayerViewController::kReplaceDelay + 0.1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch stores 320 as the preference, so it is cleared to make every case start on
        // 720 again.
        platform::UserDefaults::standard().removeObject(PlayerViewController::kDefinitionKey);
        // A case stores under episode 1 or, when reached by next, episode 2.
        for (const char* n : {"1", "2"})
            SqliteHandle::removeHistory(CommonFunction::m3u8MD5("v2", "lanting", n));
        start({title("v2", "剧", "teleplay"), s, first, false, false, {}});
        fake->makeReady(2400);
        settle(0);
        if (c.byNext) {
            player->event_touch_next();
            // Waiting kReplaceDelay lets the next episode open on the engine; only the played
            // cases make it ready.
            settle(PlayerViewController::kReplaceDelay);
            if (c.played) {
                fake->makeReady(2400);
                settle(0);
            }
        }
        const int number = c.byNext ? 2 : 1;
        if (c.played) {
            fake->seekTo(1200, [](bool) {});
            settle(2);
        }
        // The popup holds one button per definition, found by its identifier; exactly one must be
        // the 320 one.
        auto button = player->view_definition()->findAll(
            [](const View& v) { return v.identifier() == "definition_320"; });
        ASSERT_EQ(button.size(), 1u);
        std::static_pointer_cast<Button>(button[0])->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        // The flag is up from the tap until the new item is ready, which is the window these cases
        // close in.
        ASSERT_TRUE(player->changeDefinition());
        settle(c.afterSwitch);
        player->event_touch_close();
        settle(1);
        const auto stored = storedPlaytime("v2", "lanting", number);
        ASSERT_EQ(stored.has_value(), c.stored.has_value());
        if (stored) {
            EXPECT_NEAR(*stored, *c.stored, 1);
        }
    }
}

TEST_F(PlayerFlowTest, ThePlayerLeavingWithoutItsCloseIsFreed) {
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    fake->makeReady(100);
    settle(0);
    ASSERT_NE(player->presence(), nullptr);
    EXPECT_EQ(AppState::shared().player(), player->presence());
    // The weak pointer is the only way left to see whether the controller was freed once the
    // test's own reference is dropped.
    std::weak_ptr<PlayerViewController> weak = player;
    // Holding the engine keeps it alive so isClosed can still be checked after the player is gone.
    auto engine = fake;
    // This dismisses the player without event_touch_close, so the release has to come from the
    // player leaving the screen.
    window->rootViewController()->dismissViewControllerAnimated(false, nullptr);
    // Dropping the fixture's strong reference leaves only whatever the player still holds on
    // itself.
    player.reset();
    settle(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(AppState::shared().player(), nullptr);
    EXPECT_FALSE(AppState::shared().inPlayer()); // the application turns upright again
    EXPECT_TRUE(engine->isClosed());
}

TEST_F(PlayerFlowTest, ControlsOfAClosedPlayerDoNothing) {
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    fake->makeReady(100);
    settle(0);
    ASSERT_TRUE(waitFor([&] { return count("report id=f1 action=start") == 1; }));
    // The button is kept so it can still be tapped after the player has closed.
    auto play = player->btn_play();
    player->event_touch_close();
    settle(1);
    // Pause, then what would be a resume.
    play->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    play->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // The first tap would pause; the player still reports playing, so the closed player ignored
    // it.
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->presence(), nullptr);
    // Whatever the taps sent would have arrived before the start report of a player opened after.
    start({title("v1", "大片", "movie"), site(), online("f2", 1), false, false, {}});
    fake->makeReady(100);
    settle(0);
    ASSERT_TRUE(waitFor([&] { return count("report id=f2 action=start") == 1; }));
    // Requests arrive in order, so once f2's start report is counted any recovery report from f1's
    // taps would already be there.
    EXPECT_EQ(count("report id=f1 action=recovery"), 0);
}

TEST_F(PlayerFlowTest, ClosingInAnyWindowLeavesNothingBehind) {
    struct Window {
        const char* name;
        std::function<void(PlayerFlowTest&)> reach;
    };
    auto series = [] {
        return PlayHandover{
            title("v2", "剧", "teleplay"), siteWithEpisodes(3), online("e1", 1), false, false, {}};
    };
    // Each entry brings a fresh player to one stage of its life, where the close is then tried.
    const Window windows[] = {
        {"before the start", [&](PlayerFlowTest& t) { t.present(series()); }},
        {"before the first item is ready", [&](PlayerFlowTest& t) { t.start(series()); }},
        {"during the finder",
         [&](PlayerFlowTest& t) {
             // Method 3 with a page on the operator keeps the player searching that page instead
             // of opening a stream right away.
             auto e = online("e1", 1, 3);
             e->setVodurl(t.op.url("/page.html"));
             t.start({title("v2", "剧", "teleplay"), site(), e, false, false, {}});
         }},
        {"during the delayed replace",
         [&](PlayerFlowTest& t) {
             auto s = siteWithEpisodes(3);
             for (auto& page : *s->siteSubMovies())
                 for (auto& ep : *page->subMovies())
                     ep->setM3u8("http://media.test/" + *ep->vid() + ".m3u8");
             t.start({title("v2", "剧", "teleplay"), s, online("e1", 1), false, false, {}});
             t.fake->makeReady(100);
             t.settle(0);
             // Next is pressed but kReplaceDelay is not waited for, so the replace is still
             // pending at the close.
             t.player->event_touch_next();
         }},
        {"after the item was dropped",
         [&](PlayerFlowTest& t) {
             t.start(series());
             t.fake->failItem();
             t.settle(0);
         }},
        {"during the local start",
         [&](PlayerFlowTest& t) {
             auto e = episode("m1", 1);
             e->setIsMp4(true);
             // No kLocalStartDelay is waited for, so the local start is still pending.
             t.start({title("v3", "本地", ""), site(), e, true, true, {}});
         }},
    };
    for (const auto& w : windows) {
        // Clearing the fixture's engine pointer means that any engine seen afterwards was made in
        // this window.
        fake.reset();
        w.reach(*this);
        std::weak_ptr<PlayerViewController> weak = player;
        // The number of addresses opened before the close; settling must not add to it.
        const auto opened = fake ? fake->openedUrls().size() : 0;
        auto engine = fake;
        player->event_touch_close();
        // These three checks come before any settle: the close takes effect at once.
        EXPECT_FALSE(AppState::shared().inPlayer()) << w.name;
        EXPECT_EQ(AppState::shared().player(), nullptr) << w.name;
        EXPECT_EQ(player->presence(), nullptr) << w.name;
        player.reset();
        // 30 s is long enough for any start, replace, local or page timer to fire; none of them
        // may open an address or make an engine.
        settle(30);
        EXPECT_TRUE(weak.expired()) << w.name;
        if (engine) {
            EXPECT_TRUE(engine->isClosed()) << w.name;
            EXPECT_EQ(engine->openedUrls().size(), opened) << w.name;
        }
        // fake is the engine the fixture made last; if it differs from the one held at the close,
        // a new one was made afterwards. Both are null when the close came before the start.
        EXPECT_EQ(fake, engine) << w.name << ": an engine was made after close";
    }
}

TEST_F(PlayerFlowTest, EpisodesFollowEachOtherAndTheLastOneCloses) {
    auto s = siteWithEpisodes(3);
    for (auto& page : *s->siteSubMovies())
        for (auto& ep : *page->subMovies())
            ep->setM3u8("http://media.test/" + *ep->vid() + ".m3u8");
    // Records which episode the player reported as complete through the delegate.
    struct Watcher : PlayerDelegate {
        std::string played;
        bool implementsPlayCompleted() const override { return true; }
        void playCompleted(std::shared_ptr<VideoInfo>, std::shared_ptr<SiteInfo>,
                           std::shared_ptr<VideoPlay> e) override {
            played = e->vid().value_or("");
        }
    };
    auto watcher = std::make_shared<Watcher>();
    // e2 is the second of three, so next is enabled because e3 follows.
    start({title("v2", "剧", "teleplay"), s, online("e2", 2), false, false, watcher});
    EXPECT_TRUE(player->btn_next()->isEnabled());
    fake->makeReady(100);
    fake->playToEnd();
    settle(0);
    // Ending e2 moves to e3 at once: its index is 2 counted from 0, and next is disabled on the
    // last episode.
    EXPECT_EQ(player->videoPlay()->vid(), "e3");
    EXPECT_EQ(player->currentVideoIndex(), 2u);
    EXPECT_FALSE(player->btn_next()->isEnabled());
    settle(PlayerViewController::kReplaceDelay);
    EXPECT_EQ(fake->openedUrls().back(), "http://media.test/e3.m3u8");
    // The same engine opens e3 after kReplaceDelay; no second engine is made.
    EXPECT_EQ(engines, 1);
    fake->makeReady(100);
    settle(0);
    ASSERT_TRUE(waitFor([&] { return count("report id=e3 action=switch") == 1; }));
    fake->playToEnd();
    settle(1);
    // The last episode's end closes the player and tells the delegate about e3.
    EXPECT_TRUE(player->playDone());
    EXPECT_FALSE(AppState::shared().inPlayer());
    EXPECT_EQ(watcher->played, "e3");
    // Both episodes played to their end, so 0 is stored for each.
    EXPECT_EQ(storedPlaytime("v2", "lanting", 2), 0); // watched to the end
    EXPECT_EQ(storedPlaytime("v2", "lanting", 3), 0);
}

TEST_F(PlayerFlowTest, AnEpisodeOutsideTheListNeitherOffersNextNorJumpsToTheFirst) {
    // Number 7 with vid "zz" is not in the three-episode list.
    start({title("v2", "剧", "teleplay"), siteWithEpisodes(3), online("zz", 7), false, false, {}});
    EXPECT_FALSE(player->btn_next()->isEnabled());
    player->event_touch_next();
    settle(1);
    EXPECT_EQ(player->videoPlay()->vid(), "zz");
    fake->makeReady(100);
    fake->playToEnd();
    settle(1);
    EXPECT_TRUE(player->playDone());
    // Only the first address was ever opened: neither next nor the end moved to another episode.
    EXPECT_EQ(fake->openedUrls().size(), 1u);
}

TEST_F(PlayerFlowTest, DefinitionFallbackAndSwitch) {
    platform::UserDefaults::standard().setObject("playDefinition", "1080");
    auto e = online("f1", 1);
    e->setPlay_urls(json{{"720", "http://media.test/720.m3u8"}, {"320", "http://media.test/320.m3u8"}});
    start({title("v1", "大片", "movie"), site(), e, false, false, {}});
    // The preferred 1080 is missing, so the first code in quality order, 320, is played, and the
    // stored preference stays 1080.
    EXPECT_EQ(fake->openedUrls().back(), "http://media.test/320.m3u8");
    EXPECT_EQ(player->btn_definition()->currentTitle(), "流畅");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("playDefinition"), "1080");
    fake->makeReady(2400);
    settle(0);
    // 2380 of 2400 leaves 20 s, so the position kept for the switch is 0.
    fake->seekTo(2380, [](bool) {}); // under a minute left: the switch resumes at 0
    settle(1);

    // Finds a definition button by its identifier and assumes that it exists.
    auto button = [&](const char* code) {
        return std::dynamic_pointer_cast<Button>(player->view_definition()->findAll(
            [&](const View& v) { return v.identifier() == std::string("definition_") + code; })[0]);
    };
    player->event_touch_changeDefinition();
    EXPECT_FALSE(player->view_definition()->hidden());
    button("720")->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_TRUE(player->changeDefinition());
    EXPECT_TRUE(player->view_definition()->hidden());
    // The position to resume from is 0, since under a minute was left.
    EXPECT_EQ(player->currentPlaytime(), 0);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("playDefinition"), "720");
    settle(PlayerViewController::kReplaceDelay);
    EXPECT_EQ(fake->openedUrls().back(), "http://media.test/720.m3u8");
    TimeShown shown;
    // Records what the bars show at the moment the new item reports its length, which happens
    // inside makeReady before any settle.
    auto watch = watchTimeShownWithTheLength(shown);
    fake->makeReady(2400);
    // The bars come back with the time the new item resumes at, not the one the switch left.
    EXPECT_TRUE(shown.barsUp);
    EXPECT_EQ(shown.slider, 0.0f);
    EXPECT_EQ(shown.current, "00:00");
    // 2400 s from 0 leaves 40:00.
    EXPECT_EQ(shown.remaining, "40:00");
    settle(0);
    // The flag drops once the new item is ready.
    EXPECT_FALSE(player->changeDefinition());
    // The one in use again: nothing reloads.
    button("720")->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(1);
    // Two addresses in all, 320 then 720; tapping the definition already in use opened nothing.
    EXPECT_EQ(fake->openedUrls().size(), 2u);
    EXPECT_EQ(player->loadingView(), nullptr);
    // The test waits for the start report so that a switch report, if one had been sent, would
    // already be counted.
    waitFor([&] { return count("report id=f1 action=start") == 1; });
    EXPECT_EQ(count("report id=f1 action=switch"), 0);
}

TEST_F(PlayerFlowTest, DefinitionButtonOnlyWhereASwitchCanRestart) {
    // A page to search through, and no stream address yet.
    auto e = online("f1", 1, 3);
    e->setVodurl(op.url("/page.html"));
    e->setPlay_urls(json{{"720", "http://media.test/720.m3u8"}});
    present({title("v1", "大片", "movie"), site(), e, false, false, {}});
    // Asked directly, without waiting for the start: the definition button stays hidden although a
    // 720 entry exists.
    player->getPlayUrl();
    EXPECT_TRUE(player->btn_definition()->hidden());
}

TEST_F(PlayerFlowTest, LocalMp4OpensTheFileThatExists) {
    const std::string folder = DownloadControl::videoDocFilePathforSite("lanting", "v3", "1");
    std::filesystem::create_directories(folder);
    // The finished download is the md5 name with ".mp4", and one still downloading appends
    // ".download.mp4".
    const std::string final = folder + "/" + CommonFunction::m3u8MD5("v3", "lanting", "1") + ".mp4";
    const std::string partial = final + ".download.mp4";
    struct Case {
        bool completed, finalExists, partialExists;
        std::string opened;
    };
    // The file that exists is opened even where the completion flag says otherwise, as the last
    // two cases show.
    const Case cases[] = {
        {true, true, false, final},
        {false, false, true, partial},
        {false, true, false, final},  // a history record older than the finished download
        {true, false, true, partial}, // completeness from the database ahead of the file
    };
    for (const auto& c : cases) {
        // Both files are removed first so only the current case's files exist.
        std::filesystem::remove(final);
        std::filesystem::remove(partial);
        // One byte is enough for the file to exist.
        if (c.finalExists) std::ofstream(final) << "x";
        if (c.partialExists) std::ofstream(partial) << "x";
        auto e = episode("m1", 1);
        e->setIsMp4(true);
        // The fifth field is the completion flag each case passes.
        start({title("v3", "本地", ""), site(), e, true, c.completed, {}});
        settle(PlayerViewController::kLocalStartDelay);
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(fake->openedUrls().back(), c.opened);
        EXPECT_TRUE(fake->currentItem()->isFile());
        player->event_touch_close();
        settle(1);
    }
    // An online MP4 is an address, not a file.
    auto e = online("f1", 1);
    e->setIsMp4(true);
    start({title("v1", "大片", "movie"), site(), e, false, false, {}});
    // With the local flag off an MP4 is opened as an address, not as a file.
    EXPECT_FALSE(fake->currentItem()->isFile());
}

TEST_F(PlayerFlowTest, EpisodesWithoutAnAddressShowTheLoadFailure) {
    struct Case {
        const char* name;
        std::function<void(VideoPlay&)> shape;
    };
    const Case cases[] = {
        // A definition table without addresses leaves none, even beside a stream address.
        {"empty definitions", [](VideoPlay& e) { e.setPlay_urls(json::object()); }},
        {"no address entries", [](VideoPlay& e) { e.setPlay_urls(json{{"720", 5}}); }},
        {"no address", [](VideoPlay& e) { e.setM3u8(std::nullopt); }},
        {"unsafe local folder", [](VideoPlay& e) { e.setIsMp4(true); }},
    };
    for (const auto& c : cases) {
        auto e = online("f1", 1);
        c.shape(*e);
        const bool local = std::string(c.name) == "unsafe local folder";
        start({title(local ? "../x" : "v1", "大片", "movie"), site(), e, local, true, {}});
        settle(0.2);
        EXPECT_EQ(player->lb_tip()->text(), PlayerViewController::kFailureText) << c.name;
        EXPECT_FALSE(player->view_tip()->hidden()) << c.name;
        // No engine was made for any of these.
        EXPECT_EQ(fake, nullptr) << c.name;
        EXPECT_TRUE(player->btn_definition()->hidden()) << c.name;
        player->event_touch_close();
        settle(1);
    }
}

TEST_F(PlayerFlowTest, Mp4SectionAnswerShowsTheLoadFailure) {
    // Method 4 with an answer from the operator's /section.mp4.
    auto e = online("f1", 1, 4);
    e->setM3u8(op.url("/section.mp4"));
    start({title("v1", "大片", "movie"), site(), e, false, false, {}});
    // Right after the start only the loading text shows; the failure comes after the operator
    // answers.
    EXPECT_EQ(player->lb_tip()->text(), PlayerViewController::kLoadingText);
    ASSERT_TRUE(waitFor([&] { return player->lb_tip()->text() == PlayerViewController::kFailureText; }));
    EXPECT_EQ(fake, nullptr);
}

TEST_F(PlayerFlowTest, NoticeScrollsForItsSecondsThenHides) {
    // The notice is to show for 0.2 seconds.
    op.setNotice(json{{"title", "温馨提示"}, {"sec", "0.2"}});
    start({title("v1", "大片", "movie"), site(), online("f1", 1), false, false, {}});
    fake->makeReady(100);
    settle(0);
    ASSERT_TRUE(waitFor([&] { return !player->view_server_tip()->hidden(); }));
    EXPECT_EQ(player->lb_server_tip()->text(), "温馨提示");
    // One notice request for episode f1.
    EXPECT_EQ(count("vnotice subid=f1"), 1);
    settle(0.04);
    EXPECT_EQ(player->marqueeConstraint()->constant(), 18);
    settle(0.2);
    // After its 0.2 seconds the notice hides and its marquee stops.
    EXPECT_TRUE(player->view_server_tip()->hidden());
    EXPECT_FALSE(player->marqueeRunning());
    player->event_touch_close();
    settle(1);

    // A local episode asks for no notice: its start report, sent after where the notice request
    // would go, arrives alone.
    auto local = episode("m1", 1);
    local->setIsMp4(true);
    start({title("v3", "本地", ""), site(), local, true, true, {}});
    settle(PlayerViewController::kLocalStartDelay);
    fake->makeReady(100);
    settle(0);
    ASSERT_TRUE(waitFor([&] { return count("report id=m1 action=start") == 1; }));
    EXPECT_EQ(count("vnotice subid=m1"), 0);
    EXPECT_TRUE(player->view_server_tip()->hidden());
}

TEST_F(PlayerFlowTest, GrowingDownloadIsMeasuredAndAFailedReadKeepsTheLength) {
    // present alone, without settle: the start timer never runs, so only syncM3u8Time reads the
    // playlist.
    auto e = episode("g1", 2);
    present({title("v4", "下载中", ""), site(), e, true, false, {}});
    const std::string folder = platform::Paths::documents() + "/http/lanting/v4/2";
    std::filesystem::create_directories(folder);
    std::string text = "#EXTM3U\n";
    // Twelve stored segments of 10 s each.
    for (int i = 0; i < 12; ++i)
        text += "#EXTINF:10,\nhttp://127.0.0.1:12345/lanting/v4/2/" + std::to_string(i) + ".ts\n";
    // A pending pair marked #CUSTOMER followed by the end marker the download writes.
    text += "#CUSTOMER #EXTINF:10,\n#CUSTOMER http://x/12.ts\n#CUSTONER END LIST\n";
    std::ofstream(folder + "/playlist.m3u8") << text;
    player->syncM3u8Time();
    // 12 × 10 = 120: the pending segment is not counted.
    EXPECT_EQ(player->movieLength(), 120);
    EXPECT_EQ(player->itemTime(), 120);
    // Removing the playlist makes the next read fail, and the length measured before is kept.
    std::filesystem::remove(folder + "/playlist.m3u8");
    player->syncM3u8Time();
    EXPECT_EQ(player->movieLength(), 120);
}

} // namespace

// The API client escapes every query value once: an episode id with "&", "#" and a space reaches the
// operator as it is, in the notice request and in the start report.
TEST_F(PlayerFlowTest, EpisodeIdsReachTheOperatorAsTheyAre) {
    start({title("v1", "大片", "movie"), site(), online("f 1&x#2", 1), false, false, {}});
    fake->makeReady(100);
    settle(0);
    ASSERT_TRUE(waitFor([&] { return count("vnotice subid=f 1&x#2") == 1; }));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : op.requests())
            if (r.rfind("report", 0) == 0 && r.find("id=f 1&x#2") != std::string::npos) return true;
        return false;
    }));
}
