// The play thread: merges the playing tracks in time and sends their events.
// Waits follow a timeline: every wait ends at the event's ideal time, counted from the play start
// (re-based at every tempo change), so truncation and the time spent sending are made up.
// The messages due at one instant go out as one send batch: one driver request per instant.
// With a driver that has timed output, each instant is handed over sendAheadNs() before its time,
// tagged with its deadline, and the driver writes it then; at most one instant is queued there.
// A stop that drops it puts the play thread back where it stood before that instant.
#include "sequencer/playback.h"

#include <algorithm>
#include <cstdio>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "sequencer/engine_box.h"
#include "platform/beep.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/chase.h"
#include "sequencer/meta_event.h"
#include "sequencer/positioning.h"
#include "sequencer/record_state.h"
#include "sequencer/scanner.h"
#include "sequencer/song_image.h"
#include "sequencer/song_values.h"
#include "sequencer/track_store.h"
#include "sequencer/transport_state.h"
#include "settings/settings.h"

namespace vrl {

PlayState play;

namespace {

// The play thread's schedule: ticks waited since the base time, at the base's milliseconds per tick.
struct Timeline {
    int64_t baseNs = 0;
    int64_t ticks = 0;
    float msPerTick = 5.0f;
    int64_t total = 0;  // ticks since the play started, never re-based
};
Timeline line;
std::atomic<const PlayClock*> playClock{nullptr};

constexpr int64_t SEND_AHEAD_NS = 3000000;
// Beyond that, the driver's wire may want its instants earlier (JACK: one period).
int64_t sendAheadNs() { return SEND_AHEAD_NS + devlink.outputLeadNs.load(); }

// The play state before the instant handed to the driver last: what a drop of it restores.
struct RewindPoint {
    TrackCursor cursorAt[TRACK_COUNT];
    EventRecord eventAt[TRACK_COUNT];
    int32_t measureSum[TRACK_COUNT];
    uint16_t playMask;
    uint16_t leadTrack;
    uint16_t timingCheckOff;
    uint16_t statusOwner;
    int32_t pendingTicks;
    int32_t clockTicks;
    uint32_t sustainMask;
    uint32_t statusReset;
};
RewindPoint rewindPoint;
bool sendDropped = false;  // the driver dropped the instant: play stops at the rewind point

// Timed output needs the driver's clock: a play clock of the tests keeps the plain path.
bool sendsAhead() { return devlink.timedOutput && devlink.timedOutputAllowed && playClock.load() == nullptr; }

// `track`: the track whose event the wait is for; a stop in that wait leaves its delay 0.
void keepRewindPoint(int track) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        rewindPoint.cursorAt[t] = cursor[t];
        rewindPoint.eventAt[t] = current[t];
        rewindPoint.measureSum[t] = play.measureSum[t];
    }
    if (track >= 0) rewindPoint.eventAt[track].delay = 0;
    rewindPoint.playMask = play.playMask;
    rewindPoint.leadTrack = play.leadTrack;
    rewindPoint.timingCheckOff = play.timingCheckOff;
    rewindPoint.statusOwner = play.statusOwner;
    rewindPoint.pendingTicks = play.pendingTicks;
    rewindPoint.clockTicks = play.clockTicks;
    rewindPoint.sustainMask = play.sustainMask;
    rewindPoint.statusReset = scanner.statusResetMask;
}

void restoreRewindPoint() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        cursor[t] = rewindPoint.cursorAt[t];
        current[t] = rewindPoint.eventAt[t];
        play.measureSum[t] = rewindPoint.measureSum[t];
    }
    play.playMask = rewindPoint.playMask;
    play.leadTrack = rewindPoint.leadTrack;
    play.timingCheckOff = rewindPoint.timingCheckOff;
    play.statusOwner = rewindPoint.statusOwner;
    play.pendingTicks = rewindPoint.pendingTicks;
    play.clockTicks = rewindPoint.clockTicks;
    play.sustainMask = rewindPoint.sustainMask;
    scanner.statusResetMask.fetch_or(rewindPoint.statusReset);  // a click may have set more since
}

// Hands what the batch holds to the driver; false once the driver dropped an instant.
bool sendInstant() {
    flushSendBatch();
    if (takeSendDropped()) {
        sendDropped = true;
        play.stopRequest = true;
    }
    return !sendDropped;
}

