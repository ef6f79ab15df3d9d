// Block play of the Track Event Editor. The thread walks the editor's event buffer, which no
// command of that editor changes while it plays (refuseWhilePlaying), sends the channel events,
// and reaches the editor only by posted messages. In time, every wait ends at the record's ideal
// time counted from the block's start (re-based after a step or a tempo change), so a long block
// does not drift by the truncated fractions.
#include "eventeditor/step_play.h"

#include <algorithm>
#include <atomic>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "eventeditor/editor_state.h"
#include "platform/beep.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/song_values.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

namespace vrl {

namespace {

constexpr const char* STEP_SEM_NAME = "\\SEM32\\EDITSTEP.SEM";
constexpr const char* END_SEM_NAME = "\\SEM32\\MAINEDIT.SEM";
constexpr uint8_t PLAY_IDLE = 0;
constexpr uint8_t PLAY_RUNNING = 1;
constexpr uint8_t PLAY_STOP = 2;
constexpr int32_t BANNER_SCROLL_LINES = 18;

// The play parameters: written by the window thread before the thread starts, then only read.
struct PlayParams {
    int track = 0;
    Hwnd window = 0;
    int32_t first = 0;
    int32_t blockEnd = 0;
    const EventRecord* records = nullptr;
    uint32_t run = 0;
};
PlayParams params;

std::atomic<bool> cancelWait{false};  // ends a timed wait at once (stop, close)
std::atomic<bool> threadRunning{false};
std::atomic<uint32_t> runCount{0};
std::atomic<EventSem*> stepSem{nullptr};
std::atomic<EventSem*> endSem{nullptr};
// Where the run's end goes: the dialog while it lives, 0 once it is destroyed, RUN_ENDED once the
// thread has handed the end over. Whichever side comes second completes the run.
constexpr Hwnd RUN_ENDED = ~Hwnd(0);
std::atomic<Hwnd> endTarget{0};

// Window thread only.
ThreadHandle handle;
bool joinable = false;
int playingTrack = -1;

// Opens a named event semaphore, creating it where start-up has not (tests, vrltool).
EventSem* openSem(std::atomic<EventSem*>& slot, const char* name) {
    EventSem* sem = slot.load();
    if (sem) return sem;
    if (openEventSem(name, sem) != SEM_OK && createEventSem(name, sem) != SEM_OK && openEventSem(name, sem) != SEM_OK)
        return nullptr;
    EventSem* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, sem)) return expected;
    return sem;
}

int64_t idealNs(int64_t baseNs, int64_t ticks, float msPerTick) {
    return baseNs + int64_t(double(ticks) * double(msPerTick) * 1e6);
}

// The step-play thread: no allocation, no window calls; it posts to the editor's dialog.
void stepThread(void*) {
    prepareLinkThread();
    const PlayParams p = params;
    EventSem* step = stepSem.load();
    EventSem* end = endSem.load();
    auto& state = editorShared.editorPlayState;
    uint32_t stepsOwed = 0;
    int64_t baseNs = monotonicNanoseconds();
    int64_t ticks = 0;
    float msPerTick = songTiming().msPerTick;
    int32_t i = p.first;
    if (state.load() != PLAY_STOP && p.blockEnd > i) {
        do {
            const EventRecord& r = p.records[i];
            if (editorShared.stepPlay.load()) {
                if (stepsOwed == 0) {
                    (void)waitEventSem(step);
                    (void)resetEventSem(step, &stepsOwed);
                }
                if (stepsOwed > 0) --stepsOwed;
                // Time in time mode counts again from the end of the last step.
                baseNs = monotonicNanoseconds();
                ticks = 0;
            } else if (r.delay != 0) {
                if (const float now = songTiming().msPerTick; now != msPerTick) {
                    baseNs = idealNs(baseNs, ticks, msPerTick);
                    ticks = 0;
                    msPerTick = now;
                }
                ticks += r.delay;
                // A stop ends the wait at once; the record it waited for is not sent then.
                if (!waitUntilNanoseconds(idealNs(baseNs, ticks, msPerTick), &cancelWait)) break;
            }
            sendSelectedEvent(p.track, r);
            if (editorShared.moveBanner.load()) (void)postAnyThread(p.window, UM_STEP_BANNER, MParam(i), p.run);
            ++i;
        } while (state.load() != PLAY_STOP && i < p.blockEnd);
    }
    (void)sendCommand(MPU_ALL_NOTES_OFF, 0);
    threadRunning = false;
    // The window thread completes the run when it takes this message, after the banner's, or when
    // the dialog is destroyed before that; a dialog already gone (or a full queue) leaves it here.
    const Hwnd target = endTarget.exchange(RUN_ENDED);
    if (target == 0 || !postAnyThread(target, UM_STEP_ENDED, 0, p.run)) state = PLAY_IDLE;
    if (end) (void)postEventSem(end);
}

void setStepBoxes(bool on) {
    for (const EditorState& e : editors) {
        if (e.window) setCheck(e.window, ID_EDIT_STEP_PLAY, on ? 1 : 0);
    }
}

