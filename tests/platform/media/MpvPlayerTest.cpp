// The libmpv engine on real media made by ffmpeg here, served over HTTP on 127.0.0.1, with silent
// audio output: readiness, length, time, seeks, ends tied to their item, failures, the picture in
// the view tree, a playlist still growing, and teardown at any moment.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimerQueue.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MpvPlayer.h"
#include "platform/media/PlayerLayer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/View.h"
#include "support/LocalServer.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform::media;

namespace {

constexpr double kWait = 20.0; // real seconds; only a broken engine waits this long

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

class MpvPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        media = new support::TempDir("tavex-media");
        const std::string dir = media->path();
        const std::string common =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x180:rate=25:duration=4 "
            "-f lavfi -i sine=frequency=440:duration=4 -c:v libx264 -preset ultrafast -g 25 "
            "-pix_fmt yuv420p -c:a aac ";
        ASSERT_EQ(std::system((common + "-movflags +faststart " + dir + "/clip.mp4").c_str()), 0);
        ASSERT_EQ(std::system((common + "-f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename " +
                               dir + "/seg%03d.ts " + dir + "/index.m3u8")
                                  .c_str()),
                  0);
        // The same segments in a playlist that has no end yet, as while a download is under way.
        std::string text = readText(dir + "/index.m3u8");
        for (const char* tag : {"#EXT-X-ENDLIST\n", "#EXT-X-PLAYLIST-TYPE:VOD\n"})
            if (auto at = text.find(tag); at != std::string::npos) text.erase(at, std::strlen(tag));
        // In a folder of its own, so that what the engine fetched for it is told apart.
        std::filesystem::create_directory(dir + "/growing");
        for (int i = 0; i < 4; ++i) {
            const std::string seg = "/seg00" + std::to_string(i) + ".ts";
            std::filesystem::copy_file(dir + seg, dir + "/growing" + seg);
        }
        std::ofstream(dir + "/growing/index.m3u8") << text;
        server = new support::LocalServer();
        server->server().set_mount_point("/", dir);
        server->server().set_logger([](const httplib::Request& req, const httplib::Response&) {
            std::lock_guard lock(servedMutex);
            served.push_back(req.path);
        });
        server->start();
        AudioSession::sharedInstance().setAudioOutput("null");
    }
    static void TearDownTestSuite() {
        delete server;
        delete media;
        AudioSession::sharedInstance().reset();
    }
    void SetUp() override { MainLoop::init(); }

    static bool waitFor(const std::function<bool()>& done) { return MainLoop::runUntil(done, kWait); }

    // A growing playlist's engine holds only what it has read so far, and a seek outside that is
    // refused: on a busy machine the reading may lag the playlist's fetch, so a refused seek to a
    // listed time is asked again until it lands or the wait is up.
    bool seekOnceRead(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWait);
        while (std::chrono::steady_clock::now() < until) {
            std::optional<bool> done;
            player->seekTo(seconds, [&](bool f) { done = f; });
            if (!waitFor([&] { return done.has_value(); })) return false;
            if (*done) return true;
            MainLoop::runUntil([] { return false; }, 0.1);
        }
        return false;
    }

    // How many times the server has answered for a path.
    static int timesServed(const std::string& path) {
        std::lock_guard lock(servedMutex);
        return static_cast<int>(std::count(served.begin(), served.end(), path));
    }
    // Holds the main thread, as one busy elsewhere would, until done or for at most `seconds`:
    // libmpv's threads go on, what they tell the player waits in the queue.
    static void holdTheMainThread(double seconds, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::shared_ptr<PlayerItem> openReady(const std::string& path) {
        auto item = PlayerItem::withUrl(server->url(path));
        player->replaceCurrentItem(item);
        EXPECT_TRUE(waitFor([&] { return item->status() != PlayerItemStatus::Unknown; }));
        EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay) << item->error();
        return item;
    }

    static support::TempDir* media;
    static support::LocalServer* server;
    static std::mutex servedMutex;
    static std::vector<std::string> served; // request paths, in order
    std::shared_ptr<MpvPlayer> player = MpvPlayer::create();
};
support::TempDir* MpvPlayerTest::media = nullptr;
support::LocalServer* MpvPlayerTest::server = nullptr;
std::mutex MpvPlayerTest::servedMutex;
std::vector<std::string> MpvPlayerTest::served;

