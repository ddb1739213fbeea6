#include "DemoSite.h"
#include "EpisodeServer.h"

#include "core/AppState.h"
#include "core/Base64.h"
#include "download/M3u8Parser.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::MainLoop;

struct FinderRecorder : M3u8ParserDelegate {
    int started = 0;
    int completed = 0;
    std::optional<std::string> error;
    void m3u8ParseWillStartParse(M3u8Parser&) override { ++started; }
    void m3u8ParseDidCompleted(M3u8Parser&, const std::optional<std::string>& e) override {
        ++completed;
        error = e;
    }
};

class Finder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::web::WebView::ensureToolkit()) << "the finder needs a display (xvfb-run)";
        parser->setDelegate(recorder);
        AppState::shared().setApp_black_list(std::nullopt);
    }
    void TearDown() override {
        parser->stopParse();
        AppState::shared().setApp_black_list(std::nullopt);
    }

    static ServedFile page(const std::string& body) {
        ServedFile f{"<html><body>" + body + "</body></html>"};
        f.type = "text/html";
        return f;
    }

    // Starts a search on a page and waits until the page has loaded.
    void start(const std::string& path) {
        parser->setPageUrl(server.url(path));
        parser->startParse();
        MainLoop::runUntil(
            [&] {
                auto* view = parser->webview();
                return recorder->completed > 0 || (view && !view->url().empty() && !view->isLoading());
            },
            60);
    }
    // One poll tick, then a wait until its outcome is in: the page's answer (answers come back in
    // the order the scripts were sent, so a no-op script sent after the poll answers after it) and
    // the check of any address it gave. The bounds are reached only by a broken run.
    void tick() {
        clock.advance(1.0);
        if (auto* view = parser->webview()) {
            auto answered = std::make_shared<bool>(false); // shared with an answer that may come late
            view->evaluateJavaScript("0", [answered](const std::string&) { *answered = true; });
            MainLoop::runUntil([&] { return *answered || parser->webview() != view; }, 60);
        }
        MainLoop::runUntil([&] { return !parser->isChecking(); }, 60);
    }
    int ticksUntilDone(int most) {
        for (int i = 1; i <= most; ++i) {
            tick();
            if (recorder->completed) return i;
        }
        return -1;
    }

    support::ManualClock clock;
    EpisodeServer server;
    std::shared_ptr<M3u8Parser> parser = M3u8Parser::create();
    std::shared_ptr<FinderRecorder> recorder = std::make_shared<FinderRecorder>();
};

TEST_F(Finder, FindsTheAddressAfterSeveralPollsWithTheSiteScriptAndAgent) {
    server.put("/page", page("<p>episode</p>"));
    server.put("/film.mp4", std::string(1000000, 'f'));
    parser->setSpecialUA("SiteAgent/3.0");
    parser->setSpecialJS("window.__n = (window.__n || 0) + 1; window.__n >= 6 ? '" + server.url("/film.mp4") +
                         "' : ''");
    start("/page");
    EXPECT_EQ(recorder->started, 1);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("UserAgent"), "SiteAgent/3.0");
    EXPECT_GE(ticksUntilDone(10), 6); // later ticks do nothing while the candidate is checked
    EXPECT_EQ(recorder->error, std::nullopt);
    EXPECT_EQ(parser->resultUrl(), server.url("/film.mp4"));
    EXPECT_EQ(parser->fetchCount(), 6);
    EXPECT_EQ(server.count("/film.mp4"), 1);
    auto seen = server.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].headers.at("user-agent"), "SiteAgent/3.0");
    // The page agent applies only while the search runs.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("UserAgent"), std::nullopt);
    EXPECT_EQ(parser->webview(), nullptr);

    // A second search starts from scratch; the previous address stays until a new one passes.
    server.put("/page2", page(""));
    parser->setSpecialUA(std::nullopt);
    parser->setSpecialJS("''");
    start("/page2");
    EXPECT_EQ(parser->fetchCount(), 0);
    EXPECT_NE(parser->webview(), nullptr);
    EXPECT_EQ(parser->resultUrl(), server.url("/film.mp4"));
}

