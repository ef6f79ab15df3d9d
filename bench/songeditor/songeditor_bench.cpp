// Song Editor paint on the headless backend (the drawing operations the window produces), and the
// rebuild of the measure summary after a change of the song.
#include <benchmark/benchmark.h>

#include "bench/songeditor/dense_song.h"
#include "songeditor/measure_summary.h"
#include "ui/headless/headless_backend.h"

namespace {

using namespace vrl;

HeadlessBackend* backend = nullptr;

void clearOps() { backend->clearOps(); }

bool ready() {
    static bool ok = [] {
        backend = &installHeadlessBackend();
        return bench::openDenseSong();
    }();
    return ok;
}

void BM_Paint(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("song not set up");
        return;
    }
    bench::paintLoop(state, clearOps);
}
BENCHMARK(BM_Paint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_SummaryRebuild(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("song not set up");
        return;
    }
    SongSummary summary;
    for (auto _ : state) {
        summary.built = false;
        buildSongSummary(summary);
        benchmark::DoNotOptimize(summary.track[15].cells.data());
    }
}
BENCHMARK(BM_SummaryRebuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
