// A tile tap on the root screen's home page to the detail screen drawn with its reply: the segue,
// the screen's set-up, the detail request to the demo operator on loopback, the filling of the
// screen with its poster, layout and one drawing of the whole window at scale 2. The target is
// under 150 ms.
#include "app/MainStoryboard.h"
#include "core/AppState.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "demo-operator/DemoOperator.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"
#include "platform/render/Renderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "playback/DetailViewController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

using namespace platform::ui;

namespace {

std::filesystem::path tempFolder(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The source screen: performs "toDetail" as the home page's tile tap does.
class TileScreen : public BaseViewController {
  public:
    std::string className() const override { return "BenchTileScreen"; }
};

void BM_TileTapToDrawnDetail(benchmark::State& state) {
    const auto opDir = tempFolder("tavex-bench-op");
    const auto dataDir = tempFolder("tavex-bench-data");
    DemoOperator op(DemoOperator::Options::onFreePorts(opDir));
    std::string error;
    if (!op.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::Paths::setDataDir(dataDir.string());
    SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
    PListHandle::createPListFile("Favorite.plist", PListHandle::List);
    AppState::shared().setFrontend_base(op.configBase());
    AppState::shared().setBackend_base(op.backendBase());
    platform::Device::current().setScreenSize({320, 568});
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
    platform::render::Renderer::install();
    registerMainStoryboard();
    Storyboard::registerSegue("BenchTileScreen", "toDetail", "DetailView", SegueKind::Push);

    auto window = View::make<Window>(Rect(0, 0, 320, 568));
    auto source = ViewController::make<TileScreen>();
    window->setRootViewController(NavigationController::create(source));
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto& nav = *source->navigationController();

    const char* ids[] = {"2001", "1002", "3001", "4001"};
    size_t turn = 0;
    for (auto _ : state) {
        const std::string vid = ids[turn++ % 4];
        const auto start = std::chrono::steady_clock::now();
        source->performSegueWithIdentifier("toDetail", DetailHandover{vid});
        auto* detail = dynamic_cast<DetailViewController*>(nav.topViewController());
        const bool shown = detail && platform::MainLoop::runUntil(
                                         [&] { return detail->videoInfo() && detail->img_poster()->image(); }, 5);
        window->layoutIfNeeded();
        auto bitmap = platform::render::Renderer::snapshot(*window, 2);
        benchmark::DoNotOptimize(bitmap);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!shown) {
            state.SkipWithError("the detail did not arrive");
            break;
        }
        state.SetIterationTime(seconds);
        // Leave, and let any prompt go, before the next tap.
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        nav.popToRootViewControllerAnimated(false);
        platform::MainLoop::drain();
    }
    window->setRootViewController(nullptr);
    platform::MainLoop::drain();
    op.stop();
    std::filesystem::remove_all(opDir);
    std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_TileTapToDrawnDetail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