// The end of a run on the window thread: the thread is joined and the buttons show idle.
void finishRun() {
    if (joinable) {
        (void)joinThread(handle);
        joinable = false;
    }
    cancelWait = false;
    editorShared.editorPlayState = PLAY_IDLE;
    if (isWindow(params.window)) {
        enableItem(params.window, ID_EDIT_STOP, false);
        setCheck(params.window, ID_EDIT_PLAY, 0);
    }
    playingTrack = -1;
}

void moveBanner(Hwnd dialog, int32_t played) {
    Hwnd list = windowFromId(dialog, ID_EDIT_LIST);
    if (!list) return;
    if (listTopIndex(list) + BANNER_SCROLL_LINES < played) listSetTopIndex(list, played);
    // The selection notifications are ignored while the block plays.
    (void)listSelect(list, played, false);
    if (played + 1 < listCount(list)) (void)listSelect(list, played + 1, true);
}

}  // namespace

void playBlock(int track) {
    if (track < 0 || track >= TRACK_COUNT || !editors[track].window) return;
    if (editorShared.editorPlayState.load() != PLAY_IDLE) {
        beep(PLAY_REFUSED_HZ, PLAY_REFUSED_MS);
        return;
    }
    if (joinable) {  // a run whose dialog went away ended on its own
        (void)joinThread(handle);
        joinable = false;
    }
    EditorState& e = editors[track];
    if (!openSem(stepSem, STEP_SEM_NAME) || !openSem(endSem, END_SEM_NAME)) {
        beep(PLAY_REFUSED_HZ, PLAY_REFUSED_MS);
        return;
    }
    (void)resetEventSem(stepSem.load());
    params.track = track;
    params.window = e.window;
    params.first = e.firstSelected;
    params.blockEnd = std::min(e.blockEnd, int32_t(e.events.size()));
    params.records = e.events.data();
    params.run = runCount.fetch_add(1) + 1;
    endTarget = e.window;
    cancelWait = false;
    threadRunning = true;
    editorShared.editorPlayState = PLAY_RUNNING;
    playingTrack = track;
    enableItem(e.window, ID_EDIT_STOP, true);
    setCheck(e.window, ID_EDIT_PLAY, 1);  // shown down while the block plays
    if (startThread(handle, stepThread, nullptr, STEP_PLAY_STACK) != THREAD_OK) {
        threadRunning = false;
        finishRun();
        beep(PLAY_REFUSED_HZ, PLAY_REFUSED_MS);
        return;
    }
    joinable = true;
    (void)setThreadPriority(handle.id, PRIORITY_TIME_CRITICAL, STEP_PLAY_PRIORITY_DELTA);
}

void stopBlock(int track) {
    if (editorShared.editorPlayState.load() != PLAY_IDLE) editorShared.editorPlayState = PLAY_STOP;
    cancelWait = true;
    if (editorShared.stepPlay.load()) {
        editorShared.stepPlay = false;
        setStepBoxes(false);
    }
    postStepSignal();
    if (track >= 0 && track < TRACK_COUNT && editors[track].window) enableItem(editors[track].window, ID_EDIT_STOP, false);
}

void postStepSignal() {
    if (EventSem* sem = openSem(stepSem, STEP_SEM_NAME)) (void)postEventSem(sem);
}

void stepRelease() {
    if (editorShared.stepPlay.load()) postStepSignal();
}

bool blockPlaying(int track) { return playingTrack == track && editorShared.editorPlayState.load() != PLAY_IDLE; }

bool refuseWhilePlaying(int track, Hwnd owner) {
    if (!blockPlaying(track)) return false;
    messageBox('W', owner, "Please Stop-Play first");
    return true;
}

void waitBlockEnd() {
    if (!joinable) {
        if (editorShared.editorPlayState.load() != PLAY_IDLE) finishRun();
        return;
    }
    EventSem* end = openSem(endSem, END_SEM_NAME);
    if (end) (void)resetEventSem(end);
    editorShared.editorPlayState = PLAY_STOP;
    cancelWait = true;
    postStepSignal();
    // MAINEDIT may have been posted before the reset above: the thread's own flag says when it is done.
    while (threadRunning.load()) {
        if (!end) sleepMilliseconds(1);
        else if (waitEventSem(end, 100) == SEM_OK) (void)resetEventSem(end);
    }
    finishRun();
}

MResult stepPlayMessage(Hwnd dialog, uint32_t msg, MParam mp1, MParam mp2) {
    if (uint32_t(mp2) != params.run || playingTrack < 0) return 0;  // a run that was already completed
    if (msg == UM_STEP_BANNER) moveBanner(dialog, int32_t(mp1));
    else if (msg == UM_STEP_ENDED) finishRun();
    return 0;
}

void stepPlayDialogGone(Hwnd dialog) {
    if (dialog != params.window || playingTrack < 0) return;
    // The end posted to this dialog is dropped with it.
    if (endTarget.exchange(0) == RUN_ENDED) finishRun();
}

uint32_t stepPlayRuns() { return runCount.load(); }

}  // namespace vrl