int64_t idealNs(int64_t ticks) { return line.baseNs + int64_t(double(ticks) * double(line.msPerTick) * 1e6); }

void startTimeline() {
    const PlayClock* clock = playClock.load();
    line.baseNs = clock ? clock->now() : monotonicNanoseconds();
    line.ticks = 0;
    line.msPerTick = songTiming().msPerTick;
    line.total = 0;
}

// Advances the timeline by n ticks and waits until its new ideal time (plus `shift` ticks for a
// quantized event). False when a stop request ended the wait.
bool waitTicks(int32_t n, int32_t shift = 0, int track = -1) {
    const float msPerTick = songTiming().msPerTick;
    if (msPerTick != line.msPerTick) {
        line.baseNs = idealNs(line.ticks);
        line.ticks = 0;
        line.msPerTick = msPerTick;
    }
    line.ticks += n;
    line.total += n;
    if (n <= 0 && shift <= 0) return !play.stopRequest;
    const int64_t deadline = idealNs(line.ticks + shift);
    if (sendsAhead()) {
        if (!sendInstant() || !waitUntilNanoseconds(deadline - sendAheadNs(), &play.stopRequest)) return false;
        keepRewindPoint(track);
        setSendDeadline(deadline);
        return true;
    }
    if (const PlayClock* clock = playClock.load()) {
        flushSendBatch();
        return clock->waitUntil(deadline, &play.stopRequest);
    }
    return waitUntilNanoseconds(deadline, &play.stopRequest);
}

uint16_t lowestTrack(uint16_t mask) {
    for (uint16_t t = 0; t < TRACK_COUNT; ++t)
        if (mask & (1u << t)) return t;
    return 0;
}

bool inMask(uint16_t mask, int t) { return (mask >> t) & 1u; }

std::atomic<MarkHandler> playMarks{nullptr};  // set before the play thread starts

// Hands a host message the play thread produces to the dispatcher.
void handMark(uint8_t message) {
    if (MarkHandler marks = playMarks.load(std::memory_order_acquire)) marks(message, 1);
}

// Dispatches a message the play thread produces; what it queued goes out first.
void dispatchFromPlay(uint8_t message) {
    flushSendBatch();
    handMark(message);
}

void drawIndex(int t) {
    if (settings.indexDisplay) engineNotify(EngineWindow::Main, UM_DRAW_INDEX, uintptr_t(t), 0);
}

void removeFromPlay(int t) {
    uint16_t mask = uint16_t(play.playMask & ~(1u << t));
    play.playMask = mask;
    if (play.leadTrack == t) play.leadTrack = lowestTrack(mask);
}

// Delay of a new event of track t after its carry (ticks owed since positioning) is added.
void addCarry(int t) {
    EventRecord& e = current[t];
    bool nullTime = (e.flags & EV_MARK) && e.data1 == 0xF8 && e.length == 1;
    if (!nullTime && cursor[t].carry != 0) {
        e.delay += cursor[t].carry;
        cursor[t].carry = 0;
    }
    play.measureSum[t] += e.delay;
}

// Scans the next event of track t for play; false after an error stop.
bool scanForPlay(int t) {
    cursor[t].source = SOURCE_TRACK;
    int rc = scanNext(t);
    if (rc != SCAN_OK) {
        // The undecodable event is never sent: the track stops playing.
        removeFromPlay(t);
        errorStop(t, rc);
        return false;
    }
    addCarry(t);
    return true;
}

// The channel an event goes out on under channel map entry `map` (0: its own).
uint8_t outputChannel(uint8_t map, const EventRecord& e) { return map != 0 ? uint8_t((map - 1) & 0x0F) : e.channel; }

