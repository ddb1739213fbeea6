// The download engine against a loopback server, beside curl fetching the same segments one at a
// time; the main-thread cost of storing one segment of a 3,600-entry episode; peak memory while
// 15 episodes download at once.
#include "core/CommonFunction.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "download/DownloadControl.h"
#include "download/LocalPlaylist.h"
#include "download/VideoDownloader.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kSegmentBytes = 200 * 1024;

// Serves "/e<n>/index.m3u8" and "/e<n>/seg<i>.ts"; every segment shares one random body.
class MediaServer {
  public:
    MediaServer() {
        std::mt19937 gen(42);
        body_.resize(kSegmentBytes);
        for (auto& c : body_)
            c = static_cast<char>(gen());
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server_.Get(R"(/e(\d+)/index.m3u8)", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(playlist(std::stoi(req.matches[1])), "application/vnd.apple.mpegurl");
        });
        server_.Get(R"(/e(\d+)/seg(\d+).ts)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "video/mp2t");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MediaServer() {
        server_.stop();
        thread_.join();
    }
    void setSegments(int n) { segments_ = n; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    std::string playlist(int) const {
        std::string s = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
        for (int i = 0; i < segments_; ++i)
            s += "#EXTINF:4.0,\nseg" + std::to_string(i) + ".ts\n";
        return s + "#EXT-X-ENDLIST\n";
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    std::string body_;
    int port_ = 0;
    int segments_ = 300;
};

MediaServer& server() {
    static MediaServer s;
    return s;
}

int nextEpisode = 0;

std::shared_ptr<VideoCached> episode(int n) {
    auto v = std::make_shared<VideoCached>();
    v->setVideoid("bench");
    v->setSite("loop");
    v->setNumber(std::to_string(n));
    v->setM3u8Url(server().url("/e" + std::to_string(n) + "/index.m3u8"));
    return v;
}

// Adds `count` new episodes and runs the main loop until every one has finished.
void downloadEpisodes(int count) {
    int finished = 0;
    int token = platform::NotificationCenter::defaultCenter().addObserver(
        "download_done", nullptr, [&](const platform::Notification&) { ++finished; });
    for (int i = 0; i < count; ++i)
        DownloadControl::sharedInstance().addDownload(episode(++nextEpisode), {});
    platform::MainLoop::runUntil([&] { return finished == count; }, 600);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    std::error_code ec;
    std::filesystem::remove_all(platform::Paths::documents() + "/http/loop", ec);
}

// curl fetching the same segments one at a time, `processes` such lists at once; with
// `newConnections`, each segment on a connection of its own, as the downloader asks for.
void curlEpisodes(int processes, int segments, bool newConnections = false) {
    const std::string dir = platform::Paths::temporary() + "/curl";
    std::filesystem::create_directories(dir);
    std::string command = "cd " + dir + " && (";
    for (int p = 0; p < processes; ++p) {
        const std::string config = dir + "/list" + std::to_string(p);
        std::ofstream out(config);
        for (int i = 0; i < segments; ++i)
            out << "url = \"" << server().url("/e0/seg" + std::to_string(i) + ".ts") << "\"\noutput = \"p"
                << p << "-" << i << ".ts\"\n"
                << (newConnections ? "header = \"Connection: close\"\n" : "");
        command += "curl -s -K " + config + " & ";
    }
    command += "wait)";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    std::filesystem::remove_all(dir);
}

void BM_OneEpisode300Segments(benchmark::State& state) {
    server().setSegments(300);
    for (auto _ : state)
        downloadEpisodes(1);
}
BENCHMARK(BM_OneEpisode300Segments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Curl300Segments(benchmark::State& state) {
    for (auto _ : state)
        curlEpisodes(1, 300);
}
BENCHMARK(BM_Curl300Segments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Curl300SegmentsNewConnections(benchmark::State& state) {
    for (auto _ : state)
        curlEpisodes(1, 300, true);
}
BENCHMARK(BM_Curl300SegmentsNewConnections)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FiveEpisodesAtOnce(benchmark::State& state) {
    server().setSegments(60);
    for (auto _ : state)
        downloadEpisodes(5);
}
BENCHMARK(BM_FiveEpisodesAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FiveCurlsAtOnce(benchmark::State& state) {
    for (auto _ : state)
        curlEpisodes(5, 60);
}
BENCHMARK(BM_FiveCurlsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FiveCurlsAtOnceNewConnections(benchmark::State& state) {
    for (auto _ : state)
        curlEpisodes(5, 60, true);
}
BENCHMARK(BM_FiveCurlsAtOnceNewConnections)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What the main thread does when a segment of a 3,600-entry episode has arrived: the playlist
// read, rewritten and replaced, the row marked done. (The completion test runs only once no
// segment of the list is pending, once per episode.)
void BM_SegmentUpdate3600(benchmark::State& state) {
    const EpisodePlace at{"loop", "update", "1"};
    const std::string folder = DownloadControl::videoDocFilePathforSite(at.site, at.videoid, at.number);
    std::filesystem::create_directories(folder);
    std::string fetched = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    std::vector<std::string> urls;
    for (int i = 0; i < 3600; ++i) {
        urls.push_back("http://cdn.example/video/720/segment-" + std::to_string(i) + ".ts");
        fetched += "#EXTINF:2.000,\n" + urls.back() + "\n";
    }
    fetched += "#EXT-X-ENDLIST\n";
    const std::string path = folder + "/playlist.m3u8";
    const std::string key = CommonFunction::m3u8MD5(at.videoid, at.site, at.number);
    std::vector<double> ms;
    size_t next = 0;
    for (auto _ : state) {
        if (next == 0) {
            state.PauseTiming();
            LocalPlaylist::writeFileAtomically(path,
                                               LocalPlaylist::setUpRewrite(fetched, "http://cdn.example/"));
            SqliteHandle::cachedTs(urls, key);
            state.ResumeTiming();
        }
        auto start = Clock::now();
        benchmark::DoNotOptimize(VideoDownloader::storeSegment(folder, at, urls[next]));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next = (next + 1) % urls.size();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_SegmentUpdate3600)->Unit(benchmark::kMillisecond)->Iterations(1000);

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void BM_PeakMemory15Episodes(benchmark::State& state) {
    server().setSegments(20);
    PListHandle::cleanPlist("Downloadnums.plist", PListHandle::List);
    PListHandle::addObjectToArrayValue("Downloadnums.plist", 4); // 15 at once
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak from the current size
        const long before = peakRssKb();
        downloadEpisodes(15);
        state.counters["peak_rss_MB"] = peakRssKb() / 1024.0;
        state.counters["peak_growth_MB"] = (peakRssKb() - before) / 1024.0;
    }
}
BENCHMARK(BM_PeakMemory15Episodes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    platform::MainLoop::init();
    // BENCH_DIR picks the file system: segments, playlists and the store's log are written there.
    const char* base = std::getenv("BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/bench-download-XXXXXX";
    char* dir = mkdtemp(pattern.data());
    if (!dir || !platform::Paths::setDataDir(dir)) return 1;
    SqliteHandle::initDatabase();
    PListHandle::addObjectToArrayValue("Wifi3GConfig.plist", false);
    PListHandle::addObjectToArrayValue("Downloadnums.plist", 2);
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
    server();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
