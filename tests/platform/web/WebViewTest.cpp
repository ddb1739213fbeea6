/*
 * Tests WebView against a running browser engine. It covers script results returned as text, the
 * delegate's say before each navigation and redirect, which user agent reaches the server, which
 * fetched answers get shown, and that a destroyed view sends no late result. Pages come from local
 * HTTP servers: LocalServer, built on httplib, or the raw-socket CannedServer for malformed
 * answers. Each test runs MainLoop::runUntil until a Recorder count moves, then checks what the
 * server logged and what scripts in the page report. Waits allow kWait seconds, and a short idle
 * run of the loop afterwards gives late or wrong callbacks a chance to show.
 */
#include "platform/web/WebView.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using platform::MainLoop;
using platform::web::NavigationType;
using platform::web::WebView;
using platform::web::WebViewDelegate;

namespace {

// Runs once before any test, so a missing display is reported with its likely cause instead of as
// a failure in every test.
class ToolkitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(WebView::ensureToolkit()) << "the web view needs a display (xvfb-run)";
    }
};
// Registered during static initialization so it is in place before the tests run; gtest takes
// ownership of the object.
[[maybe_unused]] auto* const toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Delegate that keeps every address it is asked about, in order. It refuses addresses containing
// refuseContaining, allowing all when that is empty, counts finished loads and collects failure
// messages.
struct Recorder : WebViewDelegate {
    std::vector<std::string> asked;
    std::string refuseContaining;
    int finished = 0;
    std::vector<std::string> failed;
    bool webViewShouldStartLoad(WebView&, const std::string& url, NavigationType) override {
        asked.push_back(url);
        return refuseContaining.empty() || url.find(refuseContaining) == std::string::npos;
    }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoad(WebView&, const std::string& error) override { failed.push_back(error); }
};

// How long a test waits for what must come: a web process starting on a busy machine is slow.
constexpr double kWait = 60;

std::string evaluate(WebView& view, const std::string& script) {
    std::optional<std::string> result;
    view.evaluateJavaScript(script, [&](const std::string& v) { result = v; });
    EXPECT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }, kWait));
    return result.value_or("<none>");
}

TEST(WebView, EvaluatesScriptsAsText) {
    auto view = WebView::create();
    ASSERT_TRUE(view);
    Recorder rec;
    view->setDelegate(&rec);
    view->loadHtml("<html><body><video src='http://example.invalid/v.m3u8'></video></body></html>");
    // Scripts wait for the finished load so the video element exists.
    ASSERT_TRUE(MainLoop::runUntil([&] { return rec.finished > 0; }, kWait));
    // Every result comes back as text: a number as its digits, while null, an if whose branch is
    // not taken, and a thrown error all come back empty.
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
    // The page's script navigates to /blocked-page at once, and the delegate refuses it because
    // the address contains "blocked".
    server.server().Get("/allowed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>allowed</title></head>"
                        "<body><script>location.href='/blocked-page';</script></body></html>",
                        "text/html");
    });
    server.server().Get("/blocked-page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>blocked</title></head></html>", "text/html");
    });
    // The web process keeps idle connections open; let the server drop them soon on stop. Its wait
    // for a connection's first request must still allow for a busy machine.
    server.server().set_keep_alive_max_count(1);
    server.server().set_keep_alive_timeout(2);
    server.server().set_read_timeout(2, 0);
    server.start();

    auto view = WebView::create();
    Recorder rec;
    rec.refuseContaining = "blocked";
    view->setDelegate(&rec);
    view->loadUrl(server.url("/allowed"));
    // A second ask means the script's navigation reached the delegate.
    ASSERT_TRUE(MainLoop::runUntil([&] { return rec.asked.size() >= 2; }, kWait));
    MainLoop::runUntil([&] { return !view->isLoading(); }, kWait);
    // An idle 0.3 s gives a navigation that was wrongly let through time to replace the page
    // before the title is read.
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(rec.asked[0], server.url("/allowed"));
    EXPECT_EQ(rec.asked[1], server.url("/blocked-page"));
    EXPECT_EQ(evaluate(*view, "document.title"), "allowed");

    // A refused first load leaves the view empty.
    auto other = WebView::create();
    Recorder refuseAll;
    // Every http address contains "//", so this refuses all of them.
    refuseAll.refuseContaining = "/";
    other->setDelegate(&refuseAll);
    other->loadUrl(server.url("/allowed"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !refuseAll.asked.empty(); }, kWait));
    MainLoop::runUntil([] { return false; }, 0.3);
    // An empty title shows that nothing was loaded after the refusal.
    EXPECT_EQ(evaluate(*other, "document.title"), "");
}