// Each play parameter is read once per message: the window thread may move it meanwhile.
void sendChannelMessage(int t, EventRecord& e) {
    const uint16_t bit = uint16_t(1u << t);
    const bool enabled = song.enabledTracks & bit;
    if (e.kind == 0x80 || (e.kind == 0x90 && e.data2 == 0)) {
        // The note began before a chased start and was never sent: nor is its end.
        if (chasedNoteOff(t, e.channel, e.data1)) {
            setStatusReset(t);
            return;
        }
    } else if (e.kind == 0x90) {
        chasedNoteOn(t, e.channel, e.data1);
    }
    const uint8_t map = song.channelMap[t];
    const uint8_t filter = song.filter;
    if (!(e.flags & EV_RUNNING_STATUS)) {
        if (map != 0) e.status = uint8_t(outputChannel(map, e) | e.kind);
        if (e.kind == 0xC0 && filter == 3) return;
        sendByte(e.status, SEND_QUEUE);
    }
    switch (e.kind) {
    case 0x80:
    case 0x90: {
        int key = e.data1;
        const int transpose = song.transpose;
        if (enabled && key + transpose >= 0 && key + transpose <= 127) key += transpose;
        sendByte(uint8_t(key), SEND_QUEUE);
        int v = e.data2;
        if (e.kind == 0x90 && v != 0) {
            uint16_t solo = play.soloMask;
            if (solo != 0 && !(solo & bit)) {
                v = 0;
            } else if (enabled) {
                if (song.songFlags & SONG_VELOCITY_LEVELING) v = 64;
                v += song.velocityAdjust;
                v = v < 0 ? 0 : v > 127 ? 127 : v;
            }
        }
        sendByte(uint8_t(v), SEND_QUEUE_FLUSH);
        break;
    }
    case 0xA0:
    case 0xE0:
        sendByte(e.data1, SEND_QUEUE);
        sendByte(e.data2, SEND_QUEUE_FLUSH);
        break;
    case 0xB0: {
        sendByte(e.data1, SEND_QUEUE);
        uint32_t channelBit = uint32_t(1u << outputChannel(map, e));
        if (e.data1 == 64) play.sustainMask.fetch_or(channelBit);
        sendByte(e.data2, SEND_QUEUE_FLUSH);
        if (e.data1 == 64 && e.data2 == 0) play.sustainMask.fetch_and(~channelBit);
        break;
    }
    case 0xC0:
        if (filter != 3) sendByte(e.data1, SEND_QUEUE_FLUSH);
        break;
    case 0xD0:
        sendByte(e.data1, SEND_QUEUE_FLUSH);
        break;
    default:
        sendByte(0, SEND_FLUSH);  // a status byte alone ends here
        break;
    }
}

// Marks: NO-OP, END MEASURE, END OF TRACK; other bare marks are not sent.
void sendMark(int t, EventRecord& e) {
    switch (e.data1) {
    case 0xF8:
        sendByte(0xF8, SEND_QUEUE_FLUSH);
        break;
    case 0xF9: {
        bool lead = t == play.leadTrack && transport.transportMode != MODE_OVERDUB;
        sendByte(lead ? 0xF9 : 0xF8, SEND_QUEUE_FLUSH);
        const uint16_t bit = uint16_t(1u << t);
        if (play.measureSum[t] != songTiming().ticksPerMeasure && !(song.songFlags & SONG_NO_MEASURE_CHECK) &&
            !(play.timingCheckOff & bit))
            errorStop(t, ERROR_TIMING);
        play.measureSum[t] = 0;
        play.timingCheckOff.fetch_and(uint16_t(~bit));
        break;
    }
    case 0xFC:
        sendByte(0xFC, SEND_QUEUE_FLUSH);
        removeFromPlay(t);
        drawIndex(t);
        sendByte(0, SEND_FLUSH);
        break;
    default:
        break;
    }
}

