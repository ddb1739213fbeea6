#include "platform/web/WebView.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstring>
#include <mutex>
#include <vector>

using platform::MainLoop;
using platform::web::NavigationType;
using platform::web::WebView;
using platform::web::WebViewDelegate;

namespace {

class ToolkitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(WebView::ensureToolkit()) << "the web view needs a display (xvfb-run)";
    }
};
[[maybe_unused]] auto* const toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

struct Recorder : WebViewDelegate {
    std::vector<std::string> asked;
    std::string refuseContaining;
    int finished = 0;
    bool webViewShouldStartLoad(WebView&, const std::string& url, NavigationType) override {
        asked.push_back(url);
        return refuseContaining.empty() || url.find(refuseContaining) == std::string::npos;
    }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
};

std::string evaluate(WebView& view, const std::string& script) {
    std::optional<std::string> result;
    view.evaluateJavaScript(script, [&](const std::string& v) { result = v; });
    EXPECT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }, 60));
    return result.value_or("<none>");
}

TEST(WebView, EvaluatesScriptsAsText) {
    auto view = WebView::create();
    ASSERT_TRUE(view);
    Recorder rec;
    view->setDelegate(&rec);
    view->loadHtml("<html><body><video src='http://example.invalid/v.m3u8'></video></body></html>");
    ASSERT_TRUE(MainLoop::runUntil([&] { return rec.finished > 0; }, 60));
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"var v=document.getElementsByTagName('video'); if(v.length > 0) {v[0].src;}",
         "http://example.invalid/v.m3u8"},
        {"var v=document.getElementsByTagName('audio'); if(v.length > 0) {v[0].src;}", ""},
        {"6*7", "42"},
        {"null", ""},
        {"throw new Error('x')", ""},
        {"'中文'", "中文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluate(*view, c.script), c.expected) << c.script;
    // Loaded with no base address.
    EXPECT_EQ(rec.asked, std::vector<std::string>{"about:blank"});
}

TEST(WebView, AsksBeforeEveryNavigationAndHonoursARefusal) {
    support::LocalServer server;
    server.server().Get("/allowed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>allowed</title></head>"
                        "<body><script>location.href='/blocked-page';</script></body></html>",
                        "text/html");
    });
    server.server().Get("/blocked-page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>blocked</title></head></html>", "text/html");
    });
    // The web process keeps idle connections open; let the server drop them quickly on stop.
    server.server().set_keep_alive_max_count(1);
    server.server().set_keep_alive_timeout(0);
    server.server().set_read_timeout(0, 200000);
    server.start();

    auto view = WebView::create();
    Recorder rec;
    rec.refuseContaining = "blocked";
    view->setDelegate(&rec);
    view->loadUrl(server.url("/allowed"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return rec.asked.size() >= 2; }, 60));
    MainLoop::runUntil([&] { return !view->isLoading(); }, 60);
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(rec.asked[0], server.url("/allowed"));
    EXPECT_EQ(rec.asked[1], server.url("/blocked-page"));
    EXPECT_EQ(evaluate(*view, "document.title"), "allowed");

    // A refused first load leaves the view empty.
    auto other = WebView::create();
    Recorder refuseAll;
    refuseAll.refuseContaining = "/";
    other->setDelegate(&refuseAll);
    other->loadUrl(server.url("/allowed"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !refuseAll.asked.empty(); }, 60));
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(evaluate(*other, "document.title"), "");
}

TEST(WebView, PageUserAgentComesFromTheViewThenTheUserDefault) {
    std::mutex m;
    std::vector<std::string> agents;
    support::LocalServer server;
    server.server().Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        agents.push_back(req.get_header_value("User-Agent"));
        res.set_content("<html><body>ok</body></html>", "text/html");
    });
    // The web process keeps idle connections open; let the server drop them quickly on stop.
    server.server().set_keep_alive_max_count(1);
    server.server().set_keep_alive_timeout(0);
    server.server().set_read_timeout(0, 200000);
    server.start();
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return agents.size();
    };

    auto view = WebView::create();
    Recorder rec;
    view->setDelegate(&rec);
    view->setCustomUserAgent("SiteAgent/1.0 (test)");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 1 && rec.finished >= 1; }, 60));
    EXPECT_EQ(evaluate(*view, "navigator.userAgent"), "SiteAgent/1.0 (test)");

    // Without its own agent the view takes the "UserAgent" user default, read at each load.
    view->setCustomUserAgent(std::nullopt);
    platform::UserDefaults::standard().setObject("UserAgent", "DefaultsAgent/2");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 2 && rec.finished >= 2; }, 60));

    platform::UserDefaults::standard().removeObject("UserAgent");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 3 && rec.finished >= 3; }, 60));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(agents[0], "SiteAgent/1.0 (test)");
    EXPECT_EQ(agents[1], "DefaultsAgent/2");
    EXPECT_NE(agents[2], "DefaultsAgent/2");
    EXPECT_NE(agents[2], "SiteAgent/1.0 (test)");
    EXPECT_FALSE(agents[2].empty());
}

