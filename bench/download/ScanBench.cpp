// The playlist scans over 16 MiB texts: a plain long playlist and the shapes that make a
// backtracking matcher quadratic (one line of repeated tags, digits without an end).
#include "download/LocalPlaylist.h"
#include "download/M3u8Parser.h"
#include "download/M3u8Text.h"

#include <benchmark/benchmark.h>

namespace {

// 16 << 20 = 16,777,216 bytes.
constexpr size_t kSize = 16 << 20;

// Appends only whole units and never exceeds kSize. "#EXTINF:" (8 bytes) fits exactly 2,097,152
// times.
std::string repeat(const std::string& unit) {
    std::string s;
    s.reserve(kSize);
    while (s.size() + unit.size() <= kSize)
        s += unit;
    return s;
}

const std::string& shape(int i) {
    // Built once on first use, before any timed loop; i must be 0 to 4.
    static const std::string texts[] = {
        repeat("#EXTINF:4.000,\nhttp://cdn.example/video/720/segment.ts\n"),
        repeat("#EXTINF:"),
        repeat("#EXTINF:1,\r\n"),
        repeat("#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=9"),
        "#EXT-X-STREAM-INF:PROGRAM-ID=" + repeat("1"),
    };
    return texts[i];
}
// Indexed in step with texts, so each label names its shape.
const char* kShapeNames[] = {"playlist", "extinf_one_line", "extinf_crlf", "stream_inf_no_crlf",
                             "long_digits"};

template <typename Fn> void scan(benchmark::State& state, Fn fn) {
    const std::string& text = shape(static_cast<int>(state.range(0)));
    state.SetLabel(kShapeNames[state.range(0)]);
    // DoNotOptimize on the result keeps each scan from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SegmentEntries16MiB(benchmark::State& state) {
    scan(state, [](const std::string& t) { return M3u8Text::segmentEntries(t).size(); });
}
void BM_CandidateCheck16MiB(benchmark::State& state) {
    scan(state, [](const std::string& t) { return M3u8Parser::validateM3u8File(t); });
}
void BM_MasterVariant16MiB(benchmark::State& state) {
    scan(state, [](const std::string& t) { return M3u8Text::masterVariant(t); });
}
void BM_SetUpRewrite16MiB(benchmark::State& state) {
    scan(state, [](const std::string& t) { return LocalPlaylist::setUpRewrite(t, "http://h/i.m3u8").size(); });
}
// DenseRange(0, 4) runs each scan over all five shapes.
BENCHMARK(BM_SegmentEntries16MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandidateCheck16MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterVariant16MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetUpRewrite16MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