// Sends the event of track t; false when a stop request came during its wait (it stays unsent).
bool outputEvent(int t) {
    EventRecord& e = current[t];
    const bool nullTime = (e.flags & EV_MARK) && e.data1 == 0xF8 && e.length == 1;
    const bool channel = !(e.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND));
    int32_t shift = 0;
    const uint16_t grid = play.quantizeGrid;
    if (grid != 0 && channel && transport.transportMode != MODE_OVERDUB && (song.enabledTracks & (1u << t)))
        shift = quantizeDelay(e.delay, grid, grid / 2) - e.delay;

    play.pendingTicks += e.delay;
    if (nullTime) return true;
    int32_t ticks = play.pendingTicks;
    play.pendingTicks = 0;
    if (!waitTicks(ticks, shift, t)) {
        e.delay = 0;
        return false;
    }
    if (e.flags & (EV_TRACK_COMMAND | EV_META)) {
        // Sent at their time, what is due before them goes out first. Handed over ahead, the clear
        // travels inside the instant's request, and only a handler that may show a box or must
        // not run twice (a dropped instant runs again) waits for what came before.
        if ((!sendsAhead() || playHandlerWaitsForOutput(t)) && !sendInstant()) return false;
        // The clear turns the interface's input and clocks off and empties its input buffer: a take
        // would lose what follows, so an overdub plays its meta events without it.
        if ((e.flags & EV_META) && transport.transportMode != MODE_OVERDUB) sendCommand(MPU_CLEAR, 0);
        if (!(e.flags & EV_TRACK_COMMAND)) applyMetaEvent(t, t);
        else if (playTrackCommand(t) != 0) errorStop(t, ERROR_TRACK_COMMAND);
        return true;
    }
    sendRoom(3);
    if (e.flags & EV_MARK) {
        sendMark(t, e);
        return true;
    }
    sendChannelMessage(t, e);
    drawIndex(t);
    return true;
}

// Where a loop starts again: every track's cursor and decoded state as play preparation left them.
struct LoopStart {
    uint16_t mask = 0;
    uint16_t measure = 1;
    uint8_t tempo = 0;
    uint8_t beatsPerMeasure = 4;
    TrackCursor cursorAt[TRACK_COUNT];
    EventRecord eventAt[TRACK_COUNT];
};
LoopStart loopStart;

void keepLoopStart() {
    loopStart.mask = play.playMask;
    loopStart.measure = play.startMeasure;
    loopStart.tempo = tempoInForce();
    loopStart.beatsPerMeasure = song.beatsPerMeasure;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        loopStart.cursorAt[t] = cursor[t];
        loopStart.eventAt[t] = current[t];
    }
}

// Note-offs due now that close the ending pass (before each track's END MEASURE) still go out;
// every track's current delay counts from now.
void sendClosingNoteOffs() {
    for (int t = play.leadTrack; t < TRACK_COUNT; ++t) {
        while (inMask(play.playMask, t) && current[t].delay == 0 && !play.stopRequest) {
            EventRecord& e = current[t];
            if (e.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND)) break;
            if (e.kind == 0x80 || (e.kind == 0x90 && e.data2 == 0)) {
                sendRoom(3);
                e.flags &= uint8_t(~EV_RUNNING_STATUS);
                sendChannelMessage(t, e);
            }
            if (!scanForPlay(t)) break;
        }
    }
}

// Looping: every track continues at the loop's start on the same timeline, so the start measure's
// first tick follows the end's last tick. Play thread; never allocates.
void restartLoop(bool eventsDueNow) {
    if (eventsDueNow) sendClosingNoteOffs();
    chaseAgain();  // the start's program, controllers and bend, as the first pass had them
    play.playMask = loopStart.mask;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (!inMask(loopStart.mask, t)) continue;
        cursor[t] = loopStart.cursorAt[t];
        current[t] = loopStart.eventAt[t];
        play.measureSum[t] = 0;
        setStatusReset(t);
    }
    if (tempoInForce() != loopStart.tempo || song.beatsPerMeasure != loopStart.beatsPerMeasure) {
        // The pass plays at the start's tempo and meter again.
        const bool meter = song.beatsPerMeasure != loopStart.beatsPerMeasure;
        setBeatsPerMeasure(loopStart.beatsPerMeasure);
        setPlayTempo(loopStart.tempo);
        engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
        engineNotify(EngineWindow::ControlPanel, meter ? UM_REFRESH : UM_MEASURE);
    }
    play.leadTrack = lowestTrack(loopStart.mask);
    play.statusOwner = play.leadTrack;
    play.timingCheckOff = loopStart.mask;
    play.pendingTicks = 0;
    for (int t = play.leadTrack; t < TRACK_COUNT; ++t) {
        if (inMask(loopStart.mask, t) && !scanForPlay(t)) return;
        if (inMask(play.playMask, t)) drawIndex(t);
    }
}

