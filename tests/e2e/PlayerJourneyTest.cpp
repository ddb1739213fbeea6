// The player on the real program with libmpv's null outputs, presented with its inputs through the
// automation channel and acted on as a person would, against the demo operator.
#include "demo-operator/DemoOperator.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using nlohmann::json;
using support::AppDriver;
using support::ViewNode;

namespace {

class PlayerJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto options = DemoOperator::Options::onFreePorts(opDir.path());
        options.mediaDir = DemoOperator::Options::sharedMediaDir();
        options.makeMedia = true;
        op = std::make_unique<DemoOperator>(options);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
        // The player's own journeys run without its ads (they have journeys of their own).
        ASSERT_TRUE(op->setScenario("no-ads"));
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        app = std::make_unique<AppDriver>(o);
        ASSERT_TRUE(app->start()) << app->lastError();
        ASSERT_TRUE(app->waitFor([](const ViewNode& t) {
            return t.withClass("VideoCellSubItem") != nullptr;
        })) << app->lastError();
    }

    // The "toPlay" inputs the detail screen gives for episode `number` of title `id` on `site`.
    // Only the first `listed` episodes of the first page are handed over, to keep the request short.
    json playRequest(const std::string& id, const std::string& site, int number, size_t listed = 3) {
        json detail = *op->catalogue().detail(id, op->addresses());
        json pages = json::array();
        if (!detail["submovies"][site].empty()) {
            json page = detail["submovies"][site][0];
            json kept = json::array();
            for (size_t i = 0; i < page["submovies"].size() && i < listed; ++i)
                kept.push_back(page["submovies"][i]);
            page["submovies"] = kept;
            pages.push_back(page);
        }
        detail["submovies"][site] = pages;
        for (const char* big : {"intro", "sitetotitle", "siteskip", "sitejs", "siteua"})
            detail.erase(big);
        json episode;
        for (const auto& page : detail["submovies"][site])
            for (const auto& e : page["submovies"])
                if (e["number"] == number) episode = e;
        return {{"cmd", "play"},
                {"videoInfo", detail},
                {"siteInfo", {{"site", site}, {"siteSubMovies", detail["submovies"][site]}}},
                {"videoPlay", episode}};
    }

    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& r : op->requestsTo("movieview.php"))
            out.push_back(r.param("id") + " " + r.param("action"));
        return out;
    }

    // Looks at the screen every tenth of a second (playback never lets the program go idle).
    bool poll(const std::function<bool(const ViewNode&)>& pred, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred(app->dump())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool playing(int pastSecond) {
        return poll([&](const ViewNode& t) {
            auto label = t.withIdentifier("lb_current");
            return label && label->text && *label->text >= "00:0" + std::to_string(pastSecond) &&
                   *label->text != "--:--:--";
        });
    }
    bool closed() {
        return poll([](const ViewNode& t) { return t.withIdentifier("btn_close") == nullptr; });
    }
    bool sawMedia(const std::string& part) {
        for (const auto& r : op->requestsTo(".m3u8"))
            if (r.path.find(part) != std::string::npos) return true;
        return false;
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
    std::unique_ptr<AppDriver> app;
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
