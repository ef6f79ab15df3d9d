// Song positioning: each active track is decoded from its start, its loops simulated, until the
// target time is reached; with target -1 the same walk counts the measures of every track.
//
// The walk is kept short by an index: per track, the walk's state (index, ticks, loop counters,
// decoded record) before each step that reaches a new measure, taken whenever the track changes
// by one pass over its bytes (measure_index.h; one quiet walk over the whole track where the pass
// cannot, e.g. for loops), or recorded by an import as it writes the track, with the same entries.
// A walk to T starts from the last state with fewer ticks than T; from there the steps are those
// of the walk from the start, so the results are the same.
#include "sequencer/positioning.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "devlink/engine_sink.h"
#include "sequencer/engine_box.h"
#include "sequencer/measure_index.h"
#include "sequencer/play_state.h"
#include "sequencer/scan_inline.h"
#include "sequencer/scanner.h"
#include "sequencer/song_values.h"
#include "sequencer/track_store.h"
#include "sequencer/transport_state.h"

namespace vrl {

LocatedPositions located;

namespace {

// The walk over a shared cursor (scanNext) or over a TrackScan of its own.
struct SharedTrack {
    int t;
    TrackCursor& cur() { return cursor[t]; }
    EventRecord& ev() { return current[t]; }
    int next() { return scanNextInline(t); }
};

struct OwnTrack {
    int t;
    TrackScan& s;
    TrackCursor& cur() { return s.cursor; }
    EventRecord& ev() { return s.event; }
    [[gnu::always_inline]] int next() { return scanQuietInline(t, s); }
};

// Decodes forward, adding delays to a, until a >= target. False on a decoding error.
template <class W>
bool walkForward(W& w, int64_t& a, int64_t target) {
    while (a < target) {
        if (w.next() != SCAN_OK) return false;
        a += w.ev().delay;
        if (w.ev().flags & EV_END_OF_TRACK) return false;
    }
    return true;
}

// Simulates the XFER or REST just decoded; a is the time walked, T the target.
// False when the track cannot be walked further.
template <class W>
bool simulateLoop(W& w, int64_t& a, int64_t T) {
    TrackCursor& c = w.cur();
    const EventRecord e = w.ev();
    const int32_t i = c.index;
    const int32_t s = i - 6 - int32_t(e.argument);
    if (s < 0 || s >= i) return false;  // a jump outside the track: nothing to repeat
    int64_t length = 0;
    c.index = s;
    while (c.index < i) {
        if (w.next() != SCAN_OK || (w.ev().flags & EV_END_OF_TRACK)) {
            c.index = i;
            return false;
        }
        length += w.ev().delay;
    }
    c.index = i;
    int n = e.data1;
    while (n > 0) {
        a += length;
        if (a >= T) {
            a -= length;
            c.index = s;
            if (!walkForward(w, a, T)) return false;
            break;
        }
        n--;
    }
    uint8_t counter = n == 0 ? 0xFF : uint8_t(n - 1);
    if (e.status == CMD_XFER)
        c.xferCount = counter;
    else
        c.restCount = counter;
    return true;
}

enum class Walked { Reached, Ended, Stopped };

// The walk of one track until a >= T; before each step, step(a) sees the state, and seen(event)
// each event the step decoded first.
template <class W, class Step, class Seen>
Walked walkTrack(W& w, int64_t& a, int64_t T, Step&& step, Seen&& seen) {
    while (a < T) {
        step(a);
        if (w.next() != SCAN_OK) return Walked::Stopped;
        const EventRecord& e = w.ev();
        seen(e);
        a += e.delay;
        if (isLoopCommand(e)) {
            if (!simulateLoop(w, a, T)) return Walked::Stopped;
            continue;
        }
        if ((e.flags & EV_END_OF_TRACK) && e.data1 == 0xFC) {
            w.cur().index -= e.length;  // at the END OF TRACK again
            return Walked::Ended;
        }
    }
    return Walked::Reached;
}

struct TrackIndex {
    std::vector<WalkState> states;  // ticks rising; the first is the track's start
    std::atomic<bool> stale{true};  // set without the lock, also by the input thread
    bool usable = false;  // built, and its walk showed no message (else every walk is the full one)
    bool recorded = false;  // taken from the writer of the track, not walked
    // The walk from the last entry decodes only the END OF TRACK: the state after it, for the
    // measure count.
    bool counted = false;
    IndexEnd end;
    const uint8_t* buffer = nullptr;
    int32_t size = 0;
    int32_t usedLength = 0;
};

std::mutex indexLock;  // guards the table
TrackIndex trackIndex[TRACK_COUNT];
LoadWalk* loadWalks = nullptr;  // where the builds report their walks (a native load), or null
bool buildsHeld = false;

// Indexes recorded while the tracks were written, for the next build of each.
struct OfferedIndex {
    std::vector<WalkState> states;
    IndexEnd end;
    const uint8_t* buffer = nullptr;
    int32_t size = 0;
    int32_t usedLength = 0;
    int64_t measure = 0;
    bool valid = false;
};
OfferedIndex offered[TRACK_COUNT];

LoadWalk* reportOf(int t) { return loadWalks != nullptr ? &loadWalks[t] : nullptr; }

// The measure length the index is kept for.
int64_t indexMeasure() { return std::max<int64_t>(1, int64_t{song.beatsPerMeasure} * song.timebase); }

// Takes the index offered for track t when it was recorded for the track as it stands.
bool takeOffered(int t) {
    OfferedIndex& o = offered[t];
    if (!o.valid) return false;
    o.valid = false;
    if (loadWalks != nullptr || o.buffer != tracks.buffer[t] || o.size != tracks.size[t] ||
        o.usedLength != song.usedLength[t] || o.measure != indexMeasure())
        return false;
    TrackIndex& x = trackIndex[t];
    x.states.swap(o.states);
    x.stale = false;
    x.usable = true;
    x.recorded = true;
    x.counted = true;
    x.end = o.end;
    x.buffer = o.buffer;
    x.size = o.size;
    x.usedLength = o.usedLength;
    return true;
}

// The index of a track without loops in one pass over its bytes (measure_index.h); false when
// the track must be walked.
bool recordIndex(int t, TrackIndex& x, LoadWalk* report) {
    MeasureIndexRecorder r;
    r.states.swap(x.states);  // the entries' room is kept from build to build
    r.start(t, tracks.buffer[t], tracks.size[t], indexMeasure());
    const bool done = r.recordStored(song.usedLength[t], report);
    r.states.swap(x.states);
    if (!done) {
        x.states.clear();
        return false;
    }
    r.keepEnd(x.end);
    x.counted = true;
    x.usable = true;
    return true;
}

// One quiet walk over the whole track, keeping the state before each step into a new measure.
void walkIndex(int t, LoadWalk* report) {
    TrackIndex& x = trackIndex[t];
    TrackScan s;
    s.cursor.buffer = tracks.buffer[t];
    s.cursor.limit = tracks.size[t];
    s.cursor.source = SOURCE_TRACK;
    const int64_t measure = indexMeasure();
    WalkState pending;
    keepWalkState(pending, s, 0);
    x.states.push_back(pending);
    bool pendingKept = true;
    int64_t pendingEnd = measure;  // the end of the measure in which pending lies
    int64_t a = 0;
    OwnTrack w{t, s};
    bool looped = false;  // or anything else a pass over the used bytes may decode otherwise
    if (report) report->metas.clear();
    const Walked walked = walkTrack(w, a, INT32_MAX, [&](int64_t now) {
        if (now >= pendingEnd) {
            if (!pendingKept) x.states.push_back(pending);
            pendingKept = true;
            pendingEnd = (now / measure + 1) * measure;
        }
        // Only a step that may reach the next measure needs the state before it: one of at most
        // 240 ticks (a timing byte, a timing overflow) near the end of the measure, or one with
        // 0xFF (a track command or meta event, perhaps a loop). The END OF TRACK's is kept too.
        const TrackCursor& c = s.cursor;
        if (now + MAX_PLAIN_STEP < pendingEnd && c.index >= 0 && c.index + 1 < c.limit &&
            c.buffer[c.index] != 0xFF && c.buffer[c.index + 1] != 0xFF && c.buffer[c.index + 1] != 0xFC)
            return;
        keepWalkState(pending, s, now);
        pendingKept = false;
    }, [&](const EventRecord& e) {
        if (report) report->seen(e, s.dataPosition, song.usedLength[t], looped);
    });
    if (!pendingKept) x.states.push_back(pending);
    x.usable = !s.reported;
    if (report) {
        // Straight through the used bytes: the walk decoded what one pass over them decodes.
        report->straight = walked == Walked::Ended && !looped && !s.reported &&
                           int64_t{s.cursor.index} + s.event.length == song.usedLength[t];
        report->end = s;
    }
}

// Builds track t's index: by one pass over its bytes where it can (fast), else by the walk.
// With a report, the walk's is put there.
bool buildIndex(int t, LoadWalk* report, bool fast = true) {
    TrackIndex& x = trackIndex[t];
    x.states.clear();
    x.stale = false;
    x.recorded = false;
    x.counted = false;
    x.buffer = tracks.buffer[t];
    x.size = tracks.size[t];
    x.usedLength = song.usedLength[t];
    if (fast && x.size >= 2 && x.buffer[0] == 0x00 && x.buffer[1] == 0xFC) {
        // An empty track: the walk keeps the start and the same state before its END OF TRACK,
        // which it decodes last.
        x.states.assign(2, WalkState{});
        x.end = IndexEnd{};
        EventRecord& e = x.end.state.event;
        e.length = 2;
        e.data1 = 0xFC;
        e.flags = EV_MARK | EV_END_OF_TRACK;
        x.end.lastByte = 0xFC;
        x.end.lengthBytes = 1;
        x.counted = true;
        x.usable = true;
        if (report) {
            report->metas.clear();
            report->straight = song.usedLength[t] == 2;
            report->end = TrackScan{};
            report->end.cursor.buffer = tracks.buffer[t];
            report->end.cursor.limit = tracks.size[t];
            report->end.event = e;
            report->end.lastByte = x.end.lastByte;
            report->end.lengthBytes = x.end.lengthBytes;
        }
        return true;
    }
    if (fast && recordIndex(t, x, report)) return true;
    walkIndex(t, report);
    return false;
}

bool indexCurrent(int t) {
    const TrackIndex& x = trackIndex[t];
    return !x.stale && x.buffer == tracks.buffer[t] && x.size == tracks.size[t] &&
           x.usedLength == song.usedLength[t];
}

// Puts track t in the state the walk from its start has before the step at `w`.
void restore(int t, const WalkState& w) {
    TrackCursor& c = cursor[t];
    c.index = w.index;
    c.xferCount = w.xferCount;
    c.restCount = w.restCount;
    EventRecord& e = current[t];
    EventRecord r = w.event;
    constexpr uint8_t editorBits = EV_EDITOR_1 | EV_EDITOR_2;
    r.flags = uint8_t((r.flags & ~editorBits) | (e.flags & editorBits));
    r.reserved0 = e.reserved0;
    r.reserved20 = e.reserved20;
    if (!(w.written & WROTE_LAST_STATUS)) r.lastStatus = e.lastStatus;
    if (!(w.written & WROTE_CHANNEL)) r.channel = e.channel;
    if (!(w.written & WROTE_ARGUMENT)) r.argument = e.argument;
    if (!(w.written & WROTE_DATA_LENGTH)) r.dataLength = e.dataLength;
    e = r;
    if (w.statusReset)
        setStatusReset(t);
    else
        clearStatusReset(t);
}

// Walks track t to T (> 0) from the latest indexed state before T, or from its start.
// useIndex: the index is current.
Walked walkTo(int t, int64_t& a, int64_t T, bool useIndex) {
    SharedTrack w{t};
    a = 0;
    if (useIndex) {
        const TrackIndex& x = trackIndex[t];
        if (x.usable) {
            auto it = std::lower_bound(x.states.begin(), x.states.end(), T,
                                       [](const WalkState& s, int64_t target) { return s.ticks < target; });
            if (it == x.states.end() && x.counted) {
                // From the last entry the walk decodes the END OF TRACK and ends.
                restore(t, x.end.state);
                scanner.lastByte[t] = x.end.lastByte;
                scanner.lengthBytes[t] = x.end.lengthBytes;
                a = x.end.state.ticks;
                return Walked::Ended;
            }
            if (it != x.states.begin()) {
                const WalkState& from = *(it - 1);
                restore(t, from);
                a = from.ticks;
            }
        }
    }
    return walkTrack(w, a, T, [](int64_t) {}, [](const EventRecord&) {});
}

void position(int32_t p, bool useIndex) {
    int64_t T;
    const uint16_t timebase = song.timebase;
    if (p == -1) {
        T = INT32_MAX;
    } else {
        postButtonText(BUTTON_PLAY, "locating");
        T = int64_t(timebase / 4) * p;
    }
    resetPositions(0);
    const uint16_t measureTicks = songTiming().ticksPerMeasure;
    const int64_t ticksPerMeasure = measureTicks ? measureTicks : 1;
    uint16_t mask = play.playMask;
    // The input thread neither waits for the table nor builds it: without the lock it walks in full.
    std::unique_lock<std::mutex> lock(indexLock, std::defer_lock);
    if (useIndex) {
        if (onInputThread())
            useIndex = lock.try_lock();
        else
            lock.lock();
    }
    const bool build = useIndex && !onInputThread();
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const uint16_t bit = uint16_t(1u << t);
        located.measures[t] = 0;
        if (!(song.activeTracks & bit)) continue;
        TrackCursor& c = cursor[t];
        c.source = SOURCE_TRACK;
        bool current = useIndex && indexCurrent(t);
        if (build && !current) {
            buildIndex(t, reportOf(t));
            current = true;
        }
        int64_t a = 0;
        if (T > 0 && walkTo(t, a, T, current) == Walked::Ended) {
            int64_t m = a / ticksPerMeasure;
            located.measures[t] = uint16_t(m > 0xFFFF ? 0xFFFF : m);
            mask = uint16_t(mask & ~bit);
        }
        if (p > 0) {
            int64_t carry = a > T ? a - T : 0;
            c.carry = uint16_t(carry > 0xFFFF ? 0xFFFF : carry);
            located.index[t] = c.index;
            located.carry[t] = c.carry;
            located.xferCount[t] = c.xferCount;
            located.restCount[t] = c.restCount;
            setStatusReset(t);
        }
    }
    if (lock.owns_lock()) lock.unlock();
    play.playMask = mask;
    if (p > 0) {
        transport.currentMeasure = uint16_t(T / ticksPerMeasure + 1);
        transport.beat = uint8_t((T % ticksPerMeasure) / (timebase ? timebase : 1));
        if (mask == 0) {
            engineBox('W', EngineWindow::Main, "Song Positioning beyond end of track(s)");
            return;
        }
        postButtonText(BUTTON_PLAY, "SP ready");
        play.timingCheckOff = uint16_t(play.timingCheckOff | mask);
        return;
    }
    uint16_t longest = 1;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        setTrackMeasures(t, located.measures[t]);
        if (located.measures[t] > longest) longest = located.measures[t];
    }
    transport.songMeasures = longest;
    engineNotify(EngineWindow::Jumbo, UM_REFRESH);
}

}  // namespace