// Waits out the rest of the measure that `played` ticks (since a measure start) reached, with its
// clock messages; the clock at its very end is left to the start that follows. False after a stop.
bool finishMeasure(int64_t played) {
    const SongTiming now = songTiming();
    const int64_t measure = now.ticksPerMeasure > 0 ? now.ticksPerMeasure : 1;
    int64_t rest = (measure - played % measure) % measure;
    const int32_t interval = now.clockInterval ? now.clockInterval : 1;
    while (rest > 0) {
        const int32_t step = int32_t(std::min<int64_t>(rest, interval - play.clockTicks));
        if (!waitTicks(play.pendingTicks + step)) return false;
        play.pendingTicks = 0;
        rest -= step;
        play.clockTicks += step;
        if (play.clockTicks >= interval) {
            play.clockTicks = 0;
            if (rest > 0 && !play.softClock) dispatchFromPlay(0xFD);
        }
    }
    return true;
}

ThreadHandle playHandle;
std::atomic<bool> playRunning{false};

void playThreadEntry(void*) {
    playThread();
    playRunning = false;
}

}  // namespace

int32_t quantizeDelay(int32_t d, int32_t grid, int32_t half) {
    if (grid <= 0 || d < 0) return d;
    int32_t q = d / grid, r = d % grid;
    if (r == 0) return d;
    if (q == 0) return d >= half ? grid : 0;
    return r > half ? grid * (q + 1) : grid * q;
}

void setPlayClock(const PlayClock* clock) { playClock = clock; }

void sleepPlayClock(uint32_t ms) {
    if (const PlayClock* clock = playClock.load()) (void)clock->waitUntil(clock->now() + int64_t{ms} * 1000000, nullptr);
    else sleepMilliseconds(ms);
}

void setQuantize(int item) {
    static const uint8_t num[8] = {0, 1, 2, 1, 1, 1, 1, 1};
    static const uint8_t den[8] = {1, 1, 3, 2, 3, 4, 6, 8};
    uint16_t grid = 0;
    if (item > 0 && item < 8) grid = uint16_t(song.timebase * num[item] / den[item]);
    play.quantizeGrid = grid;
}

void errorStop(int t, int code) {
    flushSendBatch();
    if (!play.errorShown) {
        postButtonState(BUTTON_PLAY, BUTTON_UP);
        if (code == ERROR_TIMING)
            engineBoxf('E', EngineWindow::Main, "Timing Error: T%d measure %d totals %d, should be %d", t + 1,
                        int(transport.currentMeasure) - 1, int(play.measureSum[t]), int(songTiming().ticksPerMeasure));
        else
            engineBoxf('E', EngineWindow::Main, "Event Data Error (T%d) at Index %u \nError code=%d", t + 1,
                        unsigned(cursor[t].index - 1), code);
        play.errorShown = true;
        play.stopRequest = true;
        sendCommand(MPU_PLAY_STOP, 0);
        sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    }
    play.stopRequest = true;
}

void endSoundingNotes() {
    if (!releaseSoundingNotes()) return;
    // The next event of every track sends its status again.
    for (int t = 0; t < TRACK_COUNT; ++t) setStatusReset(t);
}

void releaseSustain(bool all) {
    uint32_t held = all ? 0xFFFFu : play.sustainMask.load();
    for (int ch = 0; ch < 16; ++ch) {
        if (!(held & (1u << ch))) continue;
        sendByte(uint8_t(0xB0 + ch), SEND_QUEUE);
        sendByte(64, SEND_QUEUE);
        sendByte(0, SEND_QUEUE_FLUSH);
        setStatusReset(ch);
    }
    play.sustainMask = 0;
}

void prepareContinue() {
    play.clockTicks = 0;
    play.pendingTicks = 0;
    play.errorShown = false;
    for (int32_t& sum : play.measureSum) sum = 0;
    play.timingCheckOff = uint16_t(play.timingCheckOff | play.playMask);
    play.leadTrack = lowestTrack(play.playMask);
    play.statusOwner = play.leadTrack;
    play.sustainMask = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) setStatusReset(t);
}