TEST(WebView, TellsWhichAgentsTheEngineTakesAsItsSetting) {
    struct Case {
        const char* agent;
        bool taken;
    } cases[] = {
        {"Safari", true},
        {"SiteAgent/1.0 (test)", true},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 7_0 like Mac OS X) Site/1.0", true},
        {"Safari (comment (nested) \\( quoted)", true},
        {"True; Mozilla/5.0 (iPhone; U) Site/1.0", false},
        {"", false},
        {" Safari", false},
        {"Safari ", false},
        {"Safari/", false},
        {"Safari (unclosed", false},
        {"网站/1.0", false},
        {"Safari\r\nX-Injected: 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebView::isEngineUserAgent(c.agent), c.taken) << c.agent;
    EXPECT_TRUE(WebView::isHeaderValue("True; Mozilla/5.0 (iPhone; U) Site/1.0"));
    EXPECT_FALSE(WebView::isHeaderValue("a\r\nX-Injected: 1"));
}

// Counts the engine's complaints about a user agent it refuses.
struct RefusalCounter {
    static inline int count = 0;
    static void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (message && std::strstr(message, "UserAgent")) ++count;
        g_log_default_handler(domain, level, message, nullptr);
    }
};

TEST(WebView, AnAgentTheEngineRefusesStillReachesThePageAndItsRedirects) {
    const std::string agent = "True; Mozilla/5.0 (iPhone; CPU iPhone OS 7_0 like Mac OS X) Site/1.0";
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> seen; // path, agent
    support::LocalServer server;
    auto record = [&](const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(m);
        seen.emplace_back(req.path, req.get_header_value("User-Agent"));
    };
    server.server().Get("/moved", [&](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_redirect("/page");
    });
    server.server().Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content("<html><body>ok</body></html>", "text/html");
    });
    server.server().set_keep_alive_max_count(1);
    server.server().set_keep_alive_timeout(0);
    server.server().set_read_timeout(0, 200000);
    server.start();
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return seen.size();
    };

    RefusalCounter::count = 0;
    GLogFunc previous = g_log_set_default_handler(RefusalCounter::handler, nullptr);
    {
        // A page its delegate refuses is not even fetched.
        auto refusing = WebView::create();
        Recorder refuseAll;
        refuseAll.refuseContaining = "/";
        refusing->setDelegate(&refuseAll);
        refusing->setCustomUserAgent(agent);
        refusing->loadUrl(server.url("/page"));
        MainLoop::runUntil([] { return false; }, 0.3);
        EXPECT_EQ(refuseAll.asked.size(), 1u);
        EXPECT_EQ(count(), 0u);
    }
    auto view = WebView::create();
    Recorder rec;
    view->setDelegate(&rec);
    view->setCustomUserAgent(agent);
    view->loadUrl(server.url("/moved"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 2 && rec.finished >= 1; }, 60));
    // The page stands under its final address, asked about before it was fetched and after the
    // redirect, and its scripts run.
    EXPECT_EQ(evaluate(*view, "location.href"), server.url("/page"));
    EXPECT_EQ(evaluate(*view, "document.body.textContent"), "ok");
    EXPECT_EQ(evaluate(*view, "navigator.userAgent"), agent);
    EXPECT_EQ(rec.asked, (std::vector<std::string>{server.url("/moved"), server.url("/page")}));

    // The same agent from the user default, as the finder sets it.
    view->setCustomUserAgent(std::nullopt);
    platform::UserDefaults::standard().setObject("UserAgent", agent);
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 3 && rec.finished >= 2; }, 60));
    platform::UserDefaults::standard().removeObject("UserAgent");

    // Back to an agent the engine takes: no header of the refused one lingers.
    view->setCustomUserAgent("SiteAgent/2.0");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 4 && rec.finished >= 3; }, 60));
    EXPECT_EQ(evaluate(*view, "navigator.userAgent"), "SiteAgent/2.0");
    g_log_set_default_handler(previous, nullptr);

    std::lock_guard<std::mutex> lock(m);
    using Seen = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(seen, (Seen{{"/moved", agent}, {"/page", agent}, {"/page", agent}, {"/page", "SiteAgent/2.0"}}));
    EXPECT_EQ(RefusalCounter::count, 0);
}

TEST(WebView, DestroyedViewDeliversNoPendingResult) {
    bool called = false;
    {
        auto view = WebView::create();
        view->loadHtml("<html></html>");
        view->evaluateJavaScript("1+1", [&](const std::string&) { called = true; });
    }
    MainLoop::runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(called);
}

} // namespace
