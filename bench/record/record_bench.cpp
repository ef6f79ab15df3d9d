// Recording accuracy: notes injected at known instants through the driver's inject wire, recorded
// by a take, and the recorded time of each compared with its injection time.
// usage: bench_record [NOTES]   (default 1000; random gaps of 1 to 500 ms, so about 250 s)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/record_answers.h"
#include "dialogs/record_setup.h"
#include "dialogs/window_engine_sink.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/input_thread.h"
#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "tests/support/vorlane_process.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/menu.h"
#include "ui/window.h"

using namespace vrl;

namespace {

// Measures how closely the recorded times of notes match the moments they were injected into the
// driver. main starts the driver and the program side, then records a take while a second thread
// injects notes and notes the time of each. It then scans the track, turns ticks into milliseconds
// and prints the spread and drift of the differences. This flag is the link between the two
// threads: the injecting thread sets it after its last note, and the take's stop condition reads
// it.
std::atomic<bool> injectionDone{false};

// Takes its own copy to sort, because the caller still needs the values in time order for the
// drift. The rank is rounded to the nearest element: for 100 values and p 0.99 it is 98.01 + 0.5,
// cut to index 98.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// p99 lateness of sleeps to absolute deadlines at the input thread's priority (ms).
double wakeLatenessP99(int samples) {
    std::vector<double> late;
    // A thread of its own keeps the raised priority away from the caller. The vector is read only
    // after the join, so it needs no lock.
    std::thread t([&] {
        (void)setCurrentThreadPriority(PRIORITY_TIME_CRITICAL, 7);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> gap(1, 20);
        for (int i = 0; i < samples; ++i) {
            // Each deadline is counted from the present time, so one late wake-up does not add to
            // the next.
            const int64_t deadline = monotonicNanoseconds() + int64_t(gap(rng)) * 1000000;
            sleepUntil(deadline);
            late.push_back(double(monotonicNanoseconds() - deadline) / 1e6);
        }
    });
    t.join();
    return percentile(late, 0.99);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 and is raised to the minimum of 10.
    const int notes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    test::VorlaneProcess driver;
    if (!driver.start({"--midi-out", "none"}, {false, true, ""})) {
        std::fprintf(stderr, "the driver did not start\n");
        return 1;
    }
    const std::string socketPath = driver.socket;
    driver.inject({});  // the pipe is open before the timing starts

    initWindowThread();
    installHeadlessBackend();
    installScriptResponder();
    registerResources();
    registerDialogTemplates();
    useWindowEngineSink();
    defaultSettings(settings);
    settings.leadIn = 0;
    int32_t sizes[16];
    for (int32_t& s : sizes) s = 999999;
    if (allocateTrackBuffers(sizes) != 0 || openDeviceLink(socketPath) != 0) {
        std::fprintf(stderr, "cannot start the program side\n");
        return 1;
    }
    (void)sendCommand(MPU_UART_MODE, 0);
    clearSong();
    resetInterface();
    setClosing(false);
    if (startInputThread() != 0) return 1;

    std::vector<int64_t> injectedNs;
    // Room for all notes is reserved now, so that no reallocation delays the injecting thread
    // between two notes.
    injectedNs.reserve(size_t(notes));
    RecordAnswers answers;
    answers.track = 0;
    answers.measures = 9999;
    answers.repeats = 0;
    answers.startAtOnce = true;
    answers.stop = [] { return injectionDone.load(); };
    std::thread user;
    installHeadlessBackend().modalScript = [&](Hwnd dialog, uint16_t id) {
        // Injection starts when the standby dialog appears, before that dialog is answered; the
        // 200 ms ahead of the first note give the take time to begin.
        if (id == DLG_STANDBY) {
            user = std::thread([&] {
                (void)setCurrentThreadPriority(PRIORITY_TIME_CRITICAL, 5);
                std::mt19937 rng(12345);
                std::uniform_int_distribution<int> gap(1, 500);
                int64_t at = monotonicNanoseconds() + 200 * 1000000LL;
                for (int i = 0; i < notes; ++i) {
                    sleepUntil(at);
                    // Keys run from 0x30 to 0x4F and start over after 32 notes. Only note-ons are
                    // sent.
                    const uint8_t bytes[3] = {0x90, uint8_t(0x30 + i % 32), 0x40};
                    // Stamped before the injection, so the way through the driver counts as part
                    // of the error.
                    injectedNs.push_back(monotonicNanoseconds());
                    driver.inject({bytes[0], bytes[1], bytes[2]});
                    // The next instant follows from the planned one and not from the actual
                    // wake-up, so lateness does not build up.
                    at += int64_t(gap(rng)) * 1000000;
                }
                // Gives the last note time to reach the track before the take is told to stop.
                sleepMilliseconds(300);
                injectionDone = true;
            });
        }
        answerRecordDialog(dialog, id, answers);
    };
    takeWithDialogs(MODE_RECORD);
    if (user.joinable()) user.join();

    // Recorded ticks of the note-ons, from the track.
    const float msPerTick = songTiming().msPerTick;
    std::vector<double> recordedMs;
    cursor[0].index = 0;
    cursor[0].source = SOURCE_TRACK;
    cursor[0].limit = song.usedLength[0];
    int64_t tick = 0;
    for (;;) {
        if (scanNext(0) != 0) break;
        // Delays of all events are added, not just those of notes, since each delay counts from
        // the event before it.
        tick += current[0].delay;
        if (current[0].flags & EV_END_OF_TRACK) break;
        // A note-on with velocity 0 is a note-off in MIDI and is left out.
        if (current[0].kind == 0x90 && current[0].data2 != 0 && !(current[0].flags & EV_MARK)) {
            // lastEventTime serves as the time of tick 0 in milliseconds. With 1000 there and 5 ms
            // per tick, tick 100 lies at 1500.
            recordedMs.push_back(double(record.lastEventTime.load()) + double(tick) * double(msPerTick));
        }
    }
    // Notes are paired by their order, so the shorter list sets the count, and a lost note would
    // shift all pairs after it.
    const size_t n = std::min(recordedMs.size(), injectedNs.size());
    std::vector<double> error, absError;
    for (size_t i = 0; i < n; ++i) {
        const double e = recordedMs[i] - double(injectedNs[i]) / 1e6;
        error.push_back(e);
        absError.push_back(std::fabs(e));
    }
    auto mean = [&](size_t from, size_t to) {
        double s = 0;
        for (size_t i = from; i < to; ++i) s += error[i];
        return to > from ? s / double(to - from) : 0;
    };
    // With 1000 pairs this compares the mean of the first 100 with that of the last 100; a
    // difference shows the two clocks drifting apart.
    const size_t tenth = std::max<size_t>(1, n / 10);
    std::printf("notes injected %zu, recorded %zu, tick %.2f ms, take %.1f s\n", injectedNs.size(), recordedMs.size(),
                double(msPerTick), n ? (double(injectedNs[n - 1] - injectedNs[0]) / 1e9) : 0.0);
    std::printf("recorded - injected (ms): p50 %.2f  p99 %.2f  max %.2f   |error| p50 %.2f  p99 %.2f  max %.2f\n",
                percentile(error, 0.5), percentile(error, 0.99), n ? *std::max_element(error.begin(), error.end()) : 0.0,
                percentile(absError, 0.5), percentile(absError, 0.99),
                n ? *std::max_element(absError.begin(), absError.end()) : 0.0);
    std::printf("drift: mean error first tenth %.2f ms, last tenth %.2f ms\n", mean(0, tenth), mean(n - tenth, n));
    std::printf("machine p99 wake-up lateness at time-critical +7: %.3f ms\n", wakeLatenessP99(2000));

    stopInputThread();
    closeDeviceLink();
    // Success means that as many notes were recorded as were asked for; the size of the timing
    // errors does not affect it.
    return n == size_t(notes) ? 0 : 1;
}