TEST_F(MpvPlayerTest, PlaysAnMp4ToItsEndWithTimeLengthAndOneEndForItsItem) {
    ASSERT_TRUE(player);
    auto item = PlayerItem::withUrl(server->url("/clip.mp4"));
    double loaded = -1;
    auto load =
        item->loadDuration([&](LoadStatus s, double d) { loaded = s == LoadStatus::Loaded ? d : -2; });
    std::vector<double> ticks;
    auto observer = player->addPeriodicTimeObserver(0.1, [&](double t) { ticks.push_back(t); });
    std::vector<const void*> ends;
    auto sub = NotificationCenter::defaultCenter().observe(
        kPlayerItemDidPlayToEndTimeNotification, nullptr, [&](const Notification& n) {
            ends.push_back(n.sender);
            EXPECT_EQ(player->currentItem(), item) << "still current while it tells";
        });
    player->replaceCurrentItem(item);
    player->play();
    ASSERT_TRUE(waitFor([&] { return !ends.empty(); }));
    EXPECT_NEAR(loaded, 4.0, 0.2);
    EXPECT_NEAR(item->duration(), 4.0, 0.2);
    EXPECT_EQ(ends, std::vector<const void*>{item.get()});
    EXPECT_EQ(player->currentItem(), nullptr);
    ASSERT_GT(ticks.size(), 20u);
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_GT(ticks.back(), 3.0);
}

TEST_F(MpvPlayerTest, SeeksLandAndAnInterruptedSeekIsUnfinished) {
    ASSERT_TRUE(player);
    auto item = openReady("/index.m3u8");
    EXPECT_NEAR(item->duration(), 4.0, 0.3);
    std::vector<std::pair<int, bool>> done;
    player->seekTo(1.0, [&](bool f) { done.push_back({1, f}); });
    player->seekTo(2.5, [&](bool f) { done.push_back({2, f}); });
    ASSERT_TRUE(waitFor([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_NEAR(player->currentTime(), 2.5, 0.1) << "paused: the time stays where the seek landed";

    // A seek asked for before the item is ready lands once it is.
    auto next = PlayerItem::withUrl(server->url("/clip.mp4"));
    player->replaceCurrentItem(next);
    bool landed = false;
    player->seekTo(3.0, [&](bool f) { landed = f; });
    ASSERT_TRUE(waitFor([&] { return landed; }));
    EXPECT_NEAR(player->currentTime(), 3.0, 0.1);
}

TEST_F(MpvPlayerTest, PauseHoldsThePositionAndTheRateSetsTheSpeed) {
    ASSERT_TRUE(player);
    openReady("/clip.mp4");
    player->setRate(2.0);
    EXPECT_EQ(player->rate(), 2.0);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 0.2; }));
    using Clock = std::chrono::steady_clock;
    const auto wallStart = Clock::now();
    const double from = player->currentTime();
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > from + 2.0; }));
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    EXPECT_GT((player->currentTime() - from) / wall, 1.5) << "plays faster than real time";

    player->pause();
    EXPECT_EQ(player->rate(), 0.0);
    // The time shown catches up with the pause in its own time, then stands still where it was paused:
    // on from where it was, short of the clip's end (4 s), where a clip that ran on would stop too.
    double held = player->currentTime();
    bool still = false;
    for (const auto end = Clock::now() + std::chrono::duration<double>(kWait);
         !still && Clock::now() < end;) {
        MainLoop::runUntil([] { return false; }, 0.2);
        still = player->currentTime() == held && held > from + 2.0 && held < 3.8;
        held = player->currentTime();
    }
    ASSERT_TRUE(still) << "the time runs on after the pause, at " << held;
    MainLoop::runUntil([] { return false; }, 0.5);
    EXPECT_NEAR(player->currentTime(), held, 0.05);
}

