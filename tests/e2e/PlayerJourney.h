// What the player journeys share: a demo operator, the program started against it, the player
// presented with the inputs the detail screen would give it, and ways to look at the player while
// it plays (playback never lets the program go idle, so these poll the screen on real time).
#pragma once
#include "demo-operator/DemoOperator.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player_journey {

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

// Seconds shown by a time text "mm:ss" or "h:mm:ss"; -1 for "--:--:--" or anything else.
inline int secondsOf(const std::string& text) {
    int h = 0, m = 0, s = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &rest) == 3) return h * 3600 + m * 60 + s;
    if (std::sscanf(text.c_str(), "%d:%d%c", &m, &s, &rest) == 2) return m * 60 + s;
    return -1;
}

class PlayerJourney : public ::testing::Test {
  protected:
    // The landscape screen of the player on a phone.
    static constexpr double kWidth = 568, kHeight = 320;
    // Journeys on a tablet say so.
    virtual bool tablet() const { return false; }

    void SetUp() override {
        auto options = DemoOperator::Options::withSharedMedia(opDir.path());
        op = std::make_unique<DemoOperator>(options);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
        // No ads: an interstitial on the player takes the touches meant for the picture, and the
        // ad placements have journeys of their own.
        ASSERT_TRUE(op->setScenario("no-ads"));
        AppDriver::Options o;
        o.tablet = tablet();
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.extraArgs = {"--resolver-host", op->backendBase()};
        app = std::make_unique<AppDriver>(o);
        ASSERT_TRUE(app->start()) << app->lastError();
        ASSERT_TRUE(app->waitFor([](const ViewNode& t) {
            return t.withClass("VideoCellSubItem") != nullptr;
        })) << app->lastError();
    }

