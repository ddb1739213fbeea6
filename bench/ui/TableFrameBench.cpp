// One frame of a list screen: a 50-row table at 375 x 667 points laid out and drawn at scale 2.
// The target is under 8 ms a frame.
#include <benchmark/benchmark.h>

#include "support/FrameSurface.h"
#include <cstdlib>

#include "platform/foundation/MainLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

struct Rows : TableViewDataSource {
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 50; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Subtitle, std::string("row"));
        cell->textLabel()->setText("第 " + std::to_string(p.row + 1) + " 集 电视剧标题");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

struct Screen {
    Rows rows;
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 375, 667));
    std::shared_ptr<TableView> table = View::make<TableView>(Rect(0, 64, 375, 603), TableViewStyle::Plain);
    FrameSurface surface{375, 667};
    Screen() {
        window->setBackgroundColor(Color::white());
        table->setRowHeight(66);
        table->setDataSource(&rows);
        window->addSubview(table);
        table->reloadData();
    }
    ~Screen() {
        table->setDataSource(nullptr);
    }
    void frame() {
        window->setNeedsLayout();
        table->setNeedsLayout();
        surface.draw(*window);
    }
};

void BM_TableFrame(benchmark::State& state) {
    Screen s;
    for (auto _ : state)
        s.frame();
    // TAVEX_BENCH_PNG=<path> keeps the last frame, to see what was measured.
    if (const char* png = std::getenv("TAVEX_BENCH_PNG")) s.surface.writePng(png);
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMillisecond);

// The same while the list scrolls: rows leave and come back through the reuse queue.
void BM_TableScrollFrame(benchmark::State& state) {
    Screen s;
    double y = 0, step = 37;
    double maxY = 50 * 66 - 603;
    for (auto _ : state) {
        y += step;
        if (y > maxY || y < 0) step = -step, y += 2 * step;
        s.table->setContentOffset({0, y});
        s.frame();
    }
}
BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    platform::MainLoop::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