TEST_F(MpvPlayerTest, ReplacingAPlayingItemIsNoEnd) {
    ASSERT_TRUE(player);
    int ends = 0;
    auto a = NotificationCenter::defaultCenter().observe(kPlayerItemDidPlayToEndTimeNotification, nullptr,
                                                         [&](const Notification&) { ++ends; });
    auto b = NotificationCenter::defaultCenter().observe(kPlayerItemFailedToPlayToEndTimeNotification,
                                                         nullptr, [&](const Notification&) { ++ends; });
    auto first = openReady("/index.m3u8");
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 0.3; }));
    auto second = openReady("/clip.mp4");
    EXPECT_EQ(player->currentItem(), second);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 0.5; }));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(first->status(), PlayerItemStatus::ReadyToPlay);
}

TEST_F(MpvPlayerTest, ItemsThatCannotPlayFailAndTheirLengthLoadFails) {
    ASSERT_TRUE(player);
    const std::vector<std::shared_ptr<PlayerItem>> items = {
        PlayerItem::withUrl(server->url("/missing.mp4")),
        PlayerItem::withUrl(server->url("/seg000.ts").replace(0, 4, "edl")), // not a web address
        PlayerItem::withUrl("/etc/passwd"),
        PlayerItem::withFile(media->file("none.mp4")),
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item->url());
        std::optional<LoadStatus> load;
        auto sub = item->loadDuration([&](LoadStatus s, double) { load = s; });
        player->replaceCurrentItem(item);
        ASSERT_TRUE(waitFor([&] { return load.has_value(); }));
        EXPECT_EQ(*load, LoadStatus::Failed);
        EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
        EXPECT_FALSE(item->error().empty());
    }
    // A local file plays by its path.
    auto file = PlayerItem::withFile(media->file("clip.mp4"));
    player->replaceCurrentItem(file);
    ASSERT_TRUE(waitFor([&] { return file->status() != PlayerItemStatus::Unknown; }));
    EXPECT_EQ(file->status(), PlayerItemStatus::ReadyToPlay);
}

TEST_F(MpvPlayerTest, AGrowingPlaylistStartsAtItsStartAndSeeksWithinWhatIsThere) {
    ASSERT_TRUE(player);
    auto item = PlayerItem::withUrl(server->url("/growing/index.m3u8"));
    player->replaceCurrentItem(item);
    // The player hears of the item only seconds later, as behind a busy main thread. An engine
    // left to go on meanwhile reads every segment listed, asks for the playlist again to see
    // whether it grew, and gives up waiting for its first picture to be drawn; what it has read
    // by then is still no length.
    holdTheMainThread(4.0, [] { return timesServed("/growing/index.m3u8") > 3; });
    ASSERT_TRUE(waitFor([&] { return item->status() != PlayerItemStatus::Unknown; }));
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay) << item->error();
    EXPECT_TRUE(std::isnan(item->duration())) << "no end yet, so no length";
    // It starts with the first segment listed, not at the live edge three segments before the end
    // (whose time reads from 0 as well).
    EXPECT_TRUE(waitFor([] { return timesServed("/growing/seg000.ts") > 0; })) << "the live edge";
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 0.2; }));
    // Once the engine asks for the playlist again it holds every segment listed: a seek lands
    // anywhere in them.
    ASSERT_TRUE(waitFor([] { return timesServed("/growing/index.m3u8") > 1; }));
    ASSERT_TRUE(seekOnceRead(2.0));
    EXPECT_NEAR(player->currentTime(), 2.0, 0.3);
}

TEST_F(MpvPlayerTest, ASeekPastWhatAGrowingPlaylistHoldsIsUnfinished) {
    ASSERT_TRUE(player);
    auto item = openReady("/growing/index.m3u8");
    ASSERT_TRUE(waitFor([] { return timesServed("/growing/index.m3u8") > 1; }));
    std::optional<bool> done;
    player->seekTo(30.0, [&](bool f) { done = f; });
    ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
    EXPECT_FALSE(*done);
    EXPECT_LT(player->currentTime(), 1.0) << "the time stays where it was";
    // The player still seeks within what is there.
    ASSERT_TRUE(seekOnceRead(1.0));
    EXPECT_NEAR(player->currentTime(), 1.0, 0.3);
}