TEST(WebView, PageUserAgentComesFromTheViewThenTheUserDefault) {
    std::mutex m;
    std::vector<std::string> agents;
    support::LocalServer server;
    // The handler runs on the server's thread, so agents is guarded by m, here and in count below.
    server.server().Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        agents.push_back(req.get_header_value("User-Agent"));
        res.set_content("<html><body>ok</body></html>", "text/html");
    });
    // The web process keeps idle connections open; let the server drop them soon on stop. Its wait
    // for a connection's first request must still allow for a busy machine.
    server.server().set_keep_alive_max_count(1);
    server.server().set_keep_alive_timeout(2);
    server.server().set_read_timeout(2, 0);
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
    // The wait needs both the request and the finish, so the script runs on the loaded page.
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 1 && rec.finished >= 1; }, kWait));
    EXPECT_EQ(evaluate(*view, "navigator.userAgent"), "SiteAgent/1.0 (test)");

    // Without its own agent the view takes the "UserAgent" user default, read at each load.
    view->setCustomUserAgent(std::nullopt);
    // Set after the view's own agent is cleared; the next load picks it up.
    platform::UserDefaults::standard().setObject("UserAgent", "DefaultsAgent/2");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 2 && rec.finished >= 2; }, kWait));

    // With neither agent set, the engine's own default goes out. The checks below only require it
    // to be nonempty and different from both.
    platform::UserDefaults::standard().removeObject("UserAgent");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 3 && rec.finished >= 3; }, kWait));
    // The server thread is still running, so the log is read under the lock.
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(agents[0], "SiteAgent/1.0 (test)");
    EXPECT_EQ(agents[1], "DefaultsAgent/2");
    EXPECT_NE(agents[2], "DefaultsAgent/2");
    EXPECT_NE(agents[2], "SiteAgent/1.0 (test)");
    EXPECT_FALSE(agents[2].empty());
}

// Per the table, the engine takes product tokens with an optional version after "/" and
// parenthesized comments, which may nest and escape with a backslash. It rejects empty input,
// spaces at either end, a bare "/", an unclosed comment, non-ASCII text, CR LF, and the form
// starting with "True;".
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
    // isHeaderValue is looser: it takes the "True;" form the engine check rejects, but still
    // rejects CR LF.
    EXPECT_TRUE(WebView::isHeaderValue("True; Mozilla/5.0 (iPhone; U) Site/1.0"));
    EXPECT_FALSE(WebView::isHeaderValue("a\r\nX-Injected: 1"));
}

// Counts the engine's complaints about a user agent it refuses.
struct RefusalCounter {
    static inline int count = 0;
    // Counts GLib messages mentioning "UserAgent", then forwards each one to GLib's default
    // handler so it still prints.
    static void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (message && std::strstr(message, "UserAgent")) ++count;
        g_log_default_handler(domain, level, message, nullptr);
    }
};