void positionSong(int32_t p) { position(p, true); }

void positionSongByWalk(int32_t p) { position(p, false); }

void reportIndexWalks(LoadWalk* walks) {
    std::lock_guard<std::mutex> lock(indexLock);
    loadWalks = walks;
}

void trackIndexChanged(int t) {
    for (int k = 0; k < TRACK_COUNT; ++k) {
        if (t != k && t >= 0) continue;
        trackIndex[k].stale = true;
        // Where the track was positioned is no place in its new bytes: the next play positions again.
        located.index[k] = 0;
        located.carry[k] = 0;
        located.xferCount[k] = 0xFF;
        located.restCount[k] = 0xFF;
    }
    play.startChanged = true;
    // The input thread (a take's end) leaves the building to the next positioning elsewhere.
    if (onInputThread()) return;
    std::lock_guard<std::mutex> lock(indexLock);
    for (int k = 0; k < TRACK_COUNT; ++k) {
        if (t != k && t >= 0) continue;
        if (buildsHeld)
            offered[k].valid = false;
        else if (!takeOffered(k))
            buildIndex(k, reportOf(k));
    }
}

void holdIndexBuilds(bool hold) {
    std::lock_guard<std::mutex> lock(indexLock);
    buildsHeld = hold;
}

void offerTrackIndexes(MeasureIndexRecorder* recorders) {
    std::lock_guard<std::mutex> lock(indexLock);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        MeasureIndexRecorder& r = recorders[t];
        OfferedIndex& o = offered[t];
        o.valid = r.finish() && r.track() == t && r.length() == song.usedLength[t];
        if (!o.valid) continue;
        o.states.swap(r.states);
        r.keepEnd(o.end);
        o.buffer = r.buffer();
        o.size = r.size();
        o.usedLength = song.usedLength[t];
        o.measure = r.measureTicks();
    }
}

std::vector<WalkState> trackIndexEntries(int t, bool* recorded) {
    std::lock_guard<std::mutex> lock(indexLock);
    if (t < 0 || t >= TRACK_COUNT) return {};
    if (recorded) *recorded = trackIndex[t].recorded;
    return trackIndex[t].states;
}

bool rebuildTrackIndex(int t, bool fast, LoadWalk* report) {
    if (t < 0 || t >= TRACK_COUNT) return false;
    std::lock_guard<std::mutex> lock(indexLock);
    return buildIndex(t, report, fast);
}

void resetPositions(int32_t startIndex) {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        TrackCursor& c = cursor[t];
        c.buffer = tracks.buffer[t];
        c.limit = tracks.size[t];
        c.index = startIndex;
        c.xferCount = 0xFF;
        c.restCount = 0xFF;
        c.carry = 0;
        EventRecord& e = current[t];
        e.data1 = 0;
        e.data2 = 0;
        e.status = 0;
        e.kind = 0;
    }
    scanner.statusResetMask.store(0);
    for (int32_t& sum : play.measureSum) sum = 0;
    transport.currentMeasure = 1;
}

}  // namespace vrl