    // The "toPlay" inputs the detail screen gives for episode `number` of title `id` on `site`:
    // the site's opening to skip, page script and agent as the detail reply names them. Only the
    // first `listed` episodes of the first page are handed over, to keep the request short.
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
        json siteInfo{{"site", site}, {"siteSubMovies", pages}};
        if (auto skip = detail["siteskip"].find(site); skip != detail["siteskip"].end())
            siteInfo["skip"] = skip->is_string() ? std::stof(skip->get<std::string>()) : skip->get<float>();
        if (auto js = detail["sitejs"].find(site); js != detail["sitejs"].end()) siteInfo["excute_js"] = *js;
        if (auto ua = detail["siteua"].find(site); ua != detail["siteua"].end()) {
            siteInfo["excute_ua"] = *ua;
            // An agent that begins with "T" or "Y" reads as the site's resolver flag.
            const std::string agent = *ua;
            siteInfo["redirect"] = !agent.empty() && std::string("TtYy").find(agent[0]) != std::string::npos;
        }
        detail["submovies"][site] = pages;
        for (const char* big : {"intro", "sitetotitle", "siteskip", "sitejs", "siteua"})
            detail.erase(big);
        json episode;
        for (const auto& page : pages)
            for (const auto& e : page["submovies"])
                if (e["number"] == number) episode = e;
        return {{"cmd", "play"}, {"videoInfo", detail}, {"siteInfo", siteInfo}, {"videoPlay", episode}};
    }

    // "<id> <action>" of every report the player sent.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& r : op->requestsTo("movieview.php"))
            out.push_back(r.param("id") + " " + r.param("action"));
        return out;
    }
    // Waits until the operator has had at least `n` reports: each is sent as its moment comes and
    // reaches the operator in its own time.
    bool reportsReach(size_t n, double seconds = 30) {
        return poll([&](const ViewNode&) { return reports().size() >= n; }, seconds);
    }
    // How many requests the operator had whose path holds `part`.
    size_t requestsWith(const std::string& part) {
        size_t n = 0;
        for (const auto& r : op->requests())
            if (r.path.find(part) != std::string::npos) ++n;
        return n;
    }

    // Looks at the screen (every view, hidden ones too) every tenth of a second until `pred` holds.
    bool poll(const std::function<bool(const ViewNode&)>& pred, double seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred(app->dump(true))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits until the operator has seen a request holding `part`.
    bool requested(const std::string& part, double seconds = 20) {
        return poll([&](const ViewNode&) { return requestsWith(part) > 0; }, seconds);
    }

    static const ViewNode* node(const ViewNode& tree, const std::string& identifier) {
        return tree.withIdentifier(identifier);
    }
    // The elapsed time the player shows, in seconds; -1 while it shows none.
    static int shownSeconds(const ViewNode& tree) {
        auto label = node(tree, "lb_current");
        return label && label->text ? secondsOf(*label->text) : -1;
    }
    // Waits until the player shows at least `second` seconds elapsed.
    bool playingPast(int second, double seconds = 20) {
        return poll([&](const ViewNode& t) { return shownSeconds(t) >= second; }, seconds);
    }
    bool closed(double seconds = 20) {
        return poll([](const ViewNode& t) { return t.withIdentifier("btn_close") == nullptr; }, seconds);
    }
    // The bars stand in place (shown) or have slid off the screen (hidden).
    static bool barsShown(const ViewNode& t) {
        auto top = node(t, "view_nav"), bottom = node(t, "view_bottom");
        return top && bottom && !bottom->hidden && top->y == 0 && bottom->y + bottom->height == kHeight;
    }
    static bool barsHidden(const ViewNode& t) {
        auto top = node(t, "view_nav"), bottom = node(t, "view_bottom");
        return top && bottom && top->y + top->height <= 0 && bottom->y >= kHeight;
    }
    // Waits until no loading overlay covers the picture (the one of a seek takes every touch).
    bool settled(double seconds = 10) {
        return poll([](const ViewNode& n) { return !n.withIdentifier("loadingView"); }, seconds);
    }
    // Where the bars are, for failure messages.
    std::string bars() {
        auto t = app->dump(true);
        std::string out;
        for (const char* id : {"view_nav", "view_bottom"})
            if (auto n = node(t, id))
                out += std::string(id) + " (" + std::to_string(n->x) + ", " + std::to_string(n->y) + ", " +
                       std::to_string(n->width) + ", " + std::to_string(n->height) + ")" +
                       (n->hidden ? " hidden " : " ");
        return out;
    }
    // A tap on the picture, away from the bars, the tip line and the large lock button.
    bool tapPicture() { return app->tapAt(kWidth / 2, 110); }
    // Shows the bars with a tap on the picture when they have hidden themselves.
    bool showBars() {
        if (barsShown(app->dump(true))) return true;
        return tapPicture() && poll(barsShown, 10);
    }
    // Taps a control on the bars as a person does: once the player has come up, after the loading
    // overlay of a seek has gone, and, when the bars have hidden themselves (they do five seconds
    // after each showing), after a tap on the picture has brought them back.
    bool tapOnBars(const std::string& identifier) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (app->tapIdentifier(identifier)) return true;
            auto t = app->dump(true);
            auto top = node(t, "view_nav");
            if (!top) return false;
            if (top->y > 0) {
                poll([](const ViewNode& n) { return node(n, "view_nav")->y <= 0; }, 10);
            } else if (app->lastError().find("covered by ProgressHud") != std::string::npos) {
                settled();
            } else if (top->y < 0) {
                tapPicture();
                poll([](const ViewNode& n) { return node(n, "view_nav")->y == 0; }, 10);
            }
        }
        std::fprintf(stderr, "tap on %s: %s; %s\n", identifier.c_str(), app->lastError().c_str(), bars().c_str());
        return false;
    }
    // Opens the definition menu and picks `code` in it.
    bool chooseDefinition(const std::string& code) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const ViewNode tree = app->dump(true);
            auto menu = node(tree, "view_definition");
            if ((menu && !menu->hidden) || tapOnBars("btn_definition")) {
                // The menu lies under the loading overlay of a seek: wait for the seek to end.
                settled();
                if (app->tapIdentifier("definition_" + code)) return true;
            }
            std::fprintf(stderr, "choosing %s: %s\n", code.c_str(), app->lastError().c_str());
        }
        return false;
    }
    bool closePlayer() {
        if (!tapOnBars("btn_close")) return false;
        if (closed()) return true;
        std::fprintf(stderr, "the player did not close: %s\n", bars().c_str());
        return false;
    }
    // Puts the progress slider's thumb in the middle of its track with a tap, as a person does.
    bool tapProgressMiddle() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The tap reaches the slider once the loading overlay of an earlier seek has gone.
            if (!showBars() || !settled()) continue;
            auto tree = app->dump(true);
            auto slider = node(tree, "sl_progress");
            if (slider && app->tapAt(slider->midX(), slider->midY())) return true;
        }
        return false;
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
    std::unique_ptr<AppDriver> app;
};

} // namespace player_journey