TEST(WebView, AnAgentTheEngineRefusesStillReachesThePageAndItsRedirects) {
    // Begins with "True;", like the case the table above marks as not taken.
    const std::string agent = "True; Mozilla/5.0 (iPhone; CPU iPhone OS 7_0 like Mac OS X) Site/1.0";
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> seen; // path, agent
    support::LocalServer server;
    // Both routes log path and header under m, because they run on the server's thread.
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
    server.server().set_keep_alive_timeout(2);
    server.server().set_read_timeout(2, 0);
    server.start();
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return seen.size();
    };

    RefusalCounter::count = 0;
    // Installs the counting handler and keeps the old one, which is put back after the last load.
    GLogFunc previous = g_log_set_default_handler(RefusalCounter::handler, nullptr);
    {
        // A page its delegate refuses is not even fetched.
        auto refusing = WebView::create();
        Recorder refuseAll;
        refuseAll.refuseContaining = "/";
        refusing->setDelegate(&refuseAll);
        refusing->setCustomUserAgent(agent);
        refusing->loadUrl(server.url("/page"));
        // No wait condition can show that nothing happened, so the loop just idles 0.3 s. Then
        // exactly one ask and no request at the server are expected.
        MainLoop::runUntil([] { return false; }, 0.3);
        EXPECT_EQ(refuseAll.asked.size(), 1u);
        EXPECT_EQ(count(), 0u);
    }
    auto view = WebView::create();
    Recorder rec;
    view->setDelegate(&rec);
    view->setCustomUserAgent(agent);
    view->loadUrl(server.url("/moved"));
    // Two requests, /moved and /page, plus one finish.
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 2 && rec.finished >= 1; }, kWait));
    // The page stands under its final address, asked about before it was fetched and after the
    // redirect, and its scripts run.
    EXPECT_EQ(evaluate(*view, "location.href"), server.url("/page"));
    EXPECT_EQ(evaluate(*view, "document.body.textContent"), "ok");
    EXPECT_EQ(evaluate(*view, "navigator.userAgent"), agent);
    // The delegate was asked about the first address and again about the redirect target.
    EXPECT_EQ(rec.asked, (std::vector<std::string>{server.url("/moved"), server.url("/page")}));

    // The same agent from the user default, as the finder sets it.
    view->setCustomUserAgent(std::nullopt);
    platform::UserDefaults::standard().setObject("UserAgent", agent);
    view->loadUrl(server.url("/page"));
    // A third request shows the load went out with the agent taken from the user default.
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 3 && rec.finished >= 2; }, kWait));
    platform::UserDefaults::standard().removeObject("UserAgent");

    // Back to an agent the engine takes: no header of the refused one lingers.
    view->setCustomUserAgent("SiteAgent/2.0");
    view->loadUrl(server.url("/page"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return count() >= 4 && rec.finished >= 3; }, kWait));
    EXPECT_EQ(evaluate(*view, "navigator.userAgent"), "SiteAgent/2.0");
    g_log_set_default_handler(previous, nullptr);

    std::lock_guard<std::mutex> lock(m);
    using Seen = std::vector<std::pair<std::string, std::string>>;
    // Each request carried the agent in force for its load, the refused one included.
    EXPECT_EQ(seen,
              (Seen{{"/moved", agent}, {"/page", agent}, {"/page", agent}, {"/page", "SiteAgent/2.0"}}));
    // No load produced a GLib message about UserAgent.
    EXPECT_EQ(RefusalCounter::count, 0);
}

// A server that logs the path of every request it gets.
struct LoggingServer {
    support::LocalServer server;
    std::mutex m;
    std::vector<std::string> paths;
    LoggingServer() {
        // Runs before routing for every request, logs its path and returns Unhandled, so the
        // registered route still answers; a path with no route is logged too.
        server.server().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard<std::mutex> lock(m);
            paths.push_back(req.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.server().set_keep_alive_max_count(1);
        server.server().set_keep_alive_timeout(2);
        server.server().set_read_timeout(2, 0);
    }
    std::vector<std::string> takePaths() {
        std::lock_guard<std::mutex> lock(m);
        // Returns the paths logged so far and empties the list, both under the lock, so each check
        // sees only its own load's requests.
        return std::exchange(paths, {});
    }
};

// Loads `url` and waits until the view reports its end: a failure or a finished page.
void loadAndWait(WebView& view, Recorder& rec, const std::string& url) {
    // Failures and finishes are counted together, so either kind of end satisfies the wait.
    const size_t before = rec.failed.size() + static_cast<size_t>(rec.finished);
    view.loadUrl(url);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return rec.failed.size() + static_cast<size_t>(rec.finished) > before; }, kWait))
        << url;
    MainLoop::runUntil([] { return false; }, 0.3); // a late second report would show here
}

// The same "True;" agent as in the test above, set on the views of the fetch tests below.
const std::string kRefusedAgent = "True; Mozilla/5.0 (iPhone; CPU iPhone OS 7_0 like Mac OS X) Site/1.0";