uint16_t preparePlay(int mode) {
    if (mode == MODE_OVERDUB) {
        uint16_t bit = uint16_t(1u << (record.recordTrack & 15));
        record.overdubTrackBit = bit;
        removeActiveTracks(bit);
    }
    play.clockTicks = 0;
    play.pendingTicks = 0;
    play.errorShown = false;
    // A SysEx dump track is sent by the SysEx dialog, never played.
    uint16_t dumps = 0;
    for (int t = 0; t < TRACK_COUNT; ++t)
        if (tracks.buffer[t] && tracks.size[t] > 0 && tracks.buffer[t][0] == 0xF0) dumps = uint16_t(dumps | (1u << t));
    play.playMask = uint16_t(song.activeTracks & ~dumps);
    resetPositions(0);
    for (int32_t& sum : play.measureSum) sum = 0;
    const uint16_t start = play.startMeasure;
    if (start > 1 && (play.startChanged || songModified)) {
        play.startChanged = false;
        positionSong(int32_t(start - 1) * song.beatsPerMeasure * 4);
        play.positioned = true;
    }
    uint16_t mask = play.playMask;
    if (mask == 0) return 0;
    play.leadTrack = lowestTrack(mask);
    play.statusOwner = play.leadTrack;
    if (play.positioned) {
        transport.currentMeasure = start;
        for (int t = 0; t < TRACK_COUNT; ++t) {
            if (!inMask(mask, t)) continue;
            setStatusReset(t);
            cursor[t].index = located.index[t];
            cursor[t].carry = located.carry[t];
            cursor[t].xferCount = located.xferCount[t];
            cursor[t].restCount = located.restCount[t];
        }
        if (song.songFlags & SONG_EXTERNAL_CONTROL) {
            int32_t p = int32_t(start - 1) * song.beatsPerMeasure * 4;
            sendCommand(MPU_SEND_SYSTEM_MESSAGE, 0);
            sendByte(0xF2, SEND_QUEUE);
            sendByte(uint8_t(p % 128), SEND_QUEUE);
            sendByte(uint8_t((p / 128) & 0x7F), SEND_QUEUE_FLUSH);
        }
        play.timingCheckOff = mask;
        postButtonText(BUTTON_PLAY, " Play");
        chaseToStart(mask);
    } else {
        clearChase();
    }
    // The tempo in force at the start point, the song's own at its beginning.
    setPlayTempo(play.positioned ? chasedTempo() : 0);
    engineNotify(EngineWindow::ControlPanel, UM_MEASURE);
    keepLoopStart();
    for (int t = play.leadTrack; t < TRACK_COUNT; ++t) {
        if (!inMask(play.playMask, t)) continue;
        if (!scanForPlay(t)) {
            // Nothing is played from a song that cannot be decoded.
            play.stopRequest = false;
            return 0;
        }
    }
    postButtonState(BUTTON_PAUSE, PAUSE_UP);
    play.sustainMask = 0;
    play.stopRequest = false;
    return play.playMask;
}

bool loopsInPlay() {
    return (settings.options & OPTION_LOOP) && transport.transportMode == MODE_PLAY && !play.softClock &&
           play.startMeasure < transport.endMeasure;
}

