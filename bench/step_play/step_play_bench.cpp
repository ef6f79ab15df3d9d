// A Track Event Editor block played in time through the real driver's capture wire: the error of
// every channel message against its ideal time (counted from the block's start), beside a player
// that waits each delay relative to its own start, truncated, and the machine's own SCHED_FIFO
// sleep lateness, all in the same run.
// Usage: bench_step_play [SECONDS]  (default 60)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "eventeditor/editor_state.h"
#include "eventeditor/event_line.h"
#include "eventeditor/step_play.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/song_reset.h"
#include "sequencer/transport.h"
#include "sequencer/track_store.h"
#include "tests/support/vorlane_process.h"
#include "ui/headless/headless_backend.h"
#include "ui/window.h"

using namespace vrl;
using vrl::test::CapturedByte;

namespace {

// Delays with fractions of a millisecond at 4.1667 ms a tick; NULL TIMEs between.
constexpr int32_t DELAYS[] = {7, 13, 29, 1, 0, 60, 11, 240, 5, 17};

// The two lists differ in length, since a mark adds a record but no tick; measure() pairs captured
// messages with ticks by index.
struct Block {
    std::vector<EventRecord> records;
    std::vector<int64_t> ticks;  // ideal tick of each channel message
};

// The length counts one delay byte, the status byte and two data bytes, so running status, which
// leaves the status out, makes it 3 instead of 4.
EventRecord note(int32_t delay, uint8_t key, uint8_t velocity, bool running) {
    EventRecord r;
    r.delay = delay;
    r.status = 0x90;
    r.kind = 0x90;
    r.data1 = key;
    r.data2 = velocity;
    r.flags = uint8_t(EV_TWO_DATA | (running ? EV_RUNNING_STATUS : 0));
    r.length = running ? 3 : 4;
    return r;
}

// Each delay is added to a running tick, so ideal times carry no rounding. One cycle of DELAYS
// gives notes at ticks 7, 20, 49, 50, 50, 110 and 121, a mark that moves the time to 361, then
// notes at 366 and 383.
Block buildBlock(double seconds, double msPerTick) {
    Block b;
    int64_t tick = 0;
    size_t k = 0;
    while (double(tick) * msPerTick < seconds * 1000.0) {
        const int32_t d = DELAYS[k % std::size(DELAYS)];
        // The mark record only passes time: its 240 ticks go into the next note's ideal tick, and
        // it gets no entry in ticks.
        if (d == 240) {
            EventRecord n;
            n.delay = 240;
            n.data1 = 0xF8;
            n.flags = EV_MARK;
            n.length = 1;
            b.records.push_back(n);
        } else {
            b.records.push_back(note(d, uint8_t(48 + k % 24), uint8_t(k % 2 ? 0 : 90), k > 0));
            b.ticks.push_back(tick + d);
        }
        tick += d;
        ++k;
    }
    // back() needs at least one record; main() keeps seconds at 1 or more, so the loop above runs
    // at least once.
    b.records.back().reserved20 |= LAST_RECORD;
    return b;
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0, drift = 0, mean = 0;
    size_t matched = 0;
};

// Errors of the captured note messages (from `from` on) against their ideal times counted from
// startNs, the moment play was asked for.
Figures measure(const std::vector<CapturedByte>& captured, size_t from, const std::vector<int64_t>& ticks,
                double msPerTick, int64_t startNs) {
    std::vector<int64_t> times;
    // Each event goes out with its status byte; the all-notes-off after the block are controllers.
    for (size_t i = from; i < captured.size() && times.size() < ticks.size(); ++i)
        if (captured[i].byte == 0x90) times.push_back(captured[i].timeNs);
    Figures f;
    f.matched = times.size();
    if (times.empty()) return f;
    std::vector<double> errors;
    double signedSum = 0;
    // A positive error is late. Tick 7 is due 29.167 ms after the start, so a capture at 30 ms
    // gives +0.833. Pairing is by position, so a lost message would shift every later pair.
    for (size_t i = 0; i < times.size(); ++i)
        errors.push_back(double(times[i] - startNs) / 1e6 - double(ticks[i]) * msPerTick);
    // The last error and the mean are taken while the errors still have their sign and order; the
    // steps below destroy both.
    f.drift = errors.back();
    for (double e : errors) signedSum += e;
    f.mean = signedSum / double(errors.size());
    for (double& e : errors) e = std::fabs(e);
    std::sort(errors.begin(), errors.end());
    f.p50 = errors[errors.size() / 2];
    // The index is truncated: ten errors give 9 * 0.99 = 8.91, so entry 8.
    f.p99 = errors[size_t(double(errors.size() - 1) * 0.99)];
    f.max = errors.back();
    return f;
}

void print(const char* name, const Figures& f, size_t expected) {
    std::printf("%-22s messages %zu/%zu  |error| p50 %.3f ms  p99 %.3f ms  max %.3f ms  mean %+.3f ms  last %+.3f ms\n",
                name, f.matched, expected, f.p50, f.p99, f.max, f.mean, f.drift);
}

// The relative player: each delay waited from its own start, truncated to whole milliseconds.
struct Relative {
    // Borrowed from main(), which joins the thread before the block goes away.
    const Block* block;
    double msPerTick;
};

void relativeThread(void* arg) {
    auto* r = static_cast<Relative*>(arg);
    prepareLinkThread();
    for (const EventRecord& e : r->block->records) {
        // The cast drops the fraction: 7 ticks are 29.167 ms but wait 29, and 13 ticks are 54.167
        // ms but wait 54. These losses add up over the block, as do late wake-ups, since no wait
        // refers back to the start.
        const uint32_t ms = uint32_t(float(e.delay) * float(r->msPerTick));
        if (ms > 0) waitMilliseconds(ms);
        sendSelectedEvent(0, e);
    }
}

struct SleepLoop {
    double periodMs;
    int count;
    std::vector<double> lateness;
};

void sleepLoopThread(void* arg) {
    auto* s = static_cast<SleepLoop*>(arg);
    const int64_t start = monotonicNanoseconds();
    for (int i = 1; i <= s->count; ++i) {
        // Deadlines count from the common start, so one late wake-up doesn't push back the later
        // ones.
        const int64_t deadline = start + int64_t(double(i) * s->periodMs * 1e6);
        sleepUntil(deadline);
        s->lateness.push_back(double(monotonicNanoseconds() - deadline) / 1e6);
    }
}

MResult editorProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == UM_STEP_BANNER || msg == UM_STEP_ENDED) return stepPlayMessage(hwnd, msg, mp1, mp2);
    return defWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that atoi reads as 0, and negative numbers, become 1 second.
    const int seconds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 60);
    installHeadlessBackend();
    initWindowThread();
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    if (allocateTrackBuffers(sizes) != 0) return 1;
    clearSong();
    test::VorlaneProcess driver;
    if (!driver.start()) {
        std::fprintf(stderr, "vorlane did not start\n");
        return 1;
    }
    if (openDeviceLink(driver.socket) != 0) return 1;
    (void)sendCommand(MPU_RESET, 0);
    (void)sendCommand(MPU_UART_MODE, 0);
    // Tempo and timebase must be set before songTiming() is read below, as the block's length and
    // every ideal time depend on it.
    setSongTempo(120);
    setTimebase(120);
    resetInterface();
    const double msPerTick = double(songTiming().msPerTick);
    const Block block = buildBlock(seconds, msPerTick);
    std::printf("block: %zu records, %zu note messages, tempo 120, timebase 120 (%.4f ms per tick), %d s\n",
                block.records.size(), block.ticks.size(), msPerTick, seconds);

    WindowSpec desc;
    desc.proc = editorProc;
    EditorState& e = editors[0];
    e.window = createWindow(desc);
    e.track = 0;
    e.events = block.records;
    e.firstSelected = 0;
    // One past the last record, so the selection covers the whole block.
    e.blockEnd = int32_t(e.events.size());
    // Read before playBlock(), so the delay in starting to play counts as error.
    const int64_t playStart = monotonicNanoseconds();
    playBlock(0);
    // Pumping lets editorProc receive the step messages during play. The 20 ms poll affects only
    // when the end is noticed, not the captured times.
    while (editorShared.editorPlayState.load() != 0) {
        pumpMessages();
        sleepMilliseconds(20);
    }
    // Leaves time for the last bytes to be captured; the size of this copy is where the next
    // measurement starts.
    sleepMilliseconds(500);
    const std::vector<CapturedByte> first = driver.captured();
    print("block play (timeline)", measure(first, 0, block.ticks, msPerTick, playStart), block.ticks.size());

    Relative rel{&block, msPerTick};
    ThreadHandle h;
    const int64_t relativeStart = monotonicNanoseconds();
    if (startThread(h, relativeThread, &rel, STEP_PLAY_STACK) != THREAD_OK) return 1;
    (void)setThreadPriority(h.id, PRIORITY_TIME_CRITICAL, STEP_PLAY_PRIORITY_DELTA);
    joinThread(h);
    sleepMilliseconds(500);
    print("relative, truncated", measure(driver.captured(), first.size(), block.ticks, msPerTick, relativeStart),
          block.ticks.size());

    SleepLoop loop{msPerTick, 4000, {}};
    // Reserved up front so that push_back doesn't allocate inside the timed loop.
    loop.lateness.reserve(4000);
    if (startThread(h, sleepLoopThread, &loop, STEP_PLAY_STACK) != THREAD_OK) return 1;
    // The result is kept because a refused priority changes what the lateness means, and the
    // printed line says so.
    const int prio = setThreadPriority(h.id, PRIORITY_TIME_CRITICAL, STEP_PLAY_PRIORITY_DELTA);
    joinThread(h);
    std::sort(loop.lateness.begin(), loop.lateness.end());
    std::printf("SCHED_FIFO sleep loop%s: p50 %.3f ms  p99 %.3f ms  max %.3f ms lateness\n",
                prio == THREAD_OK ? "" : " (real-time refused)", loop.lateness[loop.lateness.size() / 2],
                loop.lateness[size_t(double(loop.lateness.size() - 1) * 0.99)], loop.lateness.back());
    closeDeviceLink();
    driver.stop();
    driver.removeFolder();
    // _exit() doesn't flush stdio buffers, so without this, buffered figures could be lost.
    std::fflush(stdout);
    _exit(0);
}
