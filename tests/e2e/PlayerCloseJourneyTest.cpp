// Closing the player inside each of its waits, in the real program: before playback starts, while
// the finder searches a page, in the delayed start of the next episode and of a new definition.
// Whatever was pending must never start after the close: the program goes quiet (no timer, no
// observer left), nothing more is asked of the operator, nothing is reported, and the screen turns
// back upright.
#include "e2e/PlayerJourney.h"

namespace {

using namespace player_journey;

class PlayerCloseJourney : public PlayerJourney {};

TEST_F(PlayerCloseJourney, NothingPendingOutlivesTheClose) {
    struct Case {
        const char* name;
        json request;
        // The media the pending start would open, held back by the operator so that a start that
        // slipped in before the close can never make the item ready.
        std::string heldBack;
        // What the person does before tapping close; false when it could not be done.
        std::function<bool()> before;
        // How long a forgotten start could take to show itself after the close.
        double quietSeconds;
        std::vector<std::string> reported;
    };
    json delayedPage = playRequest("1001", "feiyu", 1);
    delayedPage["videoPlay"]["vodurl"] = delayedPage["videoPlay"]["vodurl"].get<std::string>() + "?delay=6000";
    const std::vector<Case> cases{
        {"within the half second before playback starts", playRequest("1001", "lanting", 1),
         "/1001001/720/", [] { return true; }, 2, {}},
        {"while the finder searches the page", delayedPage, "/1001001/720/",
         [&] { return requested("/pages/delayed/1001001.html"); }, 9, {}},
        {"in the delayed start of the next episode", playRequest("2006", "changpian", 1), "/2006002/",
         [&] { return playingPast(30) && tapOnBars("btn_next"); }, 2, {"2006001 start"}},
        {"in the delayed start of a new definition", playRequest("2006", "changpian", 1), "/2006001/1080/",
         [&] {
             return playingPast(30) && chooseDefinition("1080");
         },
         2, {"2006001 start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op->setFault(demo::Fault::on(c.heldBack, demo::Fault::Kind::Stall));
        const auto reportsBefore = reports();
        ASSERT_TRUE(app->ok(c.request)) << app->lastError();
        ASSERT_TRUE(c.before()) << app->lastError() << app->output();
        ASSERT_TRUE(closePlayer()) << app->lastError();

        // Quiet at once: no timer, observer or request of the player is left.
        EXPECT_TRUE(app->waitIdle(10)) << app->lastError();
        const size_t heldBack = requestsWith(c.heldBack);
        const size_t media = requestsWith("/media/");
        std::this_thread::sleep_for(std::chrono::duration<double>(c.quietSeconds));
        EXPECT_TRUE(app->waitIdle(10)) << app->lastError();
        EXPECT_EQ(requestsWith(c.heldBack), heldBack);
        EXPECT_EQ(requestsWith("/media/"), media);
        auto info = app->request({{"cmd", "info"}});
        EXPECT_EQ(info["screen"], json::array({320, 568})) << info.dump();
        // Only an episode that played before the close was reported.
        auto after = reports();
        after.erase(after.begin(), after.begin() + static_cast<long>(reportsBefore.size()));
        EXPECT_EQ(after, c.reported);
        op->clearFaults();
    }
    EXPECT_TRUE(app->running());
}

} // namespace
