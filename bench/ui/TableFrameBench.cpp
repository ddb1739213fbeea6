// One frame of a list screen: a 50-row table of poster rows (a 240 x 320 picture, a title and a
// line under it) at 375 x 667 points, laid out and drawn at scale 2 (target: under 8 ms a frame);
// the same while the list scrolls; and a flicked 53-row list coasting frame by frame on the
// scroll view's own clock, each frame timed on its own (target: every frame under 8.3 ms, the 99th
// percentile under 5 ms), with the median, 99th percentile, worst frame and share of frames over
// 8.3 ms as counters.
#include <benchmark/benchmark.h>

#include "support/FrameSurface.h"
#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

// A poster as the list servers send them: 240 x 320 pixels, a gradient and a few shapes.
std::shared_ptr<Image> poster(int i) {
    auto img = Image::blank({240, 320}, 1);
    cairo_t* cr = cairo_create(img->surface());
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 240, 320);
    cairo_pattern_add_color_stop_rgb(g, 0, (i * 37 % 255) / 255.0, 0.3, 0.6);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.1, (i * 91 % 255) / 255.0, 0.2);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    for (int k = 0; k < 12; ++k) {
        cairo_set_source_rgba(cr, (k * 53 % 255) / 255.0, 0.8, (i * 13 % 255) / 255.0, 0.6);
        cairo_arc(cr, 20 + k * 17, 40 + (k * i * 29) % 260, 10 + k * 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(img->surface());
    cairo_surface_mark_dirty(img->surface());
    return img;
}

struct PosterRows : TableViewDataSource {
    int count;
    std::vector<std::shared_ptr<Image>> posters;
    explicit PosterRows(int n) : count(n) {
        for (int i = 0; i < n; ++i)
            posters.push_back(poster(i));
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Subtitle, std::string("row"));
        cell->imageView()->setImage(posters[std::size_t(p.row)]);
        cell->textLabel()->setText("第 " + std::to_string(p.row + 1) + " 集 电视剧标题");
        cell->detailTextLabel()->setText("评分: 8." + std::to_string(p.row % 10) + " 更新至" +
                                         std::to_string(p.row % 40 + 1) + "集");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

struct Screen {
    PosterRows rows;
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 375, 667));
    std::shared_ptr<TableView> table = View::make<TableView>(Rect(0, 64, 375, 603), TableViewStyle::Plain);
    FrameSurface surface{375, 667};
    explicit Screen(int count, double rowHeight) : rows(count) {
        window->setBackgroundColor(Color::white());
        table->setRowHeight(rowHeight);
        table->setDataSource(&rows);
        window->addSubview(table);
        table->reloadData();
    }
    ~Screen() { table->setDataSource(nullptr); }
    void frame() {
        window->setNeedsLayout();
        table->setNeedsLayout();
        surface.draw(*window);
    }
};

void BM_TableFrame(benchmark::State& state) {
    Screen s(50, 66);
    for (auto _ : state)
        s.frame();
    // TAVEX_BENCH_PNG=<path> keeps the last frame, to see what was measured.
    if (const char* png = std::getenv("TAVEX_BENCH_PNG")) s.surface.writePng(png);
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMillisecond);

// The same while the list scrolls: rows leave and come back through the reuse queue.
void BM_TableScrollFrame(benchmark::State& state) {
    Screen s(50, 66);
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

// A 53-row list of 100-point poster rows flicked by a finger and left to coast: each timed frame
// is one step of the scroll view's coasting on the clock plus the layout and drawing of the
// window. A list that comes to rest is flicked again, the other way once it reaches an end; the
// frames drawn while the finger drags are not timed.
void BM_PosterListCoastFrame(benchmark::State& state) {
    platform::Clock::useManual();
    Screen s(53, 100);
    s.frame();
    const double interval = ScrollView::kFrameInterval;
    double direction = 1;
    auto flick = [&] {
        const double maxY = s.table->contentSize().height - s.table->bounds().height();
        const double y = s.table->contentOffset().y;
        if (y >= maxY - 1) direction = -1;
        if (y <= 1) direction = 1;
        const double from = direction > 0 ? 600 : 150, to = from - direction * 450;
        s.window->touchDown({180, from});
        for (int i = 1; i <= 6; ++i) {
            platform::Clock::advance(1.0 / 60);
            s.window->touchMove({180, from + (to - from) * i / 6});
            s.frame(); // the window draws while the finger drags, too
        }
        s.window->touchUp({180, to});
    };
    // Wall time, and the thread's own CPU time: on a shared machine the difference is time spent
    // waiting for a core.
    std::vector<double> ms, cpu;
    auto cpuNow = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.table->isDecelerating()) flick();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuNow();
        platform::Clock::advance(interval);
        s.frame();
        cpu.push_back(cpuNow() - c0);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    };
    state.counters["p50_ms"] = at(ms, 0.5);
    state.counters["p99_ms"] = at(ms, 0.99);
    state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["cpu_p99_ms"] = at(cpu, 0.99);
    state.counters["cpu_max_ms"] = cpu.empty() ? 0 : cpu.back();
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 8.3; });
    state.counters["over_8.3ms_pct"] = ms.empty() ? 0 : 100.0 * double(over) / double(ms.size());
    if (const char* png = std::getenv("TAVEX_BENCH_PNG")) s.surface.writePng(png);
    platform::Clock::useSystem();
}
BENCHMARK(BM_PosterListCoastFrame)->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv) {
    platform::MainLoop::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
