// A player presented over a plain screen in a landscape phone window, on the manual clock, with
// its database and defaults in a temporary folder.
#pragma once
#include "core/AppState.h"
#include "core/NSString_DES.h"
#include "core/SiteInfo.h"
#include "core/SiteSubMovie.h"
#include "core/SqliteHandle.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/media/FakePlayer.h"
#include "platform/ui/Window.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"
#include "support/LocalServer.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>

namespace playertest {

// An empty title becomes the number, so episode("e2", 2) is titled "2".
inline std::shared_ptr<VideoPlay> episode(const std::string& vid, std::uint64_t number,
                                          std::string title = {}) {
    auto e = std::make_shared<VideoPlay>();
    e->setVid(vid);
    e->setNumber(number);
    e->setTitle(title.empty() ? std::to_string(number) : title);
    return e;
}

inline std::shared_ptr<VideoInfo> title(const std::string& vid, const std::string& name,
                                        const std::string& vtype) {
    auto t = std::make_shared<VideoInfo>();
    t->setVid(vid);
    t->setTitle(name);
    t->setVtype(vtype);
    return t;
}

// A site whose pages hold `count` episodes "e1".."eN", numbered 1..N, given in a shuffled order.
inline std::shared_ptr<SiteInfo> siteWithEpisodes(int count) {
    auto site = std::make_shared<SiteInfo>();
    site->setSite(std::string("lanting"));
    std::vector<std::shared_ptr<VideoPlay>> first, second;
    // Counting down, odd numbers go to the first page and even numbers to the second: for 3 the
    // first page holds e3 and e1, and the second holds e2.
    for (int n = count; n >= 1; --n)
        (n % 2 ? first : second).push_back(episode("e" + std::to_string(n), n));
    auto p1 = std::make_shared<SiteSubMovie>();
    p1->setSubMovies(first);
    auto p2 = std::make_shared<SiteSubMovie>();
    p2->setSubMovies(second);
    site->setSiteSubMovies(std::vector{p1, p2});
    return site;
}

// The operator's two scripts the player calls: reports and notices, recorded as their queries.
class OperatorStandIn {
  public:
    // Each handler records a line made of the script name followed by whichever of id, action and
    // subid the request carries, such as "report id=f1 action=start", and replies with a JSON
    // envelope encrypted under the settings' envelope key.
    OperatorStandIn() {
        auto record = [this](const char* name) {
            return [this, name](const httplib::Request& req, httplib::Response& res) {
                std::string query = name;
                for (const char* key : {"id", "action", "subid"})
                    if (req.has_param(key)) query += std::string(" ") + key + "=" + req.get_param_value(key);
                platform::Json data = nullptr;
                {
                    // The handlers run on the server's threads, so the record and the notice are
                    // only touched under the mutex.
                    std::lock_guard lock(mutex_);
                    requests_.push_back(query);
                    // Only the notice script returns the notice set through setNotice; reports
                    // reply with null data.
                    if (std::string(name) == "vnotice") data = notice_;
                }
                res.set_content(*NSString_DES::encryptUseDESWithkey(
                                    platform::Json{{"status", 200}, {"data", data}}.dump(),
                                    platform::Settings::envelopeKey()),
                                "text/plain");
            };
        };
        server_.server().Get("/movieview.php", record("report"));
        server_.server().Get("/vnotice.php", record("vnotice"));
        // section.mp4 answers with a fixed JSON body.
        server_.server().Get("/section.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[1,2,3]", "application/json");
        });
        server_.start();
        // Both base addresses point at this server, so the player's requests to either of them
        // arrive here.
        AppState::shared().setFrontend_base(server_.url("/"));
        AppState::shared().setBackend_base(server_.url("/"));
    }
    // The server's threads write the record: they stop before the record goes.
    ~OperatorStandIn() { server_.stop(); }
    // Returns a copy taken under the lock, so the caller can search it while the server keeps
    // writing.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void setNotice(platform::Json n) {
        std::lock_guard lock(mutex_);
        notice_ = std::move(n);
    }
    std::string url(const std::string& path) const { return server_.url(path); }

  private:
    support::LocalServer server_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    platform::Json notice_ = "";
};

class PlayerTest : public support::ManualClockTest {
  public:
    void SetUp() override {
        // Data and the database live in the temporary folder, so nothing is kept between tests.
        ASSERT_TRUE(platform::Paths::setDataDir(dir.path()));
        SqliteHandle::initDatabaseAt(dir.file("database.sqlite3"));
        platform::Device::current().setIdiom(platform::Idiom::Phone);
        // A plain root view controller for the player to be presented over.
        window->setRootViewController(platform::ui::ViewController::make<platform::ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // A player still on screen is closed, and settling one second lets its dismissal and
        // delayed calls run out before the root is cleared.
        if (player && !player->isBeingDismissed() && player->presentingViewController())
            player->event_touch_close();
        settle(1);
        window->setRootViewController(nullptr);
    }
    std::shared_ptr<PlayerViewController> present(PlayHandover inputs) {
        player = platform::ui::ViewController::make<PlayerViewController>();
        player->receiveHandover(inputs);
        // Every engine the player asks for is a fake: engines counts them, and fake keeps the
        // latest for engine() and the watcher.
        player->session().setPlayerFactory([this] {
            ++engines;
            return fake = platform::media::FakePlayer::create();
        });
        window->rootViewController()->presentViewController(player, false);
        // Laying out now gives the views real frames before any tap is hit-tested.
        window->layoutIfNeeded();
        player->view().layoutIfNeeded();
        return player;
    }
    void settle(double seconds) {
        // Advancing the manual clock makes due timers fire, and draining runs them and the work
        // they queue.
        clock.advance(seconds);
        platform::MainLoop::drain();
    }

    // What the player shows the moment the engine's current item tells its length, which is when
    // the bars come back for it, before the rest of that turn (a seek landing) moves anything on.
    struct TimeShown {
        bool barsUp = false;
        float slider = -1;
        std::string current, remaining;
    };
    [[nodiscard]] platform::Subscription watchTimeShownWithTheLength(TimeShown& shown) {
        // The fake engine has to exist, which means after the play delay; the bars count as up
        // only when both constraints are 0 and the bottom bar is not hidden.
        return fake->currentItem()->loadDuration([this, &shown](platform::media::LoadStatus, double) {
            shown = {player->topViewCon()->constant() == 0 && player->bottomViewCon()->constant() == 0 &&
                         !player->view_bottom()->hidden(),
                     player->sl_progress()->value(), player->lb_current()->text(),
                     player->lb_remaining()->text()};
        });
    }

    // Runs the loop until `done` holds (replies from the stand-in arrive on the main queue).
    bool waitFor(const std::function<bool()>& done) { return platform::MainLoop::runUntil(done, 5); }

    support::TempDir dir;
    std::shared_ptr<platform::media::FakePlayer> fake;
    int engines = 0;
    // 568 by 320: a phone window in landscape.
    std::shared_ptr<platform::ui::Window> window =
        platform::ui::View::make<platform::ui::Window>(platform::ui::Rect(0, 0, 568, 320));
    std::shared_ptr<PlayerViewController> player;
};

} // namespace playertest
