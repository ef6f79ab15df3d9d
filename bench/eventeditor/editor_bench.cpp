// The Track Event Editor on a full 999999-byte track: opening it (scan, lines, list) and the
// renumbering of every line after a paste.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/eventeditor/full_track.h"
#include "devlink/devlink.h"
#include "eventeditor/block_ops.h"
#include "eventeditor/editor_state.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "sequencer/positioning.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "ui/controls.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/window.h"

namespace {

using namespace vrl;

// Times two jobs of the track editor on the headless backend: opening an editor, and pasting a
// line into the full track. This function builds the state both share (windows, simulated link,
// track buffers and song) and does so once per process, because the library calls a benchmark
// function several times. Both benchmarks pause the timer while they close the editor or delete a
// line, so that clean-up stays out of the figures.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    initWindowThread();
    installHeadlessBackend();
    installScriptResponder();
    setBeepSound(false);
    setBeepWaits(false);
    registerResources();
    registerDialogTemplates();
    openSimulatedLink();
    int32_t sizes[16];
    for (int32_t& s : sizes) s = TRACK_SIZE_MAX;
    (void)allocateTrackBuffers(sizes);
    clearSong();
    bench::fillFullTrack();
}

void openEditor(int t = 0) {
    located.index[t] = 0;
    openTrackEditor(t, 0, 9999, 0);
    // Handles the messages the opening has posted, so their work is part of the measured time.
    pumpMessages();
}

// state.range(0): the track (0 full, 1 one note).
void BM_OpenFullTrack(benchmark::State& state) {
    setUp();
    const int t = static_cast<int>(state.range(0));
    int32_t lines = 0;
    for (auto _ : state) {
        openEditor(t);
        state.PauseTiming();
        lines = editors[t].lineCount;
        closeAllEditors();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
// The run on track 1 shows what an editor costs with hardly any lines; what track 0 takes beyond
// that is due to its length.
BENCHMARK(BM_OpenFullTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RefreshAfterPaste(benchmark::State& state) {
    setUp();
    openEditor();
    EditorState& e = editors[0];
    listDeselectAll(e.list);
    userSelect(e.list, 4);
    userClick(windowFromId(e.window, ID_EDIT_COPY));
    for (auto _ : state) {
        listDeselectAll(e.list);
        userSelect(e.list, 4);
        userClick(windowFromId(e.window, ID_EDIT_PASTE));  // insertRecords, then refreshEventList
        state.PauseTiming();
        listDeselectAll(e.list);
        // Takes a line out again with the timer stopped, which keeps the track from growing round
        // by round.
        userSelect(e.list, 5);
        (void)deleteBlock(e);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(e.lineCount);
    e.dirty = false;
    closeAllEditors();
}
BENCHMARK(BM_RefreshAfterPaste)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
