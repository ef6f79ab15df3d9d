#include "songeditor/arrangement.h"

#include <algorithm>

#include "sequencer/scanner.h"
#include "sequencer/track_store.h"

namespace vrl {

namespace {

// One decoded event of track bytes, with what the edits need of it.
struct Event {
    int32_t at = 0, end = 0;
    EventRecord r;
};

bool isJump(const Event& e) {
    return (e.r.flags & EV_TRACK_COMMAND) && (e.r.status == CMD_XFER || e.r.status == CMD_REST);
}

bool isChannelMessage(const Event& e) { return !(e.r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND)); }

// Decodes bytes[0, size) event by event, up to the END OF TRACK or the end of the bytes; false on
// data that cannot be decoded (a fragment of measures ends without END OF TRACK and is whole).
bool walk(int t, const std::vector<uint8_t>& bytes, std::vector<Event>& out, bool needEnd) {
    out.clear();
    if (bytes.empty()) return !needEnd;
    TrackScan scan;
    scan.cursor.buffer = const_cast<uint8_t*>(bytes.data());
    scan.cursor.limit = int32_t(bytes.size());
    scan.cursor.index = 0;
    scan.cursor.source = SOURCE_TRACK;
    while (scan.cursor.index < scan.cursor.limit) {
        const int32_t at = scan.cursor.index;
        if (scanQuiet(t, scan) != SCAN_OK || scan.cursor.index <= at) return false;
        out.push_back({at, scan.cursor.index, scan.event});
        if (scan.event.flags & EV_END_OF_TRACK) return true;
    }
    return !needEnd;
}

// Where a jump's 0xFF before its command byte lies from the event's start (its distance follows at
// +2 and +3): the old form begins with it, the new one has it after the timing byte and the meta head.
int32_t markerOffset(const std::vector<uint8_t>& bytes, const Event& e) { return bytes[size_t(e.at)] == 0xFF ? 0 : 7; }

int32_t jumpTarget(const Event& e) { return e.end - 6 - int32_t(e.r.argument); }

// The jump that now begins at `at` and ends at `end` targets `target`.
void setJumpTarget(std::vector<uint8_t>& bytes, int32_t marker, int32_t end, int32_t target) {
    const int32_t w = std::clamp(end - 6 - target, 0, 0xFFFF);
    bytes[size_t(marker + 2)] = uint8_t(w & 0xFF);
    bytes[size_t(marker + 3)] = uint8_t((w >> 8) & 0xFF);
}

// The channel status in force before offset p (the last status byte before it; 0 none).
uint8_t statusBefore(const std::vector<uint8_t>& bytes, const std::vector<Event>& events, int32_t p) {
    uint8_t status = 0;
    for (const Event& e : events) {
        if (e.at >= p) break;
        if (isChannelMessage(e) && bytes[size_t(e.at + 1)] >= 0x80) status = e.r.status;
    }
    return status;
}

// Replaces bytes [pos, pos + removed) by `insert`. Jumps after the removed bytes keep their targets (a
// target inside them moves to pos); the event after the edit keeps its channel status.
void splice(int t, std::vector<uint8_t>& bytes, int32_t pos, int32_t removed, const std::vector<uint8_t>& insert,
            bool repairStatus = true) {
    std::vector<Event> old;
    (void)walk(t, bytes, old, false);
    const int32_t delta = int32_t(insert.size()) - removed;
    uint8_t needStatus = 0;
    for (const Event& e : old) {
        if (e.at == pos + removed && isChannelMessage(e) && bytes[size_t(e.at + 1)] < 0x80) needStatus = e.r.status;
    }
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + insert.size());
    out.insert(out.end(), bytes.begin(), bytes.begin() + pos);
    out.insert(out.end(), insert.begin(), insert.end());
    out.insert(out.end(), bytes.begin() + pos + removed, bytes.end());
    for (const Event& e : old) {
        if (!isJump(e) || e.at < pos + removed) continue;
        const int32_t target = jumpTarget(e);
        const int32_t marker = e.at + delta + markerOffset(bytes, e);
        if (target < pos) {
            setJumpTarget(out, marker, e.end + delta, target);
        } else if (target < pos + removed) {
            setJumpTarget(out, marker, e.end + delta, pos);
        } else {
            setJumpTarget(out, marker, e.end + delta, target + delta);
        }
    }
    bytes.swap(out);
    if (!repairStatus || needStatus == 0) return;
    const int32_t next = pos + int32_t(insert.size());
    std::vector<Event> now;
    (void)walk(t, bytes, now, false);
    if (statusBefore(bytes, now, next) != needStatus) splice(t, bytes, next + 1, 0, {needStatus}, false);
}

// The bytes of n empty measures of ticks each: NULL TIMEs, a timing byte and END MEASURE.
std::vector<uint8_t> emptyMeasures(int n, uint32_t ticks) {
    std::vector<uint8_t> out;
    for (int k = 0; k < n; ++k) {
        uint32_t d = ticks;
        for (; d >= 240; d -= 240) out.push_back(0xF8);
        out.push_back(uint8_t(d));
        out.push_back(0xF9);
    }
    return out;
}