TEST_F(MpvPlayerTest, ThePictureReachesTheViewTree) {
    ASSERT_TRUE(player);
    auto view = ui::View::make();
    view->setFrame(ui::Rect(0, 0, 160, 120));
    view->setBackgroundColor(ui::Color::black());
    auto layer = PlayerLayer::create(player);
    layer->setFrame(view->bounds());
    view->layer().addSublayer(layer);
    auto before = render::Renderer::snapshot(*view);
    EXPECT_FALSE(layer->isReadyForDisplay());

    openReady("/clip.mp4");
    int frames = 0;
    auto sub = player->observeVideoFrames([&] { ++frames; });
    player->play();
    ASSERT_TRUE(waitFor([&] { return frames > 3; }));
    auto shot = render::Renderer::snapshot(*view);
    EXPECT_TRUE(layer->isReadyForDisplay());
    // The test picture is wide: black bars above and below, colour in the middle.
    auto middle = shot->pixel(80, 60);
    EXPECT_GT(middle.r + middle.g + middle.b, 0.2);
    auto top = shot->pixel(80, 2);
    EXPECT_LT(top.r + top.g + top.b, 0.05);
    auto empty = before->pixel(80, 60);
    EXPECT_LT(empty.r + empty.g + empty.b, 0.05);
}

TEST_F(MpvPlayerTest, DestroyingTheEngineMidLoadOrMidPlayLeavesNothingBehind) {
    player.reset();
    // A thread of the fixture's engine may still be on its way out.
    MainLoop::runUntil([] { return false; }, 0.5);
    const int threadsBefore = threadCount();
    for (bool midPlay : {false, true}) {
        SCOPED_TRACE(midPlay ? "mid-play" : "mid-load");
        auto engine = MpvPlayer::create();
        ASSERT_TRUE(engine);
        auto item = PlayerItem::withUrl(server->url("/index.m3u8"));
        int calls = 0;
        auto status = item->observeStatus([&](PlayerItemStatus) { ++calls; });
        auto observer = engine->addPeriodicTimeObserver(0.1, [&](double) { ++calls; });
        engine->replaceCurrentItem(item);
        engine->play();
        if (midPlay) {
            ASSERT_TRUE(waitFor([&] { return engine->currentTime() > 0.3; }));
        }
        engine->seekTo(1.0, [&](bool) { ++calls; });
        calls = 0;
        std::weak_ptr<MpvPlayer> weak = engine;
        engine.reset();
        EXPECT_TRUE(weak.expired());
        // libmpv's threads end in their own time once the engine has gone.
        EXPECT_TRUE(waitFor([&] { return threadCount() <= threadsBefore; }))
            << threadCount() << " threads, " << threadsBefore << " before: libmpv's threads are not gone";
        EXPECT_EQ(calls, 0) << "no callback after the end";
        EXPECT_EQ(TimerQueue::instance().size(), 0u) << "no timer left";
    }
}

TEST(AudioSessionTest, VolumeIsClampedAndEveryChangeIsAnnounced) {
    auto& session = AudioSession::sharedInstance();
    session.reset();
    std::vector<double> heard;
    auto sub = NotificationCenter::defaultCenter().observe(
        kSystemVolumeDidChangeNotification, nullptr,
        [&](const Notification& n) { heard.push_back(n.userInfo.value("volume", -1.0)); });
    for (float v : {0.5f, 0.5f, 1.7f, -0.2f})
        session.setOutputVolume(v);
    EXPECT_EQ(heard, (std::vector<double>{0.5, 1.0, 0.0})) << "an unchanged volume says nothing";
    EXPECT_EQ(session.outputVolume(), 0.0f);
    session.setCategory(AudioSession::Category::Playback);
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    session.reset();
}

} // namespace