void playThread() {
    prepareLinkThread();
    if (transport.transportMode == MODE_PLAY) handMark(0xFD);
    beginSendBatch();
    sendDropped = false;
    startTimeline();
    if (sendsAhead()) {
        // The first instant is handed over ahead too: the timeline starts one window from now.
        line.baseNs += sendAheadNs();
        keepRewindPoint(-1);
        setSendDeadline(line.baseNs);
    }
    play.loopRequest = false;
    int64_t loopTicks = 0;  // timeline ticks at the last restart: a loop that takes no time stops
    bool loopDueNow = false;  // the loop's end met an event due at that very tick
    for (;;) {
        if (play.playMask == 0 && !play.stopRequest && loopsInPlay() && line.total > loopTicks) {
            // The song ended inside the loop: its last measure plays out, then the loop's start
            // follows as a new start.
            if (!finishMeasure(line.total - loopTicks)) break;
            restartLoop(false);
            loopTicks = line.total;
            play.clockTicks = 0;
            transport.currentMeasure = loopStart.measure;
            transport.beat = 0;
            transport.beatPhase = false;
            dispatchFromPlay(0xFD);
            continue;
        }
        if (play.playMask == 0 || play.stopRequest) break;
        if (play.loopRequest.exchange(false)) {
            if (line.total <= loopTicks) break;
            restartLoop(loopDueNow);
            loopTicks = line.total;
            continue;
        }
        const uint16_t mask = play.playMask;
        const int lead = play.leadTrack;
        int s = lead;
        int32_t m = current[lead].delay;
        for (int t = lead; t < TRACK_COUNT; ++t)
            if (inMask(mask, t) && current[t].delay < m) {
                m = current[t].delay;
                s = t;
            }
        for (int t = lead; t < TRACK_COUNT; ++t)
            if (t != s && inMask(mask, t)) current[t].delay -= m;

        EventRecord& e = current[s];
        e.delay = m;
        bool stopped = false;
        if (!play.softClock) {
            const uint16_t clock = songTiming().clockInterval;
            const int32_t interval = clock ? clock : 1;
            if (play.clockTicks + m >= interval) {
                int32_t r = play.clockTicks + m - interval;
                int32_t step = interval - play.clockTicks;
                if (!waitTicks(play.pendingTicks + step)) {
                    stopped = true;
                } else {
                    play.pendingTicks = 0;
                    dispatchFromPlay(0xFD);
                    play.clockTicks = 0;
                    e.delay = r;
                    while (r > interval && !play.loopRequest) {
                        if (!waitTicks(interval)) {
                            stopped = true;
                            break;
                        }
                        dispatchFromPlay(0xFD);
                        r -= interval;
                        e.delay = r;
                    }
                    play.clockTicks = stopped ? 0 : r;
                }
            } else {
                play.clockTicks += m;
            }
        }
        if (stopped) break;
        if (play.loopRequest) {
            // The restart replaces every track's event; with e due now, all delays count from now.
            loopDueNow = e.delay == 0;
            continue;
        }
        if (s != play.statusOwner) e.flags &= uint8_t(~EV_RUNNING_STATUS);
        if (statusResetSet(s) && !(e.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND))) {
            // A click went out since this event was decoded: its status is sent again. The bit a
            // meta event leaves stays for the message after it.
            clearStatusReset(s);
            e.flags &= uint8_t(~EV_RUNNING_STATUS);
        }
        play.playingTrack = int8_t(s);
        if (!outputEvent(s)) break;
        if (!(e.flags & EV_MARK)) play.statusOwner = uint16_t(s);
        // Also after a stop request: the event was played, and Continue goes on with the next.
        if (inMask(play.playMask, s)) scanForPlay(s);
    }
    play.playingTrack = -1;
    (void)sendInstant();
    endSendBatch();
    if (sendDropped) restoreRewindPoint();
    sendCommand(MPU_ALL_NOTES_OFF, 0);
    endSoundingNotes();
    sendByte(0, SEND_FLUSH);
    if (!play.stopRequest) handMark(0xFC);
    postButtonState(BUTTON_PLAY, BUTTON_UP);
    if (transport.transportMode == MODE_PLAY) {
        devlink.lastCommand = MPU_CLOCK_TO_HOST_OFF;
        handMark(0xFE);
    }
}

bool startPlayThread(bool beepOnPriorityFailure, MarkHandler marks) {
    // A previous play thread ends within one wait slice once stopRequest is set.
    for (int i = 0; i < 400 && playRunning; ++i) sleepMilliseconds(5);
    if (playRunning) return false;
    if (playHandle.started) joinThread(playHandle);
    playMarks.store(marks, std::memory_order_release);
    playRunning = true;
    if (startThread(playHandle, playThreadEntry, nullptr, 16384) != THREAD_OK) {
        playRunning = false;
        return false;
    }
    if (setThreadPriority(playHandle.id, PRIORITY_TIME_CRITICAL, 7) != THREAD_OK && beepOnPriorityFailure)
        beep(800, 1000);
    return true;
}

void joinPlayThread() {
    if (playHandle.started) joinThread(playHandle);
}

bool playThreadRunning() { return playRunning; }

int isBusy() {
    if (transport.transportMode != MODE_IDLE && !play.stopRequest) {
        engineSink().box('W', EngineWindow::Main, "Sorry, I can't do this right now...");
        return 8;
    }
    return 0;
}

}  // namespace vrl
