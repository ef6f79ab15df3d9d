// Song positioning: each active track is decoded from its start, its loops simulated, until the
// target time is reached; with target -1 the same walk counts the measures of every track.
#include "sequencer/positioning.h"

#include <cstdint>

#include "sequencer/app_windows.h"
#include "sequencer/input_thread.h"
#include "sequencer/playback.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "ui/window.h"

namespace vrl {

LocatedPositions located;

namespace {

bool isLoopCommand(const EventRecord& e) {
    return (e.flags & EV_TRACK_COMMAND) && (e.status == CMD_XFER || e.status == CMD_REST);
}

// Decodes track t from cursor[t].index forward, adding delays to a, until a >= target or index
// reaches `stop` (when stop >= 0). False on a decoding error.
bool walkForward(int t, int64_t& a, int64_t target, int32_t stop) {
    while (a < target && (stop < 0 || cursor[t].index < stop)) {
        if (scanNext(t) != SCAN_OK) return false;
        a += current[t].delay;
        if (current[t].flags & EV_END_OF_TRACK) return false;
    }
    return true;
}

// Simulates the XFER or REST just decoded on track t; a is the time walked, T the target.
// False when the track cannot be walked further.
bool simulateLoop(int t, int64_t& a, int64_t T) {
    TrackCursor& c = cursor[t];
    const EventRecord e = current[t];
    const int32_t i = c.index;
    const int32_t s = i - 6 - int32_t(e.argument);
    if (s < 0 || s >= i) return false;  // a jump outside the track: nothing to repeat
    int64_t length = 0;
    c.index = s;
    while (c.index < i) {
        if (scanNext(t) != SCAN_OK || (current[t].flags & EV_END_OF_TRACK)) {
            c.index = i;
            return false;
        }
        length += current[t].delay;
    }
    c.index = i;
    int n = e.data1;
    while (n > 0) {
        a += length;
        if (a >= T) {
            a -= length;
            c.index = s;
            if (!walkForward(t, a, T, -1)) return false;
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

}  // namespace

void positionSong(int32_t p) {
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
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const uint16_t bit = uint16_t(1u << t);
        located.measures[t] = 0;
        if (!(song.activeTracks & bit)) continue;
        TrackCursor& c = cursor[t];
        c.source = SOURCE_TRACK;
        int64_t a = 0;
        while (T > 0 && a < T) {
            if (scanNext(t) != SCAN_OK) break;
            const EventRecord& e = current[t];
            a += e.delay;
            if (isLoopCommand(e)) {
                if (!simulateLoop(t, a, T)) break;
                continue;
            }
            if ((e.flags & EV_END_OF_TRACK) && e.data1 == 0xFC) {
                int64_t m = a / ticksPerMeasure;
                located.measures[t] = uint16_t(m > 0xFFFF ? 0xFFFF : m);
                c.index -= e.length;  // at the END OF TRACK again
                mask = uint16_t(mask & ~bit);
                break;
            }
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
    play.playMask = mask;
    if (p > 0) {
        transport.currentMeasure = uint16_t(T / ticksPerMeasure + 1);
        transport.beat = uint8_t((T % ticksPerMeasure) / (timebase ? timebase : 1));
        if (mask == 0) {
            engineBox('W', appWindows.main, "Song Positioning beyond end of track(s)");
            return;
        }
        postButtonText(BUTTON_PLAY, "SP ready");
        play.timingCheckOff = uint16_t(play.timingCheckOff | mask);
        return;
    }
    uint16_t longest = 1;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        cursor[t].measures = located.measures[t];
        if (located.measures[t] > longest) longest = located.measures[t];
    }
    transport.songMeasures = longest;
    if (appWindows.jumbo != 0) post(appWindows.jumbo, UM_REFRESH);
}

}  // namespace vrl
