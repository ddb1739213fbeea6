// Plays a 720p clip made by ffmpeg, from a loopback HTTP server, for a set time with the libmpv
// engine: each frame is drawn into a 568 x 320 player layer, and the clip starts again whenever it
// ends (a new item each time, as the player does from episode to episode). With --engine-per-item
// each play gets an engine of its own that is closed when the item ends, as the program does: a
// player screen per episode. The resident memory of this process (the server runs in another) is
// sampled at a fixed interval and after each play; the report gives the samples, their median and
// the growth per minute after the warm-up, fitted by least squares.
//   bench_media_memory [--seconds 600] [--interval 10] [--warmup 30] [--clip 60] [--engine-per-item]
// BENCH_DIR chooses where the clip is made (default /tmp).
#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/View.h"

using namespace platform;
using namespace platform::media;
namespace fs = std::filesystem;

namespace {

double rssMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

double argValue(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::strtod(argv[i + 1], nullptr);
    return fallback;
}

struct Sample {
    double seconds, mib;
};

// Least-squares slope, MiB per minute.
double growthPerMinute(const std::vector<Sample>& s) {
    if (s.size() < 2) return 0;
    double n = double(s.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto& p : s) {
        sx += p.seconds;
        sy += p.mib;
        sxx += p.seconds * p.seconds;
        sxy += p.seconds * p.mib;
    }
    double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d * 60.0;
}

} // namespace

int main(int argc, char** argv) {
    const double total = argValue(argc, argv, "--seconds", 120);
    const double interval = argValue(argc, argv, "--interval", 10);
    const double warmup = argValue(argc, argv, "--warmup", 30);
    const int clip = int(argValue(argc, argv, "--clip", 60));
    bool enginePerItem = false;
    for (int i = 1; i < argc; ++i)
        enginePerItem = enginePerItem || std::string(argv[i]) == "--engine-per-item";

    const char* base = std::getenv("BENCH_DIR");
    fs::path dir = fs::path(base ? base : "/tmp") / ("tavex-media-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=" +
        std::to_string(clip) + " -f lavfi -i sine=frequency=440:duration=" + std::to_string(clip) +
        " -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -movflags +faststart " +
        (dir / "clip.mp4").string();
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    // The server runs in a child process, so that only the player's memory is measured (the
    // library's static mount reads each requested file whole into memory).
    int port = 0;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    pid_t serverPid = fork();
    if (serverPid == 0) {
        httplib::Server server;
        server.set_mount_point("/", dir.string());
        int bound = server.bind_to_any_port("127.0.0.1");
        if (write(pipeFds[1], &bound, sizeof bound) != sizeof bound) _exit(1);
        server.listen_after_bind();
        _exit(0);
    }
    if (serverPid < 0 || read(pipeFds[0], &port, sizeof port) != sizeof port || port <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/clip.mp4";

    MainLoop::init();
    AudioSession::sharedInstance().setAudioOutput("null");
    auto view = ui::View::make();
    view->setFrame(ui::Rect(0, 0, 568, 320));
    view->setBackgroundColor(ui::Color::black());
    render::Bitmap screen(568, 320);
    cairo_t* cr = cairo_create(screen.surface());

    long frames = 0, loops = 0;
    std::shared_ptr<Player> player;
    std::shared_ptr<PlayerLayer> layer;
    Subscription drawn;
    // A player as a player screen makes one: its layer in the view, every frame drawn.
    auto makePlayer = [&] {
        player = Player::create();
        if (!player) return false;
        layer = PlayerLayer::create(player);
        layer->setFrame(view->bounds());
        view->layer().addSublayer(layer);
        drawn = player->observeVideoFrames([&] {
            cairo_save(cr);
            render::Renderer::drawView(cr, *view);
            cairo_restore(cr);
            ++frames;
        });
        return true;
    };
    auto closePlayer = [&] {
        drawn.cancel();
        layer->removeFromSuperlayer();
        layer.reset();
        player->close();
        player.reset();
    };
    if (!makePlayer()) {
        std::fprintf(stderr, "libmpv did not start\n");
        return 1;
    }
    auto open = [&] {
        player->replaceCurrentItem(PlayerItem::withUrl(url));
        player->play();
    };
    auto ended = NotificationCenter::defaultCenter().observe(
        kPlayerItemDidPlayToEndTimeNotification, nullptr, [&](const Notification&) {
            ++loops;
            dispatch::async([&] {
                if (enginePerItem) {
                    closePlayer();
                    if (!makePlayer()) return;
                }
                std::printf("after play %ld: %.1f MiB\n", loops, rssMiB());
                open();
            });
        });
    open();

    std::vector<Sample> samples;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::printf("%8s %10s %8s %6s %8s\n", "seconds", "RSS MiB", "frames", "loops", "position");
    for (double next = 0; next <= total; next += interval) {
        MainLoop::runUntil([&] { return elapsed() >= next; }, next - elapsed() + 1);
        double mib = rssMiB();
        samples.push_back({elapsed(), mib});
        std::printf("%8.0f %10.1f %8ld %6ld %8.1f\n", elapsed(), mib, frames, loops, player->currentTime());
        std::fflush(stdout);
    }

    std::vector<Sample> steady;
    for (auto& s : samples)
        if (s.seconds >= warmup) steady.push_back(s);
    std::vector<double> values;
    for (auto& s : steady)
        values.push_back(s.mib);
    std::sort(values.begin(), values.end());
    if (!values.empty())
        std::printf("after %.0f s: median %.1f MiB, min %.1f, max %.1f, growth %+.3f MiB/min over %.0f s; "
                    "%ld frames drawn (%.1f a second), %ld loops\n",
                    warmup, values[values.size() / 2], values.front(), values.back(), growthPerMinute(steady),
                    steady.back().seconds - steady.front().seconds, frames, frames / elapsed(), loops);

    closePlayer();
    cairo_destroy(cr);
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
