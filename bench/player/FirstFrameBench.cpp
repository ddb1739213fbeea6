// Times the player screen from playVideo to the first frame its engine draws, with libmpv and null
// audio, for two sources on 127.0.0.1: a downloaded segmented episode played as the local library
// plays it (the player starts its own local playback server on port 12345 over Documents/http and
// opens the local playlist 0.1 s later, as it must) and an online episode of play method 0 (its 720
// definition, served by the same HTTP server class on a free port, standing in for the operator).
// Each run presents a new player in a 568 x 320 window and closes it afterwards, which stops the
// local server. Prints every run and the medians.
//   bench_player_first_frame [--runs 15]
// BENCH_DIR chooses where the clip and the data folder are made (default /tmp). Port 12345 must be
// free: a run that finds it taken is retried.
#include <algorithm>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/SiteInfo.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AudioSession.h"
#include "platform/server/HTTPServer.h"
#include "platform/ui/Window.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int argValue(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
    return fallback;
}

bool makeClip(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=20 "
        "-f lavfi -i sine=frequency=440:duration=20 -c:v libx264 -preset ultrafast -g 50 "
        "-pix_fmt yuv420p -c:a aac -b:a 48k -f hls -hls_time 2 -hls_playlist_type vod "
        "-hls_segment_filename " +
        (dir / "seg%03d.ts").string() + " " + (dir / "index.m3u8").string();
    return std::system(cmd.c_str()) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One run: presents a player with the inputs, calls playVideo and waits for the first frame. Nothing
// when the player could not start (its local server found the port taken).
std::optional<double> firstFrameMs(platform::ui::Window& window, const PlayHandover& inputs) {
    auto player = platform::ui::ViewController::make<PlayerViewController>();
    player->receiveHandover(inputs);
    window.rootViewController()->presentViewController(player, false);
    bool drawn = false;
    player->session().setFirstFrameHandler([&] { drawn = true; });
    const auto start = Clock::now();
    player->playVideo();
    const bool started = !inputs.isLocal || player->session().localServerRunning();
    if (started) platform::MainLoop::runUntil([&] { return drawn; }, 20);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    player->event_touch_close();
    platform::MainLoop::runUntil([] { return false; }, 0.5);
    if (!drawn) return std::nullopt;
    return ms;
}

// Runs until a run succeeds (at most five tries, a second apart).
double measured(platform::ui::Window& window, const PlayHandover& inputs, const char* what) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (auto ms = firstFrameMs(window, inputs)) return *ms;
        std::fprintf(stderr, "%s: no frame (port 12345 taken?), trying again\n", what);
        platform::MainLoop::runUntil([] { return false; }, 1.0);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argValue(argc, argv, "--runs", 15);
    platform::MainLoop::init();
    platform::media::AudioSession::sharedInstance().setAudioOutput("null");
    const char* base = std::getenv("BENCH_DIR");
    const fs::path root = fs::path(base ? base : "/tmp") / ("tavex-player-bench-" + std::to_string(getpid()));
    if (!platform::Paths::setDataDir((root / "data").string())) return 1;
    // The downloaded episode's folder, where the local playback server's root is.
    const fs::path episode = fs::path(platform::Paths::documents()) / "http" / "lanting" / "1001" / "1";
    const fs::path online = root / "online" / "720";
    if (!makeClip(episode) || !makeClip(online)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    fs::rename(episode / "index.m3u8", episode / "playlist.m3u8");

    // The operator's side of the online episode: the same server class on a free port, published
    // nowhere.
    platform::server::HTTPServer remote;
    remote.setType("");
    remote.setDomain("");
    remote.setPort(0);
    remote.setDocumentRoot((root / "online").string());
    if (!remote.start()) {
        std::fprintf(stderr, "cannot start the online server\n");
        return 1;
    }
    const int remotePort = remote.listeningPort();

    auto window = platform::ui::View::make<platform::ui::Window>(platform::ui::Rect(0, 0, 568, 320));
    window->setRootViewController(platform::ui::ViewController::make<platform::ui::ViewController>());
    window->makeKeyAndVisible();

    auto info = std::make_shared<VideoInfo>();
    info->setVid(std::string("1001"));
    info->setTitle(std::string("测试"));
    auto site = std::make_shared<SiteInfo>();
    site->setSite(std::string("lanting"));

    std::vector<double> localMs, onlineMs;
    for (int i = 0; i < runs; ++i) {
        // A downloaded, complete episode, as the local library hands it over.
        auto e = std::make_shared<VideoPlay>();
        e->setNumber(1);
        e->setTitle(std::string("1"));
        const double l = measured(*window, {info, site, e, true, true, {}}, "local HLS");
        auto o = std::make_shared<VideoPlay>();
        o->setVid(std::string("1001001"));
        o->setNumber(1);
        o->setPlay_urls(
            platform::Json{{"720", "http://127.0.0.1:" + std::to_string(remotePort) + "/720/index.m3u8"}});
        const double r = measured(*window, {info, site, o, false, false, {}}, "online");
        std::printf("run %2d: local HLS %.1f ms, online method 0 %.1f ms\n", i + 1, l, r);
        localMs.push_back(l);
        onlineMs.push_back(r);
    }
    std::printf("median: local HLS %.1f ms (target < 300; %.0f ms of it the player's own delay before it "
                "opens a local playlist), online method 0 %.1f ms (target < 500)\n",
                median(localMs), PlayerViewController::kLocalStartDelay * 1000, median(onlineMs));
    remote.stop();
    window->setRootViewController(nullptr);
    fs::remove_all(root);
    return 0;
}
