/*
 * Tests the automation server, which listens on a Unix socket and answers newline-terminated JSON
 * requests against a window's view tree. The server runs on the test's own main loop, so the
 * Client turns that loop while it waits for a reply line. The fixture builds one window holding a
 * tappable button, a covered button, a hidden label, a clipping scroll view and a text field, then
 * starts listening in a temporary directory. The tests cover request-line limits, taps and
 * refusals, the active state, dumps, typing, idle and advance on a manual clock, abusive
 * connections, and the handling of socket files.
 */
#include "platform/automation/Automation.h"
#include "platform/automation/ViewTree.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/shell/AppWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/widgets/SegmentedControl.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
using namespace platform::ui;
using namespace platform::automation;
using json = platform::Json;

namespace {

// Returns -1 after closing the socket if connect fails. Otherwise the socket is made non-blocking
// only after connect, so that recv in pump reports "would block" instead of waiting. The path is
// cut to fit sun_path; the last byte stays zero from the value-initialised address.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// A client on the test's own main loop: sends lines and turns the loop until answers come.
struct Client {
    int fd = -1;
    // The buffer may hold a partial line or several lines; next consumes it one line at a time.
    std::string received;
    bool closed = false;
    explicit Client(const std::string& path) : fd(connectTo(path)) {}
    ~Client() {
        if (fd >= 0) close(fd);
    }
    bool send(const std::string& text) {
        // Succeeds only if the whole text goes out in one call. MSG_NOSIGNAL turns a send to a
        // closed peer into an error return instead of SIGPIPE.
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    // Drains the socket until recv returns -1 (nothing more for now) or 0 (the peer closed). Only
    // the 0 case sets closed.
    void pump() {
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
            received.append(buf, size_t(n));
        if (n == 0) closed = true;
    }
    // Stops turning the loop at the first full line, a close, or the timeout. Only the first line
    // is parsed and removed; later lines stay buffered for the next calls, as in the three answers
    // read after one send.
    std::optional<json> next(double timeout = 5) {
        MainLoop::runUntil(
            [this] {
                pump();
                return received.find('\n') != std::string::npos || closed;
            },
            timeout);
        const size_t nl = received.find('\n');
        if (nl == std::string::npos) return std::nullopt;
        json answer = json::parse(received.substr(0, nl));
        received.erase(0, nl + 1);
        return answer;
    }
    json ask(const json& request, double timeout = 5) {
        // A failed send or a missing reply becomes an ok:false answer, so callers can index ["ok"]
        // the same way in every case.
        if (!send(request.dump() + "\n")) return json{{"ok", false}, {"error", "cannot send"}};
        return next(timeout).value_or(json{{"ok", false}, {"error", "no answer"}});
    }
    // Waits up to timeout seconds for the server to close this connection; true means it did.
    bool closedByPeer(double timeout = 5) {
        MainLoop::runUntil(
            [this] {
                pump();
                return closed;
            },
            timeout);
        return closed;
    }
};

TEST(RequestLineTest, ObjectsWithinBoundsOnly) {
    // deep17 inside an object nests 18 levels and is refused. deep16 is an object around 15
    // arrays, 16 levels, and is taken. The second case shows that brackets inside a string do not
    // count toward nesting.
    const std::string deep17 = std::string(17, '[') + std::string(17, ']');
    const std::string deep16 = "{\"a\":" + std::string(15, '[') + std::string(15, ']') + "}";
    struct Case {
        std::string line;
        const char* error; // nullptr: taken
    } cases[] = {
        {R"({"cmd":"dump"})", nullptr},
        {R"({"cmd":"tap","text":"[[[[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{{{"})", nullptr},
        {deep16, nullptr},
        {"{\"a\":" + deep17 + "}", "nested"},
        {"[1,2]", "not a JSON object"},
        {"{\"cmd\":", "not JSON"},
        {"{\"cmd\":\"" + std::string(kMaxRequestLine, 'x') + "\"}", "too long"},
    };
    for (const auto& c : cases) {
        std::string error;
        // error is filled only on refusal, and each case's expected text must appear somewhere in
        // it.
        auto request = parseRequestLine(c.line, &error);
        if (!c.error) {
            EXPECT_TRUE(request.has_value()) << c.line.substr(0, 80) << ": " << error;
        } else {
            EXPECT_FALSE(request.has_value()) << c.line.substr(0, 80);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

class AutomationTest : public ::testing::Test {
  protected:
    // Geometry the tests rely on: go spans y 40–80 and nothing covers it. The cover spans y 90–150
    // and hides under (y 100–140). The scroll view shows 100 points from y 200, so Near (content y
    // 30) is inside the clip and Far (content y 600) is outside it.
    void SetUp() override {
        Device::current().setIdiom(Idiom::Phone);
        window = View::make<Window>(Rect(0, 0, 320, 568));
        go = Button::buttonWithType(ButtonType::Custom);
        go->setFrame(Rect(10, 40, 100, 40));
        go->setTitle("Go");
        go->setIdentifier("go");
        go->addTarget(
            this, [this](Control&) { ++taps; }, ControlEvent::TouchUpInside);
        window->addSubview(go);

        under = Button::buttonWithType(ButtonType::Custom);
        under->setFrame(Rect(10, 100, 100, 40));
        under->setTitle("Under");
        window->addSubview(under);
        auto cover = View::make<View>(Rect(0, 90, 200, 60));
        cover->setBackgroundColor(Color::black());
        window->addSubview(cover);

        hiddenLabel = View::make<Label>(Rect(10, 160, 100, 20));
        hiddenLabel->setText("Hidden");
        hiddenLabel->setHidden(true);
        window->addSubview(hiddenLabel);

        scroll = View::make<ScrollView>(Rect(0, 200, 320, 100));
        scroll->setContentSize({320, 1000});
        scroll->setClipsToBounds(true);
        auto near = View::make<Label>(Rect(10, 30, 100, 20));
        near->setText("Near");
        auto far = View::make<Label>(Rect(10, 600, 100, 20));
        far->setText("Far");
        scroll->addSubview(near);
        scroll->addSubview(far);
        window->addSubview(scroll);

        field = View::make<TextField>(Rect(10, 320, 200, 30));
        window->addSubview(field);

        shell = std::make_unique<shell::AppWindow>(window);
        // listen must succeed before any Client connects; the ASSERT ends SetUp here otherwise.
        automation = Automation::create(window, *shell);
        std::string error;
        ASSERT_TRUE(automation->listen(socketPath(), &error)) << error;
    }
    std::string socketPath() const { return dir.file("a.sock"); }

    support::TempDir dir{"tavex-automation"};
    std::shared_ptr<Window> window;
    std::shared_ptr<Button> go, under;
    std::shared_ptr<Label> hiddenLabel;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<TextField> field;
    std::unique_ptr<shell::AppWindow> shell;
    std::shared_ptr<Automation> automation;
    int taps = 0;
};

TEST_F(AutomationTest, TapsReachWhatAPersonCouldTouch) {
    Client c(socketPath());
    EXPECT_TRUE(c.ask({{"cmd", "tap"}, {"text", "Go"}})["ok"]);
    EXPECT_TRUE(c.ask({{"cmd", "tap"}, {"identifier", "go"}})["ok"]);
    // The point (60,60) lies inside go's frame (10–110 by 40–80), giving the third tap.
    EXPECT_TRUE(c.ask({{"cmd", "tap"}, {"at", {60, 60}}})["ok"]);
    EXPECT_EQ(taps, 3);

    // None of these requests may reach a button, which the unchanged tap count checks afterwards.
    // "1 found" comes from asking for index 1 when only one view reads "Go".
    struct Refused {
        json request;
        const char* error;
    } refused[] = {
        {{{"cmd", "tap"}, {"text", "Under"}}, "covered by View"},
        {{{"cmd", "tap"}, {"text", "Hidden"}}, "no view on screen"},
        {{{"cmd", "tap"}, {"text", "Far"}}, "no view on screen"}, // scrolled out of its clip
        {{{"cmd", "tap"}, {"text", "Go"}, {"index", 1}}, "1 found"},
        {{{"cmd", "tap"}}, "name a view"},
        {{{"cmd", "tap"}, {"text", 5}}, "must be a text"},
        {{{"cmd", "drag"}, {"from", {1, 1}}, {"to", {1, 1e9}}}, "off the screen"},
        {{{"cmd", "drag"}, {"from", {1, 1}}, {"to", {2, 2}}, {"duration", -1}}, "duration"},
    };
    for (const auto& r : refused) {
        json answer = c.ask(r.request);
        // Defaulting a missing "ok" to true makes an answer without it count as a failure.
        EXPECT_FALSE(answer.value("ok", true)) << r.request;
        EXPECT_NE(answer.value("error", "").find(r.error), std::string::npos) << answer;
    }
    EXPECT_EQ(taps, 3);

    // An offset of 560 puts Far at content y 600 − 560 = 40, inside the 100-point viewport, so it
    // becomes tappable.
    scroll->setContentOffset({0, 560});
    EXPECT_TRUE(c.ask({{"cmd", "tap"}, {"text", "Far"}})["ok"]);
}

// Under a display without a window manager nothing ever hands the window the focus: the request
// still resigns the application at once, and gives its activity back.
TEST_F(AutomationTest, ActiveRequestsResignAndReturnWithoutAWindowManager) {
    auto& app = Application::sharedApplication();
    // The app starts active, so the first request is a real change. The expected lists show
    // exactly one notification and one shell callback for each change; the repeated request adds
    // none.
    app.setActive(true);
    std::vector<std::string> posted;
    auto note = [&posted](const char* name) {
        return NotificationCenter::defaultCenter().observe(
            name, nullptr, [&posted, name](const auto&) { posted.push_back(name); });
    };
    auto resign = note(kApplicationWillResignActiveNotification);
    auto become = note(kApplicationDidBecomeActiveNotification);
    std::vector<bool> changes;
    shell->onActiveChange = [&changes](bool active) { changes.push_back(active); };

    Client c(socketPath());
    ASSERT_TRUE(c.ask({{"cmd", "active"}, {"active", false}})["ok"]);
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    ASSERT_TRUE(c.ask({{"cmd", "active"}, {"active", false}})["ok"]); // already so: nothing more
    ASSERT_TRUE(c.ask({{"cmd", "active"}, {"active", true}})["ok"]);
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_EQ(posted, (std::vector<std::string>{kApplicationWillResignActiveNotification,
                                                kApplicationDidBecomeActiveNotification}));
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(AutomationTest, DumpGivesWindowFramesAndWhatViewsShow) {
    // Two different control classes are added, and both appear in the dump under the class name
    // "SegmentedControl", in the order they were added.
    auto definitions = View::make<SegmentedControl>(std::vector<std::string>{"流畅", "高清"});
    definitions->setFrame(Rect(10, 380, 200, 30));
    definitions->setSelectedSegmentIndex(1);
    window->addSubview(definitions);
    auto tabs = View::make<widgets::SegmentedControl>();
    tabs->setFrame(Rect(0, 420, 320, 40));
    tabs->setSectionTitles({"首页", "电影", "电视剧"});
    tabs->setSelectedSegmentIndex(2);
    window->addSubview(tabs);
    scroll->setContentOffset({0, 20});
    go->setEnabled(false);
    Client c(socketPath());
    json answer = c.ask({{"cmd", "dump"}});
    ASSERT_TRUE(answer["ok"]);
    const json tree = answer["tree"];
    EXPECT_EQ(tree["class"], "Window");
    auto find = [&](const std::string& text) {
        // Depth-first search that returns the first node whose text matches, or null when none
        // does.
        std::function<json(const json&)> walk = [&](const json& n) -> json {
            if (n.value("text", "") == text) return n;
            for (const auto& child : n.value("children", json::array()))
                if (auto hit = walk(child); !hit.is_null()) return hit;
            return nullptr;
        };
        return walk(tree);
    };
    EXPECT_EQ(find("Near")["frame"], json({10, 210, 100, 20})); // 200 + 30 - 20 scrolled
    EXPECT_EQ(find("Go")["enabled"], false);
    EXPECT_EQ(find("Go")["identifier"], "go");
    EXPECT_EQ(find("Hidden")["hidden"], true);
    // The full dump keeps hidden views and marks them, unlike the visible dump below.
    EXPECT_TRUE(find("Hidden").is_object());
    // Segmented controls draw their titles themselves; the dump names them and the chosen one.
    auto byClass = [&](const std::string& cls) {
        json found = json::array();
        std::function<void(const json&)> walk = [&](const json& n) {
            if (n.value("class", "") == cls) found.push_back(n);
            for (const auto& child : n.value("children", json::array()))
                walk(child);
        };
        walk(tree);
        return found;
    };
    const json segmented = byClass("SegmentedControl");
    ASSERT_EQ(segmented.size(), 2u) << segmented;
    EXPECT_EQ(segmented[0]["segments"], json({"流畅", "高清"}));
    EXPECT_EQ(segmented[0]["selectedSegment"], 1);
    EXPECT_EQ(segmented[1]["segments"], json({"首页", "电影", "电视剧"}));
    EXPECT_EQ(segmented[1]["selectedSegment"], 2);
    // The visible tree leaves hidden views out.
    const std::string visible = c.ask({{"cmd", "dump"}, {"visible", true}})["tree"].dump();
    EXPECT_EQ(visible.find("\"Hidden\""), std::string::npos);
}

TEST_F(AutomationTest, TypingGoesToTheFocusedField) {
    Client c(socketPath());
    // With no field focused, typing is refused.
    EXPECT_FALSE(c.ask({{"cmd", "type"}, {"text", "abc"}})["ok"]);
    // The point (50,335) lies inside the field's frame (10–210 by 320–350), and the tap makes the
    // field first responder.
    ASSERT_TRUE(c.ask({{"cmd", "tap"}, {"at", {50, 335}}})["ok"]);
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(c.ask({{"cmd", "type"}, {"text", "电影x"}})["ok"]);
    EXPECT_TRUE(c.ask({{"cmd", "key"}, {"key", "backspace"}})["ok"]);
    EXPECT_EQ(field->text(), "电影");
}

TEST_F(AutomationTest, OnAManualClockATapAnswersAndADragSaysWhy) {
    // While a manual clock is installed, a tap is still answered. A drag is refused with a message
    // naming the manual clock, and it leaves no touch down.
    support::ManualClock clock;
    Client c(socketPath());
    json tap = c.ask({{"cmd", "tap"}, {"text", "Go"}}, 2);
    EXPECT_TRUE(tap.value("ok", false)) << tap;
    EXPECT_EQ(taps, 1);
    json drag = c.ask({{"cmd", "drag"}, {"from", {60, 250}}, {"to", {60, 220}}}, 2);
    EXPECT_FALSE(drag.value("ok", true)) << drag;
    EXPECT_NE(drag.value("error", "").find("manual"), std::string::npos) << drag;
    // The finger is up: the next touch is taken.
    EXPECT_TRUE(c.ask({{"cmd", "tap"}, {"identifier", "go"}}, 2).value("ok", false));
    EXPECT_EQ(taps, 2);
}

TEST_F(AutomationTest, IdleWaitsForTimersDueSoonOnTheClock) {
    support::ManualClock clock;
    Client c(socketPath());
    bool fired = false;
    // The timer is due 0.2 seconds away. An idle wait of 0.3 reports it as busy, while a horizon
    // of 0.1 puts it out of view. After advancing 0.3 it has fired and idle succeeds.
    dispatch::after(0.2, [&fired] { fired = true; });
    json busy = c.ask({{"cmd", "idle"}, {"timeout", 0.3}});
    EXPECT_FALSE(busy["ok"]);
    EXPECT_NE(busy["busy"].dump().find("timer"), std::string::npos) << busy;
    // Farther than the horizon does not count.
    EXPECT_TRUE(c.ask({{"cmd", "idle"}, {"timeout", 2}, {"horizon", 0.1}})["ok"]);
    EXPECT_TRUE(c.ask({{"cmd", "advance"}, {"seconds", 0.3}})["ok"]);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(c.ask({{"cmd", "idle"}, {"timeout", 2}})["ok"]);
}

// An animation is work under way until it has ended, its delay included, whatever the horizon.
TEST_F(AutomationTest, IdleWaitsForRunningAnimations) {
    support::ManualClock clock;
    Client c(socketPath());
    // The two times total 1.5 seconds. After advancing 1.4 the animation is still running even
    // with a 0.05 horizon; after 0.2 more it has ended.
    View::animate(1.0, 0.5, [&] { go->setAlpha(0.5); });
    json busy = c.ask({{"cmd", "idle"}, {"timeout", 0.3}, {"horizon", 0.05}});
    EXPECT_FALSE(busy["ok"]) << busy;
    EXPECT_TRUE(c.ask({{"cmd", "advance"}, {"seconds", 1.4}})["ok"]);
    EXPECT_FALSE(c.ask({{"cmd", "idle"}, {"timeout", 0.3}, {"horizon", 0.05}})["ok"]);
    EXPECT_TRUE(c.ask({{"cmd", "advance"}, {"seconds", 0.2}})["ok"]);
    EXPECT_TRUE(c.ask({{"cmd", "idle"}, {"timeout", 2}, {"horizon", 0.05}})["ok"]);
}

TEST_F(AutomationTest, HostileConnectionsAreCutOffAndOthersGoOn) {
    Client flood(socketPath());
    // More than kMaxRequestLine bytes with no newline draw a "too long" answer, and then the
    // server closes the connection.
    ASSERT_TRUE(flood.send(std::string(kMaxRequestLine + 10, 'x')));
    auto answer = flood.next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->value("error", "").find("too long"), std::string::npos);
    EXPECT_TRUE(flood.closedByPeer());

    Client c(socketPath());
    // Four lines arrive in one write: bad JSON, info with id "a", an empty line, and an unknown
    // command with id 2. Only three answers come back, so the empty line draws none. Ids are
    // echoed as given, string or number.
    ASSERT_TRUE(c.send("not json\n{\"cmd\":\"info\",\"id\":\"a\"}\n\n{\"cmd\":\"nope\",\"id\":2}\n"));
    auto first = c.next(), second = c.next(), third = c.next();
    ASSERT_TRUE(first && second && third);
    EXPECT_FALSE((*first)["ok"]);
    EXPECT_TRUE((*second)["ok"]);
    EXPECT_EQ((*second)["id"], "a");
    EXPECT_EQ((*third)["id"], 2);
    EXPECT_NE((*third)["error"].get<std::string>().find("unknown command"), std::string::npos);

    std::vector<std::unique_ptr<Client>> many;
    // Three clients more than kMaxConnections connect. With a one-second wait each, at most
    // kMaxConnections get an answer, and at least one must.
    for (int i = 0; i < kMaxConnections + 3; ++i)
        many.push_back(std::make_unique<Client>(socketPath()));
    int served = 0;
    for (auto& m : many)
        if (m->ask({{"cmd", "info"}}, 1).value("ok", false)) ++served;
    EXPECT_LE(served, kMaxConnections);
    EXPECT_GT(served, 0);
}

TEST(AutomationSocketTest, StaleSocketsGoOtherFilesStay) {
    support::TempDir dir("tavex-automation");
    auto window = View::make<Window>(Rect(0, 0, 320, 568));
    shell::AppWindow shell(window);
    const std::string path = dir.file("a.sock");

    // A socket file left by a program that ended: nobody listens on it.
    {
        // bind creates the socket file, and closing without unlinking leaves it behind with nobody
        // listening.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    std::string error;
    auto first = Automation::create(window, shell);
    // listen takes over the stale file and leaves a socket only its owner may read or write.
    ASSERT_TRUE(first->listen(path, &error)) << error;
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A program that listens keeps its socket.
    auto second = Automation::create(window, shell);
    // A live listener is detected, so the second server fails and the first stays reachable.
    EXPECT_FALSE(second->listen(path, &error));
    EXPECT_NE(error.find("another program listens"), std::string::npos) << error;
    const int other = connectTo(path);
    EXPECT_GE(other, 0);
    close(other);

    first.reset();
    // Destroying the first server removes its socket file.
    EXPECT_NE(lstat(path.c_str(), &st), 0); // gone with its server

    const std::string file = dir.file("notes.txt");
    std::ofstream(file) << "mine";
    // A regular file at the path is refused and left with its content intact.
    EXPECT_FALSE(second->listen(file, &error));
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
    // This path is longer than sun_path can hold, so listen must fail.
    EXPECT_FALSE(second->listen(dir.path() + "/" + std::string(120, 'x'), &error));
}

} // namespace
