// The download engine against a loopback server, beside a libcurl loop fetching the same segments
// one at a time; the main-thread cost of storing one segment of a long episode; peak memory while
// 15 episodes download at once.
#include "core/CommonFunction.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "download/DownloadControl.h"
#include "download/LocalPlaylist.h"
#include "download/SegmentStore.h"
#include "download/VideoDownloader.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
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
}

// Deletes the downloaded episodes; not part of what is timed (nor is deleting the libcurl loop's
// files, see removeCurlFiles).
void removeEpisodes(benchmark::State& state) {
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(platform::Paths::documents() + "/http/loop", ec);
    state.ResumeTiming();
}

std::string curlDirectory() {
    return platform::Paths::temporary() + "/curl";
}

// Deletes the libcurl loop's files outside the timed part, as removeEpisodes does for episodes.
void removeCurlFiles(benchmark::State& state) {
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(curlDirectory(), ec);
    state.ResumeTiming();
}

// The like-for-like baseline: one process, libcurl's easy interface, a new connection per
// segment, the downloader's media headers, each body written to a temporary file and renamed
// into place. `episodes` such loops run at once, one thread each.
void curlLoop(int episodes, int segments) {
    const std::string dir = curlDirectory();
    std::filesystem::create_directories(dir);
    auto loop = [&](int e) {
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers,
                                    (std::string("User-Agent: ") + VideoDownloader::kMediaUserAgent).c_str());
        headers = curl_slist_append(headers, "Accept: */*");
        headers = curl_slist_append(headers, "Accept-Encoding: identity");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* file) {
                return std::fwrite(data, size, n, static_cast<FILE*>(file));
            });
        for (int i = 0; i < segments; ++i) {
            const std::string url = server().url("/e0/seg" + std::to_string(i) + ".ts");
            const std::string final = dir + "/" + std::to_string(e) + "-" + std::to_string(i) + ".ts";
            const std::string temporary = final + ".download";
            FILE* file = std::fopen(temporary.c_str(), "wb");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
            const CURLcode rc = curl_easy_perform(curl);
            std::fclose(file);
            if (rc != CURLE_OK || std::rename(temporary.c_str(), final.c_str()) != 0)
                std::fprintf(stderr, "curl loop failed\n");
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    };
    std::vector<std::thread> threads;
    for (int e = 1; e < episodes; ++e)
        threads.emplace_back(loop, e);
    loop(0);
    for (auto& t : threads)
        t.join();
}

void BM_OneEpisode300Segments(benchmark::State& state) {
    server().setSegments(300);
    for (auto _ : state) {
        downloadEpisodes(1);
        removeEpisodes(state);
    }
}
BENCHMARK(BM_OneEpisode300Segments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CurlLoop300Segments(benchmark::State& state) {
    for (auto _ : state) {
        curlLoop(1, 300);
        removeCurlFiles(state);
    }
}
BENCHMARK(BM_CurlLoop300Segments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_OneEpisode3600Segments(benchmark::State& state) {
    server().setSegments(3600);
    for (auto _ : state) {
        downloadEpisodes(1);
        removeEpisodes(state);
    }
}
BENCHMARK(BM_OneEpisode3600Segments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CurlLoop3600Segments(benchmark::State& state) {
    for (auto _ : state) {
        curlLoop(1, 3600);
        removeCurlFiles(state);
    }
}
BENCHMARK(BM_CurlLoop3600Segments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FiveEpisodesAtOnce(benchmark::State& state) {
    server().setSegments(60);
    for (auto _ : state) {
        downloadEpisodes(5);
        removeEpisodes(state);
    }
}
BENCHMARK(BM_FiveEpisodesAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FiveCurlLoopsAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        curlLoop(5, 60);
        removeCurlFiles(state);
    }
}
BENCHMARK(BM_FiveCurlLoopsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What the main thread does when a segment of a long episode has arrived: the segment's key
// handed to the episode's store, which records it (playlist rewritten and replaced, row marked
// done) on its own thread, in batches. p50/p99 are of that hand-off; batch100_ms is what the store
// spends on recording a batch of 100 segments, measured apart. The argument is the number of
// entries.
void BM_SegmentUpdate(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const EpisodePlace at{"loop", "update", std::to_string(entries)};
    const std::string folder = DownloadControl::videoDocFilePathforSite(at.site, at.videoid, at.number);
    std::filesystem::create_directories(folder);
    std::string fetched = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    std::vector<std::string> urls;
    for (int i = 0; i < entries; ++i) {
        urls.push_back("http://cdn.example/video/720/segment-" + std::to_string(i) + ".ts");
        fetched += "#EXTINF:2.000,\n" + urls.back() + "\n";
    }
    fetched += "#EXT-X-ENDLIST\n";
    const std::string path = folder + "/playlist.m3u8";
    const std::string key = CommonFunction::m3u8MD5(at.videoid, at.site, at.number);
    auto setUp = [&] {
        if (!LocalPlaylist::writeFileAtomically(path,
                                                LocalPlaylist::setUpRewrite(fetched, "http://cdn.example/")))
            state.SkipWithError("cannot write the playlist");
        SqliteHandle::cachedTs(urls, key);
    };
    auto store = std::make_unique<SegmentStore>(folder, at);
    std::vector<double> ms;
    size_t next = 0;
    for (auto _ : state) {
        if (next == 0) {
            state.PauseTiming();
            store = std::make_unique<SegmentStore>(folder, at); // the old one records what it has
            setUp();
            state.ResumeTiming();
        }
        auto start = Clock::now();
        store->add(LocalPlaylist::segmentKey(urls[next]));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next = (next + 1) % urls.size();
    }
    store.reset();

    std::vector<double> batches;
    for (int round = 0; round < 5; ++round) {
        setUp();
        SegmentStore batchStore(folder, at);
        batchStore.add(LocalPlaylist::segmentKey(urls.back())); // a first batch goes at once; the next waits
        batchStore.flush();
        auto start = Clock::now();
        for (size_t i = 0; i < 100 && i < urls.size(); ++i)
            batchStore.add(LocalPlaylist::segmentKey(urls[i * urls.size() / 100]));
        batchStore.flush();
        batches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::sort(batches.begin(), batches.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["batch100_ms"] = batches[batches.size() / 2];
}
BENCHMARK(BM_SegmentUpdate)
    ->Arg(1000)
    ->Arg(3600)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1000);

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
        removeEpisodes(state);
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