TEST(WebView, AFetchedPageAsksBeforeEveryRedirectAndGoesOnlyWhereItMay) {
    LoggingServer log;
    auto& s = log.server.server();
    // Filled in after start, once the port is known; the /b handler reads it by reference. It ends
    // in a slash, as here + "a" naming /a shows.
    std::string here; // the server's address, once it listens
    s.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/b"); });
    s.Get("/b", [&](const httplib::Request&, httplib::Response& res) {
        // An absolute redirect to an address the delegate refuses; /blocked-c would itself
        // redirect on to /page.
        res.set_redirect(here + "blocked-c", 301);
    });
    s.Get("/blocked-c", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    // From /dir/rel, "../page" resolves to /page.
    s.Get("/dir/rel",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("../page", 307); });
    // Each /loop/n redirects to /loop/n+1, with no end.
    s.Get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
    s.Get("/to-file",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>page</title></head></html>", "text/html");
    });
    log.server.start();
    here = log.server.url("");

    auto view = WebView::create();
    Recorder rec;
    rec.refuseContaining = "blocked";
    view->setDelegate(&rec);
    view->setCustomUserAgent(kRefusedAgent);
    auto paths = [](std::initializer_list<const char*> l) {
        return std::vector<std::string>(l.begin(), l.end());
    };

    // A redirect the delegate refuses is never requested, nor anything after it: the load fails.
    loadAndWait(*view, rec, log.server.url("/a"));
    // /blocked-c was asked about but never requested.
    EXPECT_EQ(log.takePaths(), paths({"/a", "/b"}));
    EXPECT_EQ(rec.asked, (std::vector<std::string>{here + "a", here + "b", here + "blocked-c"}));
    EXPECT_EQ(rec.failed.size(), 1u);
    EXPECT_EQ(rec.finished, 0);

    // Ten redirects are followed, the eleventh is not.
    loadAndWait(*view, rec, log.server.url("/loop/0"));
    // /loop/0 through /loop/10 make 11 requests, and the load fails at the redirect to /loop/11
    // without asking about it.
    EXPECT_EQ(log.takePaths().size(), 11u);
    EXPECT_EQ(rec.asked.back(), here + "loop/10");
    EXPECT_EQ(rec.failed.size(), 2u);

    // Only web addresses are redirected to; the delegate is not even asked about others.
    rec.asked.clear();
    loadAndWait(*view, rec, log.server.url("/to-file"));
    // Only the first request: the file address is neither asked about nor opened.
    EXPECT_EQ(log.takePaths(), paths({"/to-file"}));
    EXPECT_EQ(rec.asked, std::vector<std::string>{here + "to-file"});
    EXPECT_EQ(rec.failed.size(), 3u);
    EXPECT_EQ(rec.finished, 0);

    // A relative redirect the delegate allows reaches the page, shown under its own address.
    rec.asked.clear();
    loadAndWait(*view, rec, log.server.url("/dir/rel"));
    EXPECT_EQ(log.takePaths(), paths({"/dir/rel", "/page"}));
    EXPECT_EQ(rec.asked, (std::vector<std::string>{here + "dir/rel", here + "page"}));
    EXPECT_EQ(rec.finished, 1);
    // Title and address both show /page, not /dir/rel.
    EXPECT_EQ(evaluate(*view, "document.title"), "page");
    EXPECT_EQ(evaluate(*view, "location.href"), here + "page");
    EXPECT_EQ(rec.failed.size(), 3u);
}

// Answers each path with bytes fixed in advance, head included, and hangs up: for answers that a
// full server would tidy up (no Content-Type at all, a body shorter than its length).
class CannedServer {
  public:
    // Listens on the loopback address with the port left at 0, so the system picks a free one,
    // which getsockname reads back. Serving starts on its own thread at once.
    explicit CannedServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listener down makes accept4 fail, which makes serve return; only then is the
    // thread joined and the socket closed.
    ~CannedServer() {
        ::shutdown(listener_, SHUT_RDWR); // wakes the accept
        thread_.join();
        ::close(listener_);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Content-Length comes from length, not from body.size(), so a caller can promise more than it
    // sends. An empty type leaves the Content-Type line out.
    static std::string answer(const std::string& type, const std::string& body, size_t length) {
        return "HTTP/1.1 200 OK\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
               "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n" + body;
    }

  private:
    // Handles one connection at a time until accept4 fails with anything other than EINTR.
    void serve() {
        for (;;) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0 && errno == EINTR) continue;
            if (c < 0) return;
            std::string head;
            char buffer[4096];
            // Reads until the blank line that ends the head, until the peer stops, or up to 64
            // KiB; any request body is ignored.
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<size_t>(n));
            }
            // The path is the text between the first two spaces of the request line. For example,
            // "GET /plain HTTP/1.1" gives from 4, to 10 and "/plain". With no second space, the
            // key is empty.
            const size_t from = head.find(' ') + 1, to = head.find(' ', from);
            auto it = answers_.find(to == std::string::npos ? "" : head.substr(from, to - from));
            // Unknown paths get an empty 404.
            const std::string out =
                it != answers_.end() ? it->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            // Sends until everything is written or send fails; MSG_NOSIGNAL stops a peer that hung
            // up from raising SIGPIPE.
            for (size_t sent = 0; sent < out.size();) {
                const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(c);
        }
    }

    std::map<std::string, std::string> answers_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Each case loads a page, then checks whether it finished or failed, and that the title is either
