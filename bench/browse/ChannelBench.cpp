// A channel page on a phone screen (375 x 667 points drawn at scale 2) against a list server on
// 127.0.0.1 that answers enciphered pages of titles, as the operator does.
//  - BM_ChannelTabToDrawn: the tab's first visit, as the root screen makes it (the page's view is
//    loaded, which sends the first request), until the reply's 25 tiles are laid out and drawn.
//  - BM_ChannelScrollFrame: one frame (layout and drawing) while a page holding 500 titles scrolls.
#include <benchmark/benchmark.h>

#include "support/FrameSurface.h"
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "browse/ChannelViewController.h"
#include "core/NSString_DES.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/render/Renderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace platform::ui;
using json = platform::Json;

namespace {

// ListServer answers /channel.php with `count` tiles, enciphered under Settings::envelopeKey() so
// the page decodes it as it would a real reply. The constructor binds, starts listening on its own
// thread and waits until running, so url() works as soon as construction returns.
class ListServer {
  public:
    ListServer() {
        server_.Get("/channel.php", [](const httplib::Request& req, httplib::Response& res) {
            // atoi gives 0 for a missing or non-numeric count, which yields an empty tile array.
            const int count = std::atoi(req.get_param_value("count").c_str());
            json tiles = json::array();
            // update_to is empty when i is a multiple of 3: i=0 and i=3 get "", while i=1 and i=2
            // get 更新至12集.
            for (int i = 0; i < count; ++i)
                tiles.push_back({{"id", 1000 + i}, {"title", "影片标题" + std::to_string(i)}, {"poster", ""},
                                 {"update_to", i % 3 ? "更新至12集" : ""}});
            json page{{"data", tiles},
                      {"filters", {{{"key", "genre"}, {"title", "全部类型"}, {"data", {"动作", "喜剧", "爱情"}}},
                                   {{"key", "area"}, {"title", "全部地区"}, {"data", {"大陆", "香港"}}}}},
                      {"orders", {{{"title", "最热"}, {"title_key", "hot"}}, {{"title", "最新"}, {"title_key", "new"}}}}};
            // The page sits inside a status-200 envelope. That envelope is dumped to text and then
            // enciphered.
            res.set_content(*NSString_DES::encryptUseDESWithkey(json{{"status", 200}, {"data", page}}.dump(),
                                                                platform::Settings::envelopeKey()),
                            "text/plain");
        });
        // Binding to any port lets the OS pick a free one; url() reads it back from port_.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), so it needs its own thread.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    // stop() must come before join(), since the thread only returns once listening ends.
    ~ListServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(int count) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/channel.php?count=" + std::to_string(count);
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// holder is the navigation root that each channel page joins as a child, as on the root screen;
// surface is what frame() draws the window into.
struct Screen {
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 375, 667));
    std::shared_ptr<ViewController> holder = ViewController::make<ViewController>();
    std::shared_ptr<ChannelViewController> page;
    FrameSurface surface{375, 667};

    Screen() {
        window->setBackgroundColor(Color::white());
        window->setRootViewController(NavigationController::create(holder));
        window->makeKeyAndVisible();
        // One layout here keeps the window's own first layout out of every timed frame.
        window->layoutIfNeeded();
    }
    ~Screen() {
        // close() runs while the window still holds its root, so the page leaves a live hierarchy.
        close();
        window->setRootViewController(nullptr);
    }
    // What the root screen does on a tab's first visit.
    void open(const std::string& url) {
        // A new controller each time, so every iteration is a first visit.
        page = ViewController::make<ChannelViewController>();
        page->setApiUrl(url);
        // Starts at y=104 with height 563, so 104 + 563 = 667 reaches the screen's bottom edge.
        page->setViewFrame(Rect(0, 104, 375, 563));
        holder->addChildViewController(page);
        // The URL must already be set here, because loading the view sends the request.
        holder->view().addSubview(page->viewPtr());
    }
    void close() {
        if (!page) return;
        page->view().removeFromSuperview();
        page->removeFromParentViewController();
        page.reset();
        // Draining runs work queued for the old page before the next open().
        platform::MainLoop::drain();
    }
    bool waitForRows() {
        // Returns false if no rows arrived within the limit of 5.
        return platform::MainLoop::runUntil([&] { return !page->dataArray().empty(); }, 5);
    }
    void frame() {
        // Marking layout as needed makes every frame pay for layout as well as drawing.
        window->setNeedsLayout();
        surface.draw(*window);
    }
};

void BM_ChannelTabToDrawn(benchmark::State& state) {
    ListServer server;
    Screen s;
    const std::string url = server.url(25);
    for (auto _ : state) {
        s.open(url);
        // On timeout the run is marked skipped.
        if (!s.waitForRows()) state.SkipWithError("no reply");
        s.frame();
        // Only open-to-drawn is timed; tearing the page down is paused.
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
}
// Real time, because waiting on the server and main loop burns little CPU on this thread.
BENCHMARK(BM_ChannelTabToDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChannelScrollFrame(benchmark::State& state) {
    ListServer server;
    Screen s;
    s.open(server.url(500));
    if (!s.waitForRows()) state.SkipWithError("no reply");
    s.frame();
    auto& table = *s.page->tb_data();
    const double maxY = table.contentSize().height - table.frame().height();
    double y = 0, step = 37;
    for (auto _ : state) {
        y += step;
        // Bounces at either end. With maxY=100 and y=74: y becomes 111, step becomes -37, and y =
        // 111 - 74 = 37.
        if (y > maxY || y < 0) step = -step, y += 2 * step;
        table.setContentOffset({0, y});
        s.frame();
    }
    // Reports how many rows the page held, checking that all 500 loaded.
    state.counters["rows"] = static_cast<double>(s.page->dataArray().size());
    // If TAVEX_BENCH_PNG is set, the last frame is saved there.
    if (const char* png = std::getenv("TAVEX_BENCH_PNG")) s.surface.writePng(png);
}
BENCHMARK(BM_ChannelScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    platform::MainLoop::init();
    char dir[] = "/tmp/tavex-bench-browse-XXXXXX";
    // mkdtemp fills in the X's; each run gets its own data directory, removed at exit.
    if (!mkdtemp(dir) || !platform::Paths::setDataDir(dir)) return 1;
    // The screen size is set before any benchmark builds views.
    platform::Device::current().setScreenSize({375, 667});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