// The measure bytes of [first, last] checked: no repeat inside or split.
int range(const MeasureMap& map, int first, int last) {
    const int count = int(map.start.size()) - 1;
    if (first < 0 || last < first || last >= count) return ARRANGE_RANGE;
    for (int c = first; c <= last; ++c)
        if (map.repeat[size_t(c)]) return ARRANGE_REPEAT;
    if (first > 0 && map.repeat[size_t(first - 1)] && map.start[size_t(first)] == map.start[size_t(first - 1)])
        return ARRANGE_REPEAT;
    return ARRANGE_OK;
}

}  // namespace

std::vector<uint8_t> emptyMeasureBytes(int n, uint32_t ticksPerMeasure) { return emptyMeasures(n, ticksPerMeasure); }

int mapMeasures(int t, const std::vector<uint8_t>& track, MeasureMap& map) {
    map = MeasureMap{};
    std::vector<Event> events;
    if (!walk(t, track, events, true)) return ARRANGE_BAD_DATA;
    map.start.push_back(0);
    map.repeat.push_back(0);
    for (const Event& e : events) {
        if ((e.r.flags & EV_MARK) && e.r.data1 == 0xF9) {
            map.start.push_back(e.end);
            map.repeat.push_back(0);
        } else if (isJump(e)) {
            for (int k = 0; k < e.r.data1; ++k) {
                map.repeat.back() = 1;
                map.start.push_back(e.end);
                map.repeat.push_back(0);
            }
        } else if (e.r.flags & EV_END_OF_TRACK) {
            map.endOfTrack = e.at;
        }
    }
    return ARRANGE_OK;
}

int measureCount(int t, const std::vector<uint8_t>& measures) {
    std::vector<Event> events;
    if (!walk(t, measures, events, false)) return 0;
    int n = 0;
    for (const Event& e : events) {
        if ((e.r.flags & EV_MARK) && e.r.data1 == 0xF9) ++n;
        if (isJump(e)) n += e.r.data1;
    }
    return n;
}

int copyMeasures(int t, const std::vector<uint8_t>& track, int first, int last, std::vector<uint8_t>& out) {
    out.clear();
    MeasureMap map;
    if (const int rc = mapMeasures(t, track, map); rc != ARRANGE_OK) return rc;
    if (const int rc = range(map, first, last); rc != ARRANGE_OK) return rc;
    const int32_t from = map.start[size_t(first)], to = map.start[size_t(last + 1)];
    std::vector<Event> events;
    (void)walk(t, track, events, true);
    out.assign(track.begin() + from, track.begin() + to);
    // The first channel message names its status: the measures do not lean on what came before them.
    // Jumps after that byte that reach back over it grow by it.
    int32_t added = -1;
    for (const Event& e : events) {
        if (e.at < from || e.at >= to || !isChannelMessage(e)) continue;
        if (track[size_t(e.at + 1)] < 0x80) {
            added = e.at + 1;
            out.insert(out.begin() + (added - from), e.r.status);
        }
        break;
    }
    for (const Event& e : events) {
        if (!isJump(e) || e.at < from || e.end > to) continue;
        const int32_t shift = added >= 0 && e.at >= added ? 1 : 0;
        const int32_t target = jumpTarget(e);
        setJumpTarget(out, e.at - from + shift + markerOffset(track, e), e.end - from + shift,
                      target - from + (target >= added && added >= 0 ? 1 : 0));
    }
    return ARRANGE_OK;
}

int deleteMeasures(int t, std::vector<uint8_t>& track, int first, int last) {
    MeasureMap map;
    if (const int rc = mapMeasures(t, track, map); rc != ARRANGE_OK) return rc;
    if (const int rc = range(map, first, last); rc != ARRANGE_OK) return rc;
    const int32_t from = map.start[size_t(first)], to = map.start[size_t(last + 1)];
    splice(t, track, from, to - from, {});
    return ARRANGE_OK;
}

int insertMeasures(int t, std::vector<uint8_t>& track, int at, const std::vector<uint8_t>& measures,
                   uint32_t ticksPerMeasure) {
    MeasureMap map;
    if (const int rc = mapMeasures(t, track, map); rc != ARRANGE_OK) return rc;
    const int count = int(map.start.size()) - 1;
    if (at < 0) return ARRANGE_RANGE;
    if (at > count) {
        splice(t, track, map.start[size_t(count)], 0, emptyMeasures(at - count, ticksPerMeasure));
        if (const int rc = mapMeasures(t, track, map); rc != ARRANGE_OK) return rc;
    }
    if (at > 0 && map.repeat[size_t(at - 1)] && at < int(map.start.size()) - 1 &&
        map.start[size_t(at)] == map.start[size_t(at - 1)])
        return ARRANGE_REPEAT;  // between the repeats of one command
    // Jumps of the measures that reach before them start them again at their own first measure.
    std::vector<uint8_t> piece = measures;
    std::vector<Event> events;
    (void)walk(t, piece, events, false);
    for (const Event& e : events)
        if (isJump(e) && jumpTarget(e) < 0) setJumpTarget(piece, e.at + markerOffset(piece, e), e.end, 0);
    splice(t, track, map.start[size_t(at)], 0, piece);
    return ARRANGE_OK;
}

}  // namespace vrl
