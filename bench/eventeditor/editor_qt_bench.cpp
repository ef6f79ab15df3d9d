// The Track Event Editor on the Qt backend (offscreen) with a full 999999-byte track: opening it until
// its list view shows the lines, and a paste with its renumbering until the view has followed.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <cstdint>
#include <cstdlib>

#include "bench/eventeditor/full_track.h"
#include "devlink/devlink.h"
#include "eventeditor/editor_state.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "sequencer/positioning.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "ui/controls.h"
#include "ui/headless/script_responder.h"
#include "ui/qt/qt_backend.h"
#include "ui/window.h"

namespace {

using namespace vrl;

// Times opening an editor and pasting a line on the Qt backend, up to the point where the list
// view has caught up. This function prepares the process once, with the application pointer as its
// mark, and creates the QApplication before the backend is installed. The benchmarks then drive
// the editor by simulated clicks and call settle inside the timed part, because the view follows
// only when both message loops have run.
void setUp() {
    static QApplication* app = nullptr;
    if (app) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so all three
    // must be static.
    static int argc = 1;
    static char name[] = "bench_eventeditor_qt";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    initWindowThread();
    installQtBackend();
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

// Runs the loop until the editor's list view shows every line.
void settle(const EditorState& e) {
    // Null when the widget is not a QListView; the loop then runs all its rounds and nothing is
    // painted.
    auto* view = qobject_cast<QListView*>(qtWidget(e.list));
    // The limit of 100 rounds keeps the benchmark from hanging if the row count never reaches
    // lineCount.
    for (int i = 0; i < 100; ++i) {
        pumpMessages();
        QApplication::processEvents();
        if (view && view->model()->rowCount() == e.lineCount) break;
    }
    // repaint draws at once instead of queuing a paint event, so the drawing falls within the
    // measured time.
    if (view) view->repaint();
}

// state.range(0): the track (0 full, 1 one note).
void BM_QtOpenFullTrack(benchmark::State& state) {
    setUp();
    const int t = static_cast<int>(state.range(0));
    int32_t lines = 0;
    for (auto _ : state) {
        located.index[t] = 0;
        openTrackEditor(t, 0, 9999, 0);
        settle(editors[t]);
        lines = editors[t].lineCount;
        state.PauseTiming();
        closeAllEditors();
        pumpMessages();
        // Lets Qt finish the closing while the timer is paused, so that leftover events do not
        // burden the next opening.
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_QtOpenFullTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_QtRefreshAfterPaste(benchmark::State& state) {
    setUp();
    located.index[0] = 0;
    openTrackEditor(0, 0, 9999, 0);
    EditorState& e = editors[0];
    settle(e);
    listDeselectAll(e.list);
    userSelect(e.list, 4);
    userClick(windowFromId(e.window, ID_EDIT_COPY));
    for (auto _ : state) {
        listDeselectAll(e.list);
        userSelect(e.list, 4);
        userClick(windowFromId(e.window, ID_EDIT_PASTE));
        settle(e);
        state.PauseTiming();
        listDeselectAll(e.list);
        userSelect(e.list, 5);
        userClick(windowFromId(e.window, ID_EDIT_DELETE));
        // The view must follow the deletion too before timing resumes, or the next paste would be
        // charged for it.
        settle(e);
        state.ResumeTiming();
    }
    state.counters["lines"] = e.lineCount;
    e.dirty = false;
    closeAllEditors();
}
BENCHMARK(BM_QtRefreshAfterPaste)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