// A site agent such as "True; Mozilla/5.0 (...)" is no valid engine setting; the site's page must
// still receive it, whether the web view loads the page or the finder fetches its HTML.
TEST_F(Finder, TheSitesPageReceivesTheSitesAgentAsItIs) {
    const std::string agent = "True; Mozilla/5.0 (iPhone; CPU iPhone OS 7_0 like Mac OS X) Site/1.0";
    server.put("/site-page", page("<p>episode</p>"));
    for (bool loadHtml : {false, true}) {
        SCOPED_TRACE(loadHtml ? "HTML fetched by the finder" : "page loaded by the web view");
        const int before = server.count("/site-page");
        parser->setLoadHtml(loadHtml);
        parser->setSpecialUA(agent);
        parser->setSpecialJS("''");
        parser->setPageUrl(server.url("/site-page"));
        parser->startParse();
        ASSERT_TRUE(MainLoop::runUntil([&] { return server.count("/site-page") > before; }, 10));
        parser->stopParse();
        auto seen = server.seen();
        auto it = std::find_if(seen.rbegin(), seen.rend(), [](const auto& r) { return r.path == "/site-page"; });
        EXPECT_EQ(it->headers.at("user-agent"), agent);
    }
}

// Candidates without a long announced size are judged by their text.
TEST_F(Finder, ChecksCandidatesByStatusSizeAndContent) {
    const std::string valid60 = "#EXTM3U\n#EXTINF:10,\nhttp://h.example/a/b/c/segment-00001.ts\n";
    ASSERT_EQ(valid60.size(), 60u);
    struct Case {
        ServedFile candidate;
        bool found;
    } cases[] = {
        {{valid60}, true},
        {{valid60.substr(0, 50)}, false},
        {{std::string(80, 'x')}, false},                 // long enough, no entry
        {{valid60 + std::string(200, '#'), 404}, false}, // an error page is no stream
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string cand = "/cand" + std::to_string(++n);
        server.put(cand, c.candidate);
        server.put("/p" + std::to_string(n),
                   page("<video id='v'></video><script>document.getElementById('v').src='" +
                        server.url(cand) + "';</script>"));
        recorder->completed = 0;
        recorder->error.reset();
        parser->setResultUrl(std::nullopt);
        start("/p" + std::to_string(n));
        if (c.found) {
            EXPECT_GE(ticksUntilDone(5), 1);
            EXPECT_EQ(parser->resultUrl(), server.url(cand));
        } else {
            // Polling goes on: later ticks fetch the candidate again and never accept it.
            for (int i = 0; i < 20 && server.count(cand) < 2; ++i)
                tick();
            EXPECT_GE(server.count(cand), 2);
            EXPECT_EQ(recorder->completed, 0);
            parser->stopParse();
        }
    }
}

TEST_F(Finder, GivesUpAfterThirtyOneEvaluations) {
    server.put("/empty", page("<p>no video</p>"));
    parser->setSpecialJS(""); // empty: the built-in script
    start("/empty");
    EXPECT_EQ(ticksUntilDone(40), 32);
    EXPECT_EQ(recorder->error, "fetch error!");
    EXPECT_EQ(recorder->completed, 1);
}

TEST_F(Finder, BlockedPageIsNeverLoaded) {
    server.put("/blocked/page", page("<video src='http://h.example/x.m3u8'></video>"));
    AppState::shared().setApp_black_list(platform::Json::array({"", "/blocked/", "other"}));
    parser->setPageUrl(server.url("/blocked/page"));
    parser->startParse();
    EXPECT_EQ(ticksUntilDone(3), -1);
    EXPECT_EQ(server.count("/blocked/page"), 0);
    parser->stopParse();

    // A page outside the list loads.
    server.put("/open/page", page(""));
    start("/open/page");
    EXPECT_EQ(server.count("/open/page"), 1);
}

TEST_F(Finder, LoadsFetchedHtmlBeforePolling) {
    server.put("/film.m3u8", std::string(500, '#'));
    server.put("/html", page("<video src='" + server.url("/film.m3u8") + "'></video>"));
    parser->setLoadHtml(true);
    parser->setPageUrl(server.url("/html"));
    parser->startParse();
    // The fetched text is shown with no base address; wait until its video element exists.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            if (!parser->webview() || parser->webview()->url() != "about:blank") return false;
            // Shared with the answer, which may come after this wait has given up.
            auto count = std::make_shared<std::optional<std::string>>();
            parser->webview()->evaluateJavaScript("document.getElementsByTagName('video').length",
                                                  [count](const std::string& v) { *count = v; });
            MainLoop::runUntil([&] { return count->has_value(); }, 2);
            return *count == "1";
        },
        60));
    EXPECT_EQ(server.count("/html"), 1);
    EXPECT_GE(ticksUntilDone(3), 1);
    EXPECT_EQ(parser->resultUrl(), server.url("/film.m3u8"));

    // A page fetch that fails ends the search.
    parser->setPageUrl("http://127.0.0.1:1/unreachable");
    recorder->completed = 0;
    parser->startParse();
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder->completed > 0; }, 10));
    EXPECT_EQ(recorder->error, "fetch error!");
}

