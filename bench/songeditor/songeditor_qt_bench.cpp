// Song Editor paint on the Qt backend (offscreen platform): every drawing operation painted into the
// window's canvas, as on the screen. QT_SCALE_FACTOR=2 measures a high-density screen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "bench/songeditor/dense_song.h"
#include "ui/qt/qt_backend.h"

namespace {

using namespace vrl;

bool ready() {
    static bool ok = [] {
        installQtBackend();
        return bench::openDenseSong();
    }();
    return ok;
}

void BM_PaintQt(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("song not set up");
        return;
    }
    bench::paintLoop(state, nullptr);
}
BENCHMARK(BM_PaintQt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    uninstallQtBackend();
    return 0;
}
