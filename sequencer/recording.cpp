#include "sequencer/recording.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "platform/semaphore.h"
#include "platform/timer.h"
#include "sequencer/engine_box.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/remote_control.h"
#include "sequencer/song_change.h"
#include "sequencer/song_image.h"
#include "sequencer/song_values.h"
#include "sequencer/take_timing.h"
#include "sequencer/track_store.h"
#include "sequencer/transport_state.h"
#include "settings/settings.h"

namespace vrl {

RecordState record;
const char* const TEXT_COUNTING = "\xAF Counting \xAE";
const char* const TEXT_ROLLING = "\xAF Rolling \xAE";

namespace {

constexpr int32_t END_RESERVE = 20;   // bytes kept free for the end of a take
constexpr int32_t SYSEX_RESERVE = 8;  // bytes kept free by a SysEx capture
constexpr uint8_t INDEX_RED = 2;      // background of the record track's index cell
constexpr const char* SYSEX_SEM_NAME = "\\SEM32\\SYSEX.SEM";

// The record track's write position, heldChannels and lastWritten are changed only under it; it is
// held for one event (input thread) or one step of the take's start or end (window thread).
std::mutex mergeLock;
uint16_t heldChannels[128];    // per note: bit c set while a note of channel c is held
uint8_t lastWritten = 0;       // channel status in force in the record track (0: none)
bool wroteAny = false;         // the take has written into the track
uint32_t sysexGeneration = 0;  // advanced when a reception starts and ends: a capture of an older one stores nothing
bool sysexWritten = false;     // the reception wrote over the track's earlier bytes
std::atomic<bool> closing{false};  // endTake has begun: only the end mark is still written
std::vector<uint8_t> backup;   // the record track as it was when the take or reception started
int32_t backupLength = 0;      // guarded by mergeLock; backup's bytes are written before it is set

std::atomic<RecordClock> recordClock{nullptr};

uint32_t recordNow() {
    RecordClock clock = recordClock.load();
    return clock ? clock() : timerCounter();
}

bool inTrack(uint16_t mask, int track) { return (mask >> track) & 1u; }

void postIndex(int track) { engineNotify(EngineWindow::Main, UM_DRAW_INDEX, uintptr_t(track), INDEX_RED); }

// The SysEx dialog's semaphore, opened once and kept: the input thread posts it after every
// message it captures. Start-up creates it; nothing is posted while it does not exist.
std::atomic<EventSem*> sysexSem{nullptr};

void postSysExSem() {
    EventSem* sem = openSysExSem();
    if (sem) postEventSem(sem);
}

// Ticks since the take's start (truncated), from the millisecond counter.
int32_t takeTick() {
    const uint32_t elapsed = recordNow() - record.lastEventTime.load();
    const float msPerTick = songTiming().msPerTick;
    if (!(msPerTick > 0.0f)) return 0;
    return int32_t(float(elapsed) / msPerTick);
}

// Appends one byte at the record track's write position; the caller has made room.
inline void put(TrackCursor& c, uint8_t byte) { c.buffer[c.index++] = byte; }

// The take's bytes so far, for copies taken without the lock: stored after the bytes.
void publishWritten(const TrackCursor& c) { record.takeWritten.store(c.index, std::memory_order_release); }

// The note-offs that close every held note (under mergeLock); bounded by `limit`.
void closeHeldNotes(TrackCursor& c, int32_t limit) {
    uint8_t status = 0;
    for (int key = 0; key < 128; ++key) {
        for (int channel = 0; channel < 16 && heldChannels[key]; ++channel) {
            if (!(heldChannels[key] & (1u << channel))) continue;
            const uint8_t want = uint8_t(0x80 | channel);
            const int32_t need = want == status ? 3 : 4;
            if (c.index + need > limit) return;
            put(c, 0x00);
            if (want != status) put(c, want);
            put(c, uint8_t(key));
            put(c, 0x40);
            status = want;
            lastWritten = want;
            heldChannels[key] = uint16_t(heldChannels[key] & ~(1u << channel));
            publishWritten(c);
        }
    }
}

void clearHeld() { std::memset(heldChannels, 0, sizeof heldChannels); }

void setHeld(uint8_t key, uint8_t channel, bool on) {
    if (on) {
        heldChannels[key] = uint16_t(heldChannels[key] | (1u << channel));
    } else {
        heldChannels[key] = uint16_t(heldChannels[key] & ~(1u << channel));
    }
}

bool recordingMode(uint8_t mode) { return mode == MODE_RECORD || mode == MODE_OVERDUB; }

// A set bit of the input channel masks: the channel's events are recorded.
bool channelAccepted(uint8_t channel) {
    return (settings.inputChannels[channel >> 3].load() >> (channel & 7)) & 1u;
}

// The track-full stop: once per take; the standby dialog's Stop Recording ends the take.
void trackIsFull(int track) {
    if (record.trackFull.exchange(true)) return;
    record.lastTakeFull = true;
    engineCommand(EngineWindow::RecordStandby, EngineCommand::StopRecording);
    char text[32];
    std::snprintf(text, sizeof text, "Track %d is full", track + 1);
    engineBox('E', EngineWindow::Main, text, true);
}

// Writes the end of the take: 0xF8s, the XFER for repeats, the final delay and END OF TRACK (under
// mergeLock). True when the take is too long for the XFER of its repeats, which are then left out.
bool writeEndMark(TrackCursor& c, int32_t limit) {
    const int32_t from = record.lastEventTick.load();
    const int32_t bar = songTiming().ticksPerMeasure;
    int32_t tick = takeTick();
    // A take that reached its length ends on its last bar line, whatever the clock's jitter.
    if (recordLengthReached()) tick = std::max(from, int32_t(record.recordLength) * bar);
    if (tick < from) tick = from;
    bool repeats = record.recordRepeats != 0 && !record.trackFull;
    const bool tooLong = repeats && c.index + 7 > 0xFFFF;
    if (tooLong) repeats = false;
    int32_t tail = (repeats ? 13 : 0) + 2;
    if (repeats && c.index + takeTimingSize(from, tick, bar) + tail > limit) repeats = false;
    tail = (repeats ? 13 : 0) + 2;
    int32_t d = 0;
    if (c.index + takeTimingSize(from, tick, bar) + tail <= limit) {
        d = walkTakeTiming(from, tick, bar, [&](uint8_t b) { put(c, b); });
    }
    if (repeats) {
        const int32_t w = c.index + 7;
        static const uint8_t head[] = {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1};
        for (uint8_t b : head) put(c, b);
        put(c, uint8_t(w & 0xFF));
        put(c, uint8_t((w >> 8) & 0xFF));
        put(c, uint8_t(record.recordRepeats & 0xFF));
        put(c, 0xF7);
    }
    if (c.index + 2 <= limit) {
        put(c, uint8_t(d));
        put(c, 0xFC);
    }
    publishWritten(c);
    record.lastEventTick = tick;
    return tooLong;
}

// The start of a take or a reception into track r (window thread, while nothing writes the track):
// its bytes are kept for a cancel, the write position goes to its start. The copy is made outside
// the merge lock, into a buffer that grows only to the largest track.
void beginWriting(int r) {
    if (transport.transportMode == MODE_SYSEX) {
        // A reception still running stores nothing more from here on.
        std::lock_guard<std::mutex> lock(mergeLock);
        ++sysexGeneration;
    }
    int32_t length = song.usedLength[r];
    if (length < 0 || length > tracks.size[r]) length = 0;
    if (backup.size() < size_t(tracks.size[r])) backup.resize(size_t(tracks.size[r]));
    if (length > 0) std::memcpy(backup.data(), tracks.buffer[r], size_t(length));
    std::lock_guard<std::mutex> lock(mergeLock);
    TrackCursor& c = cursor[r];
    c.buffer = tracks.buffer[r];
    c.limit = tracks.size[r];
    c.index = 0;
    publishWritten(c);
    backupLength = length;
    record.trackFull = false;
}

}  // namespace

EventSem* openSysExSem() {
    EventSem* sem = sysexSem.load();
    if (sem) return sem;
    if (openEventSem(SYSEX_SEM_NAME, sem) != SEM_OK) return nullptr;
    EventSem* expected = nullptr;
    if (!sysexSem.compare_exchange_strong(expected, sem)) {
        closeEventSem(sem);
        return expected;
    }
    return sem;
}

void setRecordClock(RecordClock clock) { recordClock = clock; }

void dispatchEndMark() {
    EventRecord mark;
    mark.data1 = 0xFC;
    mark.flags = EV_MARK;
    mark.length = 2;
    if (recordEvent(mark) == 4) recordEnded();
}

TakeState takeState() {
    const uint8_t mode = transport.transportMode;
    if (mode == MODE_SYSEX) return TakeState::Receiving;
    if (!recordingMode(mode)) return TakeState::Idle;
    switch (transport.standbyState) {
    case 1: return TakeState::Armed;
    case 2: return TakeState::CountingOff;
    default: return TakeState::Rolling;
    }
}

bool armTake(uint8_t mode) {
    if (isBusy() || transport.standbyState != 0) return false;
    transport.standbyState = 1;
    transport.transportMode = mode;
    transport.currentMeasure = 1;
    record.lastRecordMode = mode;
    engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
    return true;
}

void setTakeLength(int measures) {
    record.recordLength = uint16_t(measures);
    transport.songMeasures = uint16_t(measures);
}

void setupTake(const TakeSetup& s) {
    if (s.track >= 0) record.recordTrack = uint16_t(s.track & 0x0F);
    setTakeLength(s.measures);
    record.recordRepeats = uint16_t(s.repeats);
    if (s.channels >= 0) {
        settings.inputChannels[0] = uint8_t(s.channels & 0xFF);
        settings.inputChannels[1] = uint8_t((s.channels >> 8) & 0xFF);
        (void)sendCommand(MPU_CHANNELS_LOW, settings.inputChannels[0]);
        (void)sendCommand(MPU_CHANNELS_HIGH, settings.inputChannels[1]);
        settingsChanged = 1;
    }
    if (s.countOffBars >= 0) settings.leadIn = uint8_t(s.countOffBars * 2);
}

void disarmTake() {
    if (transport.standbyState != 1) return;
    transport.standbyState = 0;
    transport.transportMode = MODE_IDLE;
}

bool retake() {
    if (isBusy() || transport.standbyState != 0) return false;
    const uint8_t mode = record.lastRecordMode;
    if (mode == 0) {
        engineSink().box('W', EngineWindow::Main, "You must set up a Record or Overdub first...");
        return false;
    }
    transport.transportMode = mode;
    transport.standbyState = 1;
    engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
    startTake();
    return true;
}

void startTake() {
    const int r = record.recordTrack & 0x0F;
    const uint8_t mode = transport.transportMode;
    play.playMask = 0;
    beginWriting(r);
    {
        std::lock_guard<std::mutex> lock(mergeLock);
        clearHeld();
        lastWritten = 0;
        wroteAny = false;
        closing = false;
        record.lastTakeFull = false;
        record.countOff = 0;
        record.pendingStart = 0;
        record.lastEventTick = 0;
        record.mergedEvents = 0;
        record.lastEventTime = recordNow();
    }
    if ((song.transpose != 0 || (song.songFlags & SONG_VELOCITY_LEVELING)) && inTrack(song.enabledTracks, r)) {
        engineSink().box('W', EngineWindow::Main, " !WARNING - TRANS/VELOC ON!");
    }
    if (mode == MODE_OVERDUB) {
        (void)preparePlay(MODE_OVERDUB);
    } else {
        setPlayTempo(0);  // a take starts at the song's start: its own tempo, not one played last
        sendCommand(MPU_ACTIVE_TRACKS, 0);
    }
    postIndex(r);
    transport.currentMeasure = 1;
    play.stopRequest = false;
    // The click sounds through standby, the count-off and the take; the user may switch it off in standby.
    if (record.clickWithTake) setMetronome(true);
    sendCommand(MPU_CLOCK_TO_HOST_ON, 0);
    transport.beatPhase = false;
    transport.beat = 0;
    sendCommand(MPU_RECORD_STANDBY, 0);
    engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
    postButtonState(mode == MODE_OVERDUB ? BUTTON_OVERDUB : BUTTON_RECORD, BUTTON_DOWN);
    postButtonState(BUTTON_PAUSE, PAUSE_UP);
}

void startRecording() {
    if (transport.standbyState == 0) return;
    const uint8_t leadIn = settings.leadIn;
    if (metronome.metronomeOn && leadIn != 0) {
        record.countOff = uint8_t(song.beatsPerMeasure * (leadIn / 2) + 1);
        transport.standbyState = 2;
        engineNotify(EngineWindow::RecordStandby, UM_STANDBY_TEXT, uintptr_t(TEXT_COUNTING));
    } else {
        transport.standbyState = 0;
        beginRolling();
    }
}

void stopRecording() {
    stopTake();
    transport.transportMode = MODE_IDLE;
    transport.standbyState = 0;
}

void countOffBeat() {
    if (record.countOff == 0 || transport.standbyState != 2) return;
    const uint8_t left = uint8_t(record.countOff - 1);
    record.countOff = left;
    if (left == 1) sendCommand(MPU_STOPPED_INPUT_ON, 0);
    if (left == 0) {
        beginRolling();
        metronome.clickFrequency = CLICK_FIRST_HZ;
        metronome.clickVelocity = CLICK_FIRST_VELOCITY;
        transport.standbyState = 0;
    }
}

void beginRolling() {
    const bool overdub = transport.transportMode == MODE_OVERDUB;
    record.pendingStart = overdub ? MPU_OVERDUB_START : MPU_RECORD_START;
    if (overdub) postButtonState(BUTTON_PLAY, BUTTON_DOWN);
    engineNotify(EngineWindow::RecordStandby, UM_STANDBY_TEXT, uintptr_t(TEXT_ROLLING));
    transport.startTime = timerCounter();
    // The interface passes MIDI data only with input enabled; without a count-off nothing enabled it.
    sendCommand(MPU_STOPPED_INPUT_ON, 0);
    sendCommand(record.pendingStart, 0);
}

void markTakeStart() {
    std::lock_guard<std::mutex> lock(mergeLock);
    record.lastEventTime = recordNow();
    record.lastEventTick = 0;
}

bool recordLengthReached() {
    return recordingMode(transport.transportMode) && transport.standbyState == 0 &&
           transport.currentMeasure - 1 == record.recordLength;
}

int recordEvent(const EventRecord& e) {
    const int r = record.recordTrack & 0x0F;
    const bool endMark = (e.flags & EV_MARK) && e.data1 == 0xFC;
    int full = -1;           // track number to report full
    bool badData = false;
    {
        std::unique_lock<std::mutex> lock(mergeLock);
        const uint8_t mode = transport.transportMode;
        TrackCursor& c = cursor[r];
        const int32_t size = tracks.size[r];
        if (endMark) {
            if (mode == MODE_CANCELLED) return 4;
            if (!recordingMode(mode) || !c.buffer) return 0;
            const bool repeatsDropped = writeEndMark(c, size);
            lock.unlock();
            // The box waits for the user: shown without the lock the window thread takes to stop a take.
            if (repeatsDropped) {
                engineBoxf('W', EngineWindow::Main, "Track %d is too long for repeats; the take is kept without them",
                            r + 1);
            }
            postIndex(r);
            return 4;
        }
        const uint8_t standby = transport.standbyState;
        const bool counting = standby == 2;
        const bool taking = recordingMode(mode) && standby != 1 && !closing && c.buffer;
        if (taking && c.index >= size - END_RESERVE && !record.trackFull) {
            full = r;
        } else {
            lock.unlock();
            if (matchRemoteEvent(e) != 0) return 0;
            if (!taking || record.trackFull || !channelAccepted(e.status & 0x0F)) return 0;
            lock.lock();
            if (closing || !recordingMode(transport.transportMode)) return 0;

            const int32_t from = record.lastEventTick;
            int32_t tick = from;
            if (!counting) tick = std::max(from, takeTick());
            const int32_t bar = songTiming().ticksPerMeasure;
            const bool note = e.kind == 0x80 || e.kind == 0x90;
            const bool enabled = inTrack(song.enabledTracks, r);
            const uint8_t status = uint8_t(e.kind | (e.status & 0x0F));
            const bool sendStatus = !((e.flags & EV_RUNNING_STATUS) && !counting && status == lastWritten);
            int dataBytes = 0;
            switch (e.kind) {
            case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: dataBytes = 2; break;
            case 0xC0: case 0xD0: dataBytes = 1; break;
            default: badData = true; break;
            }
            // A note off whose note on the take did not record (played before it) is left out.
            const bool noteOff = e.kind == 0x80 || (e.kind == 0x90 && (e.data2 & 0x7F) == 0);
            if (noteOff && !(heldChannels[e.data1 & 0x7F] & (1u << (e.status & 0x0F)))) return 0;
            if (!badData) {
                uint8_t key = e.data1 & 0x7F;
                uint8_t velocity = e.data2 & 0x7F;
                if (e.kind == 0x90 && velocity != 0 && enabled && (song.songFlags & SONG_VELOCITY_LEVELING)) {
                    int v = 64 + song.velocityAdjust;
                    velocity = uint8_t(v < 1 ? 1 : v > 127 ? 127 : v);
                }
                int transposed = -1;
                const int transpose = song.transpose;
                if (note && transpose != 0 && enabled) {
                    const int t = key + transpose;
                    if (t >= 0 && t <= 127) transposed = t;
                }
                const int32_t need = takeTimingSize(from, tick, bar) + 1 + (sendStatus ? 1 : 0) + dataBytes +
                                     (transposed >= 0 ? 3 : 0);
                if (c.index + need > size - END_RESERVE) {
                    full = record.trackFull ? -1 : r;
                } else {
                    put(c, uint8_t(walkTakeTiming(from, tick, bar, [&](uint8_t b) { put(c, b); })));
                    if (sendStatus) put(c, status);
                    lastWritten = status;
                    put(c, key);
                    if (dataBytes == 2) put(c, note ? velocity : uint8_t(e.data2 & 0x7F));
                    const uint8_t channel = status & 0x0F;
                    if (note) setHeld(key, channel, e.kind == 0x90 && velocity != 0);
                    if (transposed >= 0) {
                        put(c, 0x00);
                        put(c, uint8_t(transposed));
                        put(c, velocity);
                        setHeld(uint8_t(transposed), channel, e.kind == 0x90 && velocity != 0);
                    }
                    wroteAny = true;
                    publishWritten(c);
                    record.lastEventTick = tick;
                    record.mergedEvents.fetch_add(1);
                }
            }
        }
    }
    if (full >= 0) {
        trackIsFull(full);
        return 0;
    }
    if (badData) {
        char line[64];
        std::snprintf(line, sizeof line, "Incorrect data received (X'%X') at T%d:%u", unsigned(e.kind), r + 1,
                      unsigned(cursor[CURSOR_INPUT].index));
        traceLine(line);
        endTake();
        return 0;
    }
    postIndex(r);
    return 0;
}

void endTake() {
    const uint8_t mode = transport.transportMode;
    if (!recordingMode(mode) || closing.exchange(true)) return;
    const bool overdub = mode == MODE_OVERDUB;
    record.pendingStart = overdub ? MPU_OVERDUB_STOP : MPU_RECORD_STOP;
    const int r = record.recordTrack & 0x0F;
    {
        std::lock_guard<std::mutex> lock(mergeLock);
        TrackCursor& c = cursor[r];
        if (c.buffer) closeHeldNotes(c, tracks.size[r] - 15);
        clearHeld();
    }
    // Without the driver the stop is the program's own, so the take still gets its end.
    if (sendCommand(record.pendingStart, 0) == LINK_NOT_CONNECTED) softCommand(record.pendingStart);
    if (overdub) postButtonState(BUTTON_PLAY, BUTTON_UP);
}

void recordEnded() {
    const uint8_t mode = transport.transportMode;
    const bool cancelled = mode == MODE_CANCELLED;
    const int r = record.recordTrack & 0x0F;
    {
        std::lock_guard<std::mutex> lock(mergeLock);
        if (cancelled) {
            // A cancelled take leaves the track as it was, also after events of its count-off.
            if (wroteAny && tracks.buffer[r] && backupLength <= tracks.size[r]) {
                std::memcpy(tracks.buffer[r], backup.data(), size_t(backupLength));
            }
            cursor[r].index = song.usedLength[r] >= 2 ? song.usedLength[r] - 2 : 0;
            trackChanged(r);
            transport.stopTime = transport.startTime.load();
        } else {
            song.usedLength[r] = cursor[r].index;
            trackChanged(r);
            transport.stopTime = timerCounter();
            songModified = true;
        }
        wroteAny = false;
    }
    char line[64];
    const long elapsed = long(transport.stopTime - transport.startTime);
    std::snprintf(line, sizeof line, "T%d Record stopped: %02ld.%-2.2ld secs", r + 1, elapsed / 1000,
                  elapsed % 1000);
    traceLine(line);
    setMetronome(false);
    sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    sendInputMode();
    record.trackFull = false;
    record.countOff = 0;
    engineNotify(EngineWindow::RecordStandby, UM_STANDBY_DISMISS);
    const uint16_t bit = record.overdubTrackBit.exchange(0);
    if (bit) addActiveTracks(bit);
    engineNotify(EngineWindow::Main, UM_REDRAW, 0x54);
    if (!cancelled) {
        transport.songMeasures = transport.currentMeasure.load();
        setTrackMeasures(r, transport.currentMeasure);
    }
    postButtonState(record.lastRecordMode == MODE_OVERDUB ? BUTTON_OVERDUB : BUTTON_RECORD, BUTTON_UP);
    engineCommand(EngineWindow::SongEditor, EngineCommand::PlayEnded);
    transport.transportMode = MODE_IDLE;
    closing = false;
    beep(75, 40);
}

void stopTake() {
    postButtonState(BUTTON_RECORD, BUTTON_UP);
    postButtonState(BUTTON_PLAY, BUTTON_UP);
    const uint8_t mode = transport.transportMode;
    const int r = record.recordTrack & 0x0F;
    if (mode == MODE_SYSEX) {
        sendCommand(MPU_SYSEX_OFF, 0);
        int32_t count = 0;
        {
            // A message still coming is not kept: the track ends after the last whole one.
            std::lock_guard<std::mutex> lock(mergeLock);
            ++sysexGeneration;
            TrackCursor& c = cursor[r];
            c.index = record.sysexKept;
            if (c.index != 0 && tracks.buffer[r] && c.index + 2 <= tracks.size[r]) {
                tracks.buffer[r][c.index++] = 0x00;
                tracks.buffer[r][c.index++] = 0xFC;
                song.usedLength[r] = c.index;
            } else if (c.index == 0 && sysexWritten && tracks.buffer[r] && backupLength <= tracks.size[r]) {
                std::memcpy(tracks.buffer[r], backup.data(), size_t(backupLength));
            }
            sysexWritten = false;
            count = c.index;
            trackChanged(r);
        }
        if (record.trackFull) {
            engineBox('E', engineWindowOpen(EngineWindow::Sysex) ? EngineWindow::Sysex : EngineWindow::Main, "Track Overflow");
        } else {
            engineNotify(EngineWindow::Sysex, UM_SYSEX_STATUS, SYSEX_RECEIVED, uintptr_t(count));
            beep(75, 35);
        }
        record.trackFull = false;
        transport.standbyState = 0;
        transport.transportMode = MODE_IDLE;
        postSysExSem();
        return;
    }
    if (transport.standbyState != 0 || record.countOff != 0) {
        {
            std::lock_guard<std::mutex> lock(mergeLock);
            record.countOff = 0;
            transport.transportMode = MODE_CANCELLED;
            transport.standbyState = 0;
            cursor[r].index = song.usedLength[r] >= 2 ? song.usedLength[r] - 2 : 0;
        }
        sendCommand(MPU_RECORD_CANCEL, 0);
        sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
        return;
    }
    if (recordingMode(mode)) endTake();
}

void beginSysExReceive(int track) {
    const int r = track & 0x0F;
    record.recordTrack = uint16_t(r);
    beginWriting(r);
    std::lock_guard<std::mutex> lock(mergeLock);
    sysexWritten = false;
    ++sysexGeneration;
    record.sysexKept = 0;
    transport.transportMode = MODE_SYSEX;
}

namespace {

// The next byte of a SysEx message from the input stream. The interface's marks (clock,
// acknowledgement, system message) are dispatched on the way, as the MIDI line lets real-time bytes
// interleave; any other status byte ends the message early and is given back for the next message.
// False when the message ended that way or the program is closing.
bool nextSysExByte(uint8_t& byte, MarkHandler marks) {
    for (;;) {
        byte = readInputByte();
        if (transport.closing) return false;
        if (byte == 0xFD || byte == 0xFE || byte == 0xFF) {
            marks(byte, 1);
            continue;
        }
        if (byte < 0x80 || byte == 0xF7) return true;
        unreadInputByte();
        return false;
    }
}

}  // namespace

void captureSysEx(bool store, MarkHandler marks) {
    uint8_t byte = 0xF0;
    if (!store || transport.transportMode != MODE_SYSEX) {
        while (nextSysExByte(byte, marks) && byte != 0xF7) {
        }
        return;
    }
    const int r = record.recordTrack & 0x0F;
    engineNotify(EngineWindow::Sysex, UM_SYSEX_STATUS, SYSEX_RECEIVING);
    uint32_t generation = 0;
    int32_t start = 0;
    {
        std::lock_guard<std::mutex> lock(mergeLock);
        generation = sysexGeneration;
        start = cursor[r].index;
    }
    // Only whole messages stay in the track: an unfinished one, or one an input overflow cut, is
    // taken back to its 0xF0. The lock is taken per byte, as the reads block until the device delivers.
    const uint32_t gaps = inputGaps();
    bool cut = false;
    for (;;) {
        cut = cut || inputGaps() != gaps;
        if (!cut) {
            std::lock_guard<std::mutex> lock(mergeLock);
            TrackCursor& c = cursor[r];
            if (generation == sysexGeneration && !record.trackFull) {
                if (tracks.buffer[r] && c.index >= 0 && c.index < tracks.size[r] - SYSEX_RESERVE) {
                    tracks.buffer[r][c.index++] = byte;
                    sysexWritten = true;
                    record.sysexProgress.fetch_add(1, std::memory_order_relaxed);
                } else {
                    record.trackFull = true;
                    c.index = start;
                }
            }
        }
        if (byte == 0xF7) break;
        if (!nextSysExByte(byte, marks)) {
            // Cut short (or the program closes): the unfinished message is not kept.
            {
                std::lock_guard<std::mutex> lock(mergeLock);
                if (generation == sysexGeneration) cursor[r].index = start;
            }
            if (!transport.closing) postSysExSem();
            return;
        }
    }
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(mergeLock);
        if (cut && generation == sysexGeneration) cursor[r].index = start;
        if (!cut && generation == sysexGeneration && !record.trackFull) {
            song.usedLength[r] = cursor[r].index;
            trackChanged(r);
            record.sysexKept = cursor[r].index;
            kept = true;
        }
    }
    if (kept) {
        engineNotify(EngineWindow::Main, UM_DRAW_INDEX, uintptr_t(r), INDEX_RED);
        songModified = true;
    }
    postSysExSem();
}