// The source site's episode pages: a video that appears late (built-in script), one that yields
// only to the site's script and agent, one that never yields, and one under a blocked fragment.
class FinderOnDemoSite : public Finder {
  protected:
    static bool nonEmpty(const std::optional<std::string>& s) { return s && !s->empty(); }
    void SetUp() override {
        Finder::SetUp();
        op = startDemoSite(dir.path());
        detail = *op->catalogue().detail("1001", op->addresses());
    }
    std::string pageOf(const std::string& site) {
        return firstEpisode(detail, site)["vodurl"].get<std::string>();
    }
    std::optional<std::string> siteText(const char* field, const std::string& site) {
        if (!detail[field].contains(site)) return std::nullopt;
        return detail[field][site].get<std::string>();
    }

    support::TempDir dir{"demo-finder"};
    std::unique_ptr<DemoOperator> op;
    nlohmann::json detail;
};

TEST_F(FinderOnDemoSite, SourcePages) {
    AppState::shared().setApp_black_list(platform::Json::array({"/pages/blocked/"}));
    struct Case {
        std::string site;
        std::string query;
        bool found;
    } cases[] = {{"feiyu", "?delay=300", true},
                 {"yunbo", "", true},
                 {"kongzhan", "", false},
                 {"heimingdan", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        recorder->completed = 0;
        recorder->error.reset();
        parser->setResultUrl(std::nullopt);
        parser->setSpecialJS(siteText("sitejs", c.site));
        parser->setSpecialUA(siteText("siteua", c.site));
        parser->setPageUrl(pageOf(c.site) + c.query);
        parser->startParse();
        if (c.found) {
            // The page loads, then gives its video a source when it will: the finder's script
            // yields it in the finder's view before the ticks begin.
            const std::string script = nonEmpty(parser->specialJS()) ? *parser->specialJS()
                                                                     : M3u8Parser::kBuiltInScript;
            ASSERT_TRUE(MainLoop::runUntil(
                [&] {
                    auto* view = parser->webview();
                    if (!view || view->url().empty() || view->isLoading()) return false;
                    auto value = std::make_shared<std::optional<std::string>>(); // may answer late
                    view->evaluateJavaScript(script, [value](const std::string& v) { *value = v; });
                    MainLoop::runUntil([&] { return value->has_value() || parser->webview() != view; }, 60);
                    return value->has_value() && !(*value)->empty();
                },
                60));
        } else {
            MainLoop::runUntil([&] { return false; }, 0.5);
        }
        const int ticks = ticksUntilDone(c.found ? 30 : 32);
        if (c.found) {
            EXPECT_GE(ticks, 1);
            EXPECT_EQ(recorder->error, std::nullopt);
            ASSERT_TRUE(parser->resultUrl());
            EXPECT_NE(parser->resultUrl()->find("/media/"), std::string::npos) << *parser->resultUrl();
        } else {
            EXPECT_EQ(ticks, 32);
            EXPECT_EQ(recorder->error, "fetch error!");
        }
    }
    for (const auto& r : op->requests())
        EXPECT_EQ(r.path.find("/pages/blocked/"), std::string::npos) << "a blocked page was loaded";
}

TEST(FinderResolver, BuildsTheResolverAddressWithoutEscaping) {
    const std::string found = "http://h.example/a?>>>???";
    EXPECT_EQ(Base64::encode(found), "aHR0cDovL2guZXhhbXBsZS9hPz4+Pj8/Pw==");
    EXPECT_EQ(M3u8Parser::resolverRequestUrl(found, "7", "1.2"),
              platform::Settings::resolverHost() +
                  "/m3u8?o=aHR0cDovL2guZXhhbXBsZS9hPz4+Pj8/Pw==&sid=7&v=1.2");
}

} // namespace