// the new page's or still the last one shown.
TEST(WebView, AFetchedPageIsShownOnlyWhenItIsAWholeHtmlPageOfAFewMegabytes) {
    auto whole = [](const std::string& type, const std::string& body) {
        return CannedServer::answer(type, body, body.size());
    };
    CannedServer canned({
        {"/untyped-page",
         whole("", "\xEF\xBB\xBF\n <!DOCTYPE html><html><head><title>untyped</title></head></html>")},
        {"/video", whole("video/mp4", std::string(64 * 1024, '\x42'))},
        {"/plain", whole("text/plain", "<html><head><title>plain</title></head></html>")},
        {"/untyped-binary", whole("", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))},
        {"/untyped-nul", whole("", std::string("<html>\0\0\0</html>", 16))},
        {"/empty", whole("text/html", "")},
        // Says 1000 bytes, sends 100 and hangs up.
        {"/cut", CannedServer::answer("text/html", "<html>" + std::string(94, ' '), 1000)},
        {"/xhtml", whole("application/xhtml+xml; charset=utf-8",
                         "<html xmlns='http://www.w3.org/1999/xhtml'><head><title>x</title></head></html>")},
        // "中文" in GBK, named by a quoted, upper-case charset parameter after another one.
        {"/gbk", whole("Text/HTML; q=1; Charset=\"GBK\"",
                       "<html><head><title>\xD6\xD0\xCE\xC4</title></head></html>")},
    });
    // A page that sends 5 MiB and then holds its answer open without end: only a limit kept while
    // the body arrives can end its load.
    support::LocalServer endless;
    // Keeps the endless answer open after 5 MiB until it is set.
    std::atomic<bool> release{false};
    endless.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "text/html", [&, sent = std::int64_t(0)](size_t, httplib::DataSink& sink) mutable {
                // Letters at random, so that the server's compression cannot hold them back.
                static const std::string piece = [] {
                    std::string text = "<html>";
                    std::uint32_t state = 1;
                    while (text.size() < 64 * 1024) {
                        state = state * 1664525u + 1013904223u;
                        text += static_cast<char>('a' + (state >> 24) % 26);
                    }
                    return text;
                }();
                // 5 << 20 is 5 MiB, reached after 80 pieces of 64 KiB. Past that, the provider
                // waits for release and then ends the answer.
                if (sent >= (std::int64_t(5) << 20)) {
                    while (!release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return false;
                }
                sent += static_cast<std::int64_t>(piece.size());
                return sink.write(piece.data(), piece.size());
            });
    });
    // Declared after endless, so it is destroyed first: release is set, and a waiting provider can
    // return before the server shuts down.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseOnExit{release}; // before the server stops, however the test ends
    endless.server().set_keep_alive_max_count(1);
    endless.start();

    auto view = WebView::create();
    Recorder rec;
    view->setDelegate(&rec);
    view->setCustomUserAgent(kRefusedAgent);
    struct Case {
        std::string url;
        const char* title; // nullptr: the load fails and the page shown stays what it was
    } cases[] = {
        {canned.url("/untyped-page"), "untyped"},
        {canned.url("/video"), nullptr},
        {canned.url("/plain"), nullptr},
        {canned.url("/untyped-binary"), nullptr},
        {canned.url("/untyped-nul"), nullptr},
        {canned.url("/empty"), nullptr},
        {canned.url("/cut"), nullptr},
        {canned.url("/xhtml"), "x"},
        {canned.url("/gbk"), "中文"},
        {endless.url("/endless"), nullptr},
    };
    // Title of the page last shown, which a failed load must leave in place.
    std::string shown = "<none>";
    for (const auto& c : cases) {
        const size_t failedBefore = rec.failed.size();
        const int finishedBefore = rec.finished;
        loadAndWait(*view, rec, c.url);
        if (c.title) {
            EXPECT_EQ(rec.finished, finishedBefore + 1) << c.url;
            // Printing rec.failed.back() explains an unexpected failure.
            EXPECT_EQ(rec.failed.size(), failedBefore) << c.url << ": " << rec.failed.back();
            shown = c.title;
        } else {
            EXPECT_EQ(rec.finished, finishedBefore) << c.url;
            EXPECT_EQ(rec.failed.size(), failedBefore + 1) << c.url;
        }
        EXPECT_EQ(evaluate(*view, "document.title"), shown) << c.url;
    }
    // The endless page ended at the limit, while its body still came, not by its silence.
    ASSERT_FALSE(rec.failed.empty());
    // The failure must name 4194304 (4 << 20), a point the server passes before it pauses at 5
    // MiB. So the load was ended while bytes still arrived, not by a stall.
    EXPECT_NE(rec.failed.back().find(std::to_string(4 << 20)), std::string::npos) << rec.failed.back();
}

// The view goes out of scope with a script result still pending; after 0.5 s of running the loop,
// the callback must not have run.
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
