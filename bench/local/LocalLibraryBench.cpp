// The local library screens over a store of 200 episodes in 20 titles (ten each): the library
// from its creation until its first frame is drawn (target under 50 ms), and one frame of a
// title's episode list while it scrolls and five of its episodes download from a loopback server
// (target under 8 ms a frame). Frames are laid out and drawn at scale 2 into a 640 x 1136 surface.
#include "core/CommonFunction.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "core/VideoFolder.h"
#include "download/DownloadControl.h"
#include "download/LocalSubViewController.h"
#include "download/LocalViewController.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"
#include "platform/render/Renderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include "support/FrameSurface.h"
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace platform::ui;

namespace {

constexpr int kTitles = 20;
constexpr int kEpisodesPerTitle = 10;

// Serves long playlists whose segments trickle, so the five downloads run for the whole benchmark.
class SlowMedia {
  public:
    SlowMedia() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.Get(R"(/e(\d+)/index.m3u8)", [](const httplib::Request&, httplib::Response& res) {
            std::string s = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
            for (int i = 0; i < 2000; ++i) s += "#EXTINF:4.0,\nseg" + std::to_string(i) + ".ts\n";
            res.set_content(s + "#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl");
        });
        server_.Get(R"(/e(\d+)/seg(\d+).ts)", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            res.set_content(std::string(64 * 1024, 'x'), "video/mp2t");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SlowMedia() {
        server_.stop();
        thread_.join();
    }
    std::string url(int n) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/e" + std::to_string(n) + "/index.m3u8";
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Says why an add failed, on stderr.
std::shared_ptr<AddDownloadDelegate> addReport() {
    struct Report : AddDownloadDelegate {
        void addDownloadFinished(VideoDownloader*, const std::optional<DownloadError>& error) override {
            if (error) std::fprintf(stderr, "add failed: %s\n", error->localizedDescription.c_str());
        }
    };
    static auto report = std::make_shared<Report>();
    return report;
}

std::string titleId(int t) { return "lib" + std::to_string(t); }

// 200 episode rows, a third of them finished, with sizes; no files are needed for the lists.
void fillStore() {
    for (int t = 0; t < kTitles; ++t)
        for (int e = 1; e <= kEpisodesPerTitle; ++e) {
            VideoCached v;
            v.setVideoid(titleId(t));
            v.setVideoTitle("第" + std::to_string(t) + "部 片名很长的一部电视剧");
            v.setSite("bench");
            v.setNumber(std::to_string(e));
            v.setNumberTitle(std::to_string(e));
            v.setM3u8Url("http://127.0.0.1:9/none.m3u8");
            v.setM3u8UrlMd5(CommonFunction::m3u8MD5(titleId(t), std::string("bench"), std::to_string(e)));
            v.setFilesize(300 << 20);
            v.setCompletedsize((e * 17) << 20);
            v.setStatus(e % 3 == 0 ? 1 : 0);
            v.setPoster("");
            SqliteHandle::cachedVideo(v);
        }
}

struct Stage {
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
    FrameSurface surface{320, 568};
    ~Stage() {
        window->setRootViewController(nullptr);
        platform::MainLoop::drain();
    }
    void show(std::shared_ptr<ViewController> screen) {
        window->setRootViewController(NavigationController::create(std::move(screen)));
        window->makeKeyAndVisible();
    }
    void frame() {
        surface.draw(*window);
    }
};

void BM_LibraryOpensAndDraws(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) {
        stage.show(ViewController::make<LocalViewController>());
        platform::MainLoop::drain(); // the disk line, set on the next turn
        stage.frame();
    }
    if (const char* png = std::getenv("TAVEX_BENCH_PNG")) stage.surface.writePng(png);
}
BENCHMARK(BM_LibraryOpensAndDraws)->Unit(benchmark::kMillisecond);

void BM_EpisodeListScrollFrameWhileFiveDownload(benchmark::State& state) {
    static SlowMedia media;
    // Five more episodes of the first title, downloading while the list scrolls. The benchmark
    // runs this function several times: the first run adds them, later runs find them registered.
    static bool added = false;
    if (!added) {
        added = true;
        for (int i = 0; i < 5; ++i) {
            auto v = std::make_shared<VideoCached>();
            v->setVideoid(titleId(0));
            v->setVideoTitle("第0部 片名很长的一部电视剧");
            v->setSite("bench");
            v->setNumber("d" + std::to_string(i));
            v->setNumberTitle("下载中" + std::to_string(i));
            v->setM3u8Url(media.url(i));
            DownloadControl::sharedInstance().addDownload(v, addReport());
        }
    }
    platform::MainLoop::runUntil([] { return DownloadControl::sharedInstance().activeCount() == 5; }, 30);
    if (DownloadControl::sharedInstance().activeCount() != 5) {
        state.SkipWithError("the five downloads did not start");
        return;
    }

    Stage stage;
    auto folder = std::make_shared<VideoFolder>();
    folder->setVideoId(titleId(0));
    folder->setVideoTitle("第0部");
    auto screen = ViewController::make<LocalSubViewController>();
    screen->receiveHandover(LocalSubHandover{folder, false});
    stage.show(screen);
    stage.frame();
    platform::MainLoop::drain();
    auto table = screen->tb_data();
    double y = 0, step = 23;
    const double maxY = std::max(0.0, table->contentSize().height - table->bounds().height());
    for (auto _ : state) {
        y += step;
        if (y > maxY || y < 0) step = -step, y += 2 * step;
        table->setContentOffset({0, y});
        platform::MainLoop::drain(); // progress reports and segment stores of the five downloads
        stage.frame();
    }
    state.counters["rows"] = static_cast<double>(screen->downloadVideos().size());
    state.counters["running"] = static_cast<double>(DownloadControl::sharedInstance().activeCount());
    if (const char* png = std::getenv("TAVEX_BENCH_PNG_LIST")) stage.surface.writePng(png);
}
BENCHMARK(BM_EpisodeListScrollFrameWhileFiveDownload)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    platform::MainLoop::init();
    const std::string dir = std::filesystem::temp_directory_path() / ("tavex-bench-local-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::Paths::setDataDir(dir);
    SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
    PListHandle::cleanPlist("Downloadnums.plist", PListHandle::List);
    PListHandle::addObjectToArrayValue("Downloadnums.plist", 2); // five at once
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
    fillStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DownloadControl::sharedInstance().cancelAllDownloads();
    platform::MainLoop::drain();
    std::filesystem::remove_all(dir);
    return 0;
}