void recordTimingOverflow() {
    // Only a take that rolls has a timeline; a dump or an idle track is not written.
    if (!recordingMode(transport.transportMode) || transport.standbyState == 1) return;
    const int r = record.recordTrack & 0x0F;
    std::lock_guard<std::mutex> lock(mergeLock);
    TrackCursor& c = cursor[r];
    if (!c.buffer || c.index + 1 > tracks.size[r] - END_RESERVE) return;
    put(c, 0xF8);
    publishWritten(c);
    record.lastEventTick = record.lastEventTick + 240;
}

int32_t copyTrackAsItStands(int t, uint8_t* into, int32_t capacity) {
    if (t < 0 || t >= TRACK_COUNT || !into || capacity < 2) return 0;
    const uint8_t* bytes = tracks.buffer[t];
    if (!bytes) return 0;
    // Only the window thread starts and cancels a take or a reception, so the mode holds for the
    // copy; the writer only appends past the length it published, and nothing waits for the copy.
    const uint8_t mode = transport.transportMode;
    const bool recordTrack = t == (record.recordTrack & 0x0F);
    const bool writing = (recordingMode(mode) || mode == MODE_SYSEX) && recordTrack;
    int32_t count = song.usedLength[t];
    if (mode == MODE_CANCELLED && recordTrack) {
        bytes = backup.data();  // the input thread may be putting these back now
        count = backupLength;
    } else if (writing) {
        count = mode == MODE_SYSEX ? record.sysexKept.load() : record.takeWritten.load(std::memory_order_acquire);
    }
    count = std::clamp<int32_t>(count, 0, std::min(tracks.size[t], writing ? capacity - 2 : capacity));
    std::memcpy(into, bytes, size_t(count));
    if (writing) {
        into[count++] = 0x00;
        into[count++] = 0xFC;
    }
    return count;
}

void clearRecordState() {
    record.recordLength = 8;
    record.recordRepeats = 0;
    record.recordTrack = 0;
}

}  // namespace vrl
