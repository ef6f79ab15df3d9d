#include "eventeditor/block_ops.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "eventeditor/edit_history.h"
#include "eventeditor/event_line.h"
#include "eventeditor/event_view.h"
#include "eventeditor/track_writer.h"
#include "sequencer/scanner.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/window_ops.h"

namespace vrl {

namespace {

bool displayOnly(const EventRecord& r) { return (r.flags & (SEPARATOR_LINE | HEADER_LINE)) != 0; }

bool channelEvent(const EventRecord& r) {
    return !displayOnly(r) && !(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND));
}

// The event has no status byte of its own in the track.
bool reliesOnRunningStatus(const EventRecord& r) {
    return channelEvent(r) && ((r.flags & EV_RUNNING_STATUS) || (r.reserved20 & IMPLICIT_STATUS));
}

bool isJump(const EventRecord& r) {
    return !displayOnly(r) && (r.flags & EV_TRACK_COMMAND) && (r.status == CMD_XFER || r.status == CMD_REST);
}

bool sameNote(const EventRecord& a, const EventRecord& b) {
    return (a.status & 0x0F) == (b.status & 0x0F) && a.data1 == b.data1;
}

// Leaves LAST_RECORD on the final record alone and makes lineCount match the records. moveJumps
// and refreshEventList stop at that flag, so one left in the middle would hide the records behind
// it from them.
void markLast(EditorState& e) {
    for (EventRecord& r : e.events) r.reserved20 &= ~LAST_RECORD;
    if (!e.events.empty()) e.events.back().reserved20 |= LAST_RECORD;
    e.lineCount = static_cast<int32_t>(e.events.size());
}

}  // namespace

bool isNoteOn(const EventRecord& r) { return channelEvent(r) && r.kind == 0x90 && r.data2 != 0; }
bool isNoteOff(const EventRecord& r) {
    return channelEvent(r) && (r.kind == 0x80 || (r.kind == 0x90 && r.data2 == 0));
}

int32_t matchingNoteOff(const EditorState& e, int32_t on) {
    if (on < 0 || size_t(on) >= e.events.size() || !isNoteOn(e.events[size_t(on)])) return -1;
    const EventRecord& n = e.events[size_t(on)];
    for (size_t i = size_t(on) + 1; i < e.events.size(); ++i)
        if (isNoteOff(e.events[i]) && sameNote(e.events[i], n)) return static_cast<int32_t>(i);
    return -1;
}

int32_t matchingNoteOn(const EditorState& e, int32_t off) {
    if (off < 0 || size_t(off) >= e.events.size() || !isNoteOff(e.events[size_t(off)])) return -1;
    const EventRecord& n = e.events[size_t(off)];
    for (int32_t i = off - 1; i >= 0; --i) {
        const EventRecord& r = e.events[size_t(i)];
        if (!sameNote(r, n)) continue;
        if (isNoteOff(r)) return -1;
        if (isNoteOn(r)) return i;
    }
    return -1;
}

// Must be called before the edit: the jump offsets and the start of the tail are computed from the
// old records, sizes and workingLength.
void moveJumps(EditorState& e, int32_t from, int32_t p, int32_t n) {
    if (n == 0) return;
    // A distance counts back from 6 bytes before the end of the jump. With past 106 and distance
    // 40 the target is 60. Inserting 4 bytes at 70 leaves the target alone, and the distance grows
    // to 44; inserting 4 at 50 moves both ends, and it stays 40. Deleting 20 from 50 on puts the
    // target at 50, and the distance becomes 106 - 20 - 6 - 50 = 30.
    auto newDistance = [p, n](int64_t past, int64_t distance) -> int64_t {
        const int64_t target = past - 6 - distance;
        int64_t moved = target;
        if (target > p) moved = n > 0 ? target + n : (target < p - n ? p : target + n);
        return past + n - 6 - moved;
    };
    int32_t offset = recordOffset(e, from);
    for (size_t i = size_t(std::max(0, from)); i < e.events.size(); ++i) {
        EventRecord& r = e.events[i];
        const int32_t bytes = recordBytes(r);
        if (isJump(r)) {
            const int64_t w = newDistance(int64_t{offset} + bytes, r.argument);
            if (w >= 0 && w <= 0xFFFF) r.argument = static_cast<uint16_t>(w);
        }
        offset += bytes;
        if (r.reserved20 & LAST_RECORD) break;
    }
    // The tail: walk its events with the scratch cursor; a jump's distance is at past - 4.
    std::vector<uint8_t>& tail = e.sectionTail;
    if (tail.empty()) return;
    const int32_t tailStart = e.workingLength - e.sectionStart - static_cast<int32_t>(tail.size());
    TrackCursor& c = cursor[CURSOR_SCRATCH];
    // The scratch cursor and its current event are shared, so both are saved here and restored
    // after the loop; leave the loop with break, not return.
    const TrackCursor savedCursor = c;
    const EventRecord savedCurrent = current[CURSOR_SCRATCH];
    pointCursor(CURSOR_SCRATCH, tail.data(), static_cast<int32_t>(tail.size()), SOURCE_TRACK);
    current[CURSOR_SCRATCH] = EventRecord{};
    current[CURSOR_SCRATCH].lastStatus = e.tailStatus;  // the tail may begin in running status
    clearStatusReset(CURSOR_SCRATCH);
    while (c.index < c.limit) {
        const int32_t start = c.index;
        const int rc = scanNext(CURSOR_SCRATCH);
        const EventRecord& r = current[CURSOR_SCRATCH];
        // Bad data is stepped over, but a scan that does not advance ends the walk, which would
        // otherwise never finish.
        if ((rc != SCAN_OK && rc != SCAN_BAD_DATA) || c.index <= start) break;
        // The walk covers the tail from its start, so jumps before p must be passed over:
        // fitTailStatus inserts in the middle of the tail.
        if ((r.flags & EV_TRACK_COMMAND) && (r.status == CMD_XFER || r.status == CMD_REST) &&
            (!(r.flags & EV_META) || r.dataLength == 9) && tailStart + start >= p) {
            const int32_t at = c.index - 4;
            const int64_t w = newDistance(int64_t{tailStart} + c.index, r.argument);
            if (w >= 0 && w <= 0xFFFF) {
                tail[size_t(at)] = static_cast<uint8_t>(w);
                tail[size_t(at) + 1] = static_cast<uint8_t>(w >> 8);
            }
        }
        if (r.flags & EV_END_OF_TRACK) break;
    }
    c = savedCursor;
    current[CURSOR_SCRATCH] = savedCurrent;
}

namespace {

// Removes record i and its line.
void removeRecord(EditorState& e, int32_t i) {
    releaseCopies(&e.events[size_t(i)], 1);
    e.events.erase(e.events.begin() + i);
    listDeleteRange(e.list, i, 1);
    markLast(e);
}

// Inserts record r as record i with its line.
void insertRecord(EditorState& e, int32_t i, const EventRecord& r) {
    e.events.insert(e.events.begin() + i, r);
    listInsertItems(e.list, i, {std::string()});
    markLast(e);
}

}  // namespace

// The records get the separator lines a list built from the track shows: one before each header
// line, before END OF TRACK and before what stands at track index 0, one after each END MEASURE.
// Only the lines between the first and the last that change are replaced.
void fitSeparators(EditorState& e) {
    EventRecord line{};
    line.flags = SEPARATOR_LINE;
    std::vector<EventRecord> wanted;
    wanted.reserve(e.events.size() + 16);
    uint32_t index = static_cast<uint32_t>(e.sectionStart);
    for (const EventRecord& r : e.events) {
        if (r.flags & SEPARATOR_LINE) continue;
        if ((r.flags & (HEADER_LINE | EV_END_OF_TRACK)) || index == 0) wanted.push_back(line);
        wanted.push_back(r);
        if (!displayOnly(r) && (r.flags & EV_MARK) && r.data1 == 0xF9) wanted.push_back(line);
        index += static_cast<uint32_t>(recordBytes(r));
    }
    const auto same = [](const EventRecord& a, const EventRecord& b) {
        return (a.flags & SEPARATOR_LINE) ? (b.flags & SEPARATOR_LINE) != 0
                                          : std::memcmp(&a, &b, sizeof a) == 0;
    };
    const size_t n = std::min(wanted.size(), e.events.size());
    size_t head = 0;
    while (head < n && same(wanted[head], e.events[head])) ++head;
    if (head == wanted.size() && head == e.events.size()) return;
    size_t tail = 0;
    while (tail < n - head && same(wanted[wanted.size() - 1 - tail], e.events[e.events.size() - 1 - tail])) ++tail;
    const int32_t from = static_cast<int32_t>(head);
    const int32_t oldCount = static_cast<int32_t>(e.events.size() - head - tail);
    const auto first = wanted.begin() + std::ptrdiff_t(head), last = wanted.end() - std::ptrdiff_t(tail);
    e.events.erase(e.events.begin() + from, e.events.begin() + from + oldCount);
    e.events.insert(e.events.begin() + from, first, last);
    listDeleteRange(e.list, from, oldCount);
    listInsertItems(e.list, from, std::vector<std::string>(size_t(last - first)));
    markLast(e);
}

namespace {

// A header record right before `pos` (separators between allowed) that no event follows any more goes.
// Returns how many records before pos were removed.
int32_t dropOrphanHeader(EditorState& e, int32_t pos) {
    // Looks back and forward over separators. The header stays only if the next record is a
    // channel event with its own status byte and the same status; an event in running status, a
    // meta event or the end of the records makes it go. Later rows then move up by one, which the
    // result tells the caller.
    int32_t j = pos - 1;
    while (j >= 0 && (e.events[size_t(j)].flags & SEPARATOR_LINE)) --j;
    if (j < 0 || !(e.events[size_t(j)].flags & HEADER_LINE)) return 0;
    size_t k = size_t(j) + 1;
    while (k < e.events.size() && (e.events[k].flags & SEPARATOR_LINE)) ++k;
    if (k < e.events.size() && channelEvent(e.events[k]) && !reliesOnRunningStatus(e.events[k]) &&
        e.events[k].status == e.events[size_t(j)].status)
        return 0;
    removeRecord(e, j);
    return 1;
}

// The first channel event from `pos` on gets its status byte back when the status in force before
// it (that of the channel event before it; none at the section start) is another one.
void repairRunningStatus(EditorState& e, int32_t pos) {
    size_t i = size_t(std::max(0, pos));
    for (; i < e.events.size(); ++i) {
        const EventRecord& r = e.events[i];
        if (channelEvent(r) || (r.flags & EV_END_OF_TRACK)) break;
    }
    if (i >= e.events.size() || !channelEvent(e.events[i]) || !reliesOnRunningStatus(e.events[i])) return;
    uint8_t inForce = e.entryStatus;
    for (size_t j = i; j-- > 0;) {
        if (channelEvent(e.events[j])) {
            inForce = e.events[j].status;
            break;
        }
    }
    EventRecord& n = e.events[i];
    if (inForce == n.status) return;
    moveJumps(e, static_cast<int32_t>(i) + 1, recordOffset(e, static_cast<int32_t>(i)), 1);
    n.flags &= ~EV_RUNNING_STATUS;
    n.reserved20 &= ~IMPLICIT_STATUS;
    fitLength(n);
    e.workingLength += 1;
    EventRecord header = n;
    header.flags |= HEADER_LINE;
    header.length = 0;
    header.reserved0 = 0;
    header.reserved20 &= ~LAST_RECORD;
    // A header line right before it (separators between) becomes its header.
    size_t h = i;
    while (h > 0 && (e.events[h - 1].flags & SEPARATOR_LINE)) --h;
    if (h > 0 && (e.events[h - 1].flags & HEADER_LINE)) {
        e.events[h - 1] = header;
    } else {
        insertRecord(e, static_cast<int32_t>(i), header);
    }
}

}  // namespace

void fitTailStatus(EditorState& e) {
    std::vector<uint8_t>& tail = e.sectionTail;
    if (tail.empty()) return;
    // The section ends with the status of its last channel event, or with entryStatus if it has
    // none. If that is 0x90 and the tail's first channel event runs on 0x92, a 0x92 byte goes into
    // the tail.
    uint8_t endStatus = e.entryStatus;
    for (size_t i = e.events.size(); i-- > 0;) {
        if (channelEvent(e.events[i])) {
            endStatus = e.events[i].status;
            break;
        }
    }
    if (endStatus == e.tailStatus) return;
    // The tail's first channel event: with running status it takes its status byte.
    TrackCursor& c = cursor[CURSOR_SCRATCH];
    const TrackCursor savedCursor = c;
    const EventRecord savedCurrent = current[CURSOR_SCRATCH];
    pointCursor(CURSOR_SCRATCH, tail.data(), static_cast<int32_t>(tail.size()), SOURCE_TRACK);
    current[CURSOR_SCRATCH] = EventRecord{};
    current[CURSOR_SCRATCH].lastStatus = e.tailStatus;
    clearStatusReset(CURSOR_SCRATCH);
    int32_t at = -1;
    while (c.index < c.limit) {
        const int32_t start = c.index;
        if (scanNext(CURSOR_SCRATCH) != SCAN_OK || c.index <= start) break;
        const EventRecord& r = current[CURSOR_SCRATCH];
        if (r.flags & EV_END_OF_TRACK) break;
        // These events are passed over; the first channel event ends the search whether or not it
        // needs the byte.
        if (r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND)) continue;
        if (r.flags & EV_RUNNING_STATUS) at = start + 1;
        break;
    }
    c = savedCursor;
    current[CURSOR_SCRATCH] = savedCurrent;
    if (at < 0) return;
    const int32_t tailStart = e.workingLength - e.sectionStart - static_cast<int32_t>(tail.size());
    // Starting behind the last record corrects only jumps in the tail. This comes before the byte
    // goes in and workingLength grows, because the tail's start is derived from both sizes.
    moveJumps(e, static_cast<int32_t>(e.events.size()), tailStart + at, 1);
    tail.insert(tail.begin() + at, e.tailStatus);
    e.workingLength += 1;
}

// Sums the sizes of the records before i, so the result is relative to the section start. An i
// past the end gives the length of all records, and a negative i gives 0.
int32_t recordOffset(const EditorState& e, int32_t i) {
    int32_t offset = 0;
    const int32_t end = std::min<int32_t>(i, static_cast<int32_t>(e.events.size()));
    for (int32_t k = 0; k < end; ++k) offset += recordBytes(e.events[size_t(k)]);
    return offset;
}

void rerenderLine(EditorState& e, int32_t) { eventsChanged(e); }

void adjustTransfer(EditorState& e, char mode) {
    if (mode == '+') {
        const int32_t p = std::clamp(e.firstSelected, 0, e.lineCount - 1);
        // For row 0 the point passed on is one lower: with an offset of 0 it is -1, so a target of
        // 0 counts as behind it and moves along. For other rows a target equal to the offset
        // stays.
        editorShared.selectionOffset = recordOffset(e, p + 1);
        // Bytes put before the first event leave a jump to it on it; elsewhere a jump to the
        // insertion point takes the inserted bytes in.
        moveJumps(e, p + 1, editorShared.selectionOffset - (p == 0 ? 1 : 0), e.selectedBytes);
    } else {
        // The jumps inside the block are about to go, so the correction starts at blockEnd.
        editorShared.selectionOffset = recordOffset(e, e.firstSelected);
        moveJumps(e, e.blockEnd, editorShared.selectionOffset, -e.selectedBytes);
    }
}

namespace {
int insertRecordsNow(EditorState& e, const EventRecord* records, int32_t count);
int deleteBlockNow(EditorState& e);
}  // namespace

// A measure that inserting the records after line firstSelected would leave of another length
// than the one it has: its number, the ticks it would total and those it has. False when every
// measure keeps its length (or the insertion point lies in no closed measure).
bool measureWouldChange(EditorState& e, const EventRecord* records, int32_t count, int& number, int32_t& total,
                        int32_t& length) {
    if (e.events.empty()) return false;
    const int32_t at = std::clamp(e.firstSelected, 0, std::max(0, e.lineCount - 2)) + 1;
    int32_t end = at;
    const int32_t n = static_cast<int32_t>(e.events.size());
    while (end < n && !((e.events[size_t(end)].flags & EV_MARK) && e.events[size_t(end)].data1 == 0xF9 &&
                        !displayOnly(e.events[size_t(end)])))
        ++end;
    if (end >= n) return false;
    length = linePlace(e, end).measureTicks + e.events[size_t(end)].delay;
    const int32_t next = nextEvent(e, at);
    int32_t ticks = linePlace(e, next).measureTicks;  // the measure's ticks before the insertion point
    number = linePlace(e, next).measureNumber;
    for (int32_t k = 0; k < count; ++k) {
        const EventRecord& r = records[k];
        if (displayOnly(r) || (r.flags & EV_END_OF_TRACK)) continue;
        ticks += r.delay;
        if ((r.flags & EV_MARK) && r.data1 == 0xF9) {
            if (ticks != length) {
                total = ticks;
                return true;
            }
            ticks = 0;
            ++number;
        }
    }
    total = ticks + length - linePlace(e, next).measureTicks;
    return total != length;
}

int insertRecords(EditorState& e, const EventRecord* records, int32_t count) {
    int number = 0;
    int32_t total = 0, length = 0;
    if (count > 0 && measureWouldChange(e, records, count, number, total, length) &&
        messageBoxf('C', e.window, "Measure %d would total %d ticks instead of %d; go on?", number,
                    static_cast<int>(total), static_cast<int>(length)) != MB_RESULT_YES) {
        editorShared.skipNextTransferAdjust = false;
        return 8;
    }
    beginEdit(e);
    const int rc = insertRecordsNow(e, records, count);
    if (rc == 0) commitEdit(e);
    else cancelEdit(e);
    return rc;
}

int deleteBlock(EditorState& e) {
    beginEdit(e);
    const int rc = deleteBlockNow(e);
    if (rc == 0) commitEdit(e);
    else cancelEdit(e);
    return rc;
}

namespace {

// A pasted jump keeps its distance when its target lies among the pasted records; one that
// pointed elsewhere would land anywhere in this track, so it jumps to the first pasted record.
void fitPastedJumps(std::vector<EventRecord>& run) {
    std::vector<int32_t> starts;
    int32_t offset = 0;
    for (const EventRecord& r : run) {
        if (!displayOnly(r)) starts.push_back(offset);
        offset += recordBytes(r);
    }
    offset = 0;
    for (EventRecord& r : run) {
        const int32_t past = offset + recordBytes(r);
        if (isJump(r)) {
            const int32_t target = past - 6 - r.argument;
            if (!std::binary_search(starts.begin(), starts.end(), target))
                r.argument = static_cast<uint16_t>(std::max(0, past - 6));
        }
        offset = past;
    }
}

int insertRecordsNow(EditorState& e, const EventRecord* records, int32_t count) {
    // An insert dialog's XFER has its distance computed for where it lands.
    const bool ownDistances = editorShared.skipNextTransferAdjust;
    editorShared.skipNextTransferAdjust = false;  // the inserted records are never corrected
    if (count <= 0 || e.events.empty()) return 8;
    if (int64_t{count + e.lineCount} * 24 >= e.capacityBytes) {
        messageBox('W', e.window, "The work space is exhausted; please save and re-edit the track");
        return 8;
    }
    setBusyPointer(1);
    // Never behind the last record (END OF TRACK).
    e.firstSelected = std::clamp(e.firstSelected, 0, std::max(0, e.lineCount - 2));
    const int32_t at = e.firstSelected + 1;
    std::vector<EventRecord> added;
    added.reserve(size_t(count));
    int32_t bytes = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (records[k].flags & EV_END_OF_TRACK) continue;  // an END OF TRACK inside the section would cut it
        EventRecord r = records[k];
        r.reserved20 &= ~LAST_RECORD;
        if (!displayOnly(r)) fitLength(r);
        bytes += recordBytes(r);
        added.push_back(r);
    }
    if (added.empty()) {
        setBusyPointer(0);
        return 8;
    }
    if (!ownDistances) fitPastedJumps(added);
    e.selectedBytes = bytes;
    adjustTransfer(e, '+');
    acquireCopies(added.data(), static_cast<int32_t>(added.size()));
    e.events.insert(e.events.begin() + at, added.begin(), added.end());
    const int32_t n = static_cast<int32_t>(added.size());
    if (listInsertItems(e.list, at, std::vector<std::string>(size_t(n))) != n && !e.tooBig)
        messageBox('E', e.window, "INSERTITEM err on Clipboard");
    markLast(e);
    e.workingLength += bytes;
    // Running status on both sides of the insertion; a header cut off from its event goes.
    const int32_t before = e.lineCount;
    repairRunningStatus(e, at);
    const int32_t after = at + n + (e.lineCount - before);
    repairRunningStatus(e, after);
    dropOrphanHeader(e, at);
    fitSeparators(e);
    setBusyPointer(0);
    refreshEventList(e);
    return 0;
}

}  // namespace

void setDelay(EditorState& e, int32_t i, int32_t delay) {
    if (e.events[size_t(i)].delay == delay) return;
    const int32_t before = recordBytes(e.events[size_t(i)]);
    // Whole 240s become NULL TIMEs before the event, as a list built from the track shows them.
    const int32_t nulls = delay / 240;
    EventRecord changed = e.events[size_t(i)];
    changed.delay = delay % 240;
    if ((changed.flags & EV_MARK) && changed.length == 1) changed.length = 2;  // a bare mark takes a timing byte
    fitLength(changed);
    const int32_t delta = nulls + recordBytes(changed) - before;
    if (delta != 0) {
        moveJumps(e, i + 1, recordOffset(e, i), delta);
        e.workingLength += delta;
    }
    e.events[size_t(i)] = changed;
    if (nulls == 0) return;
    EventRecord nullTime{};
    nullTime.flags = EV_MARK;
    nullTime.data1 = nullTime.kind = 0xF8;
    nullTime.delay = 240;
    nullTime.length = 1;
    nullTime.status = changed.status;
    nullTime.lastStatus = changed.lastStatus;
    // Before the event's header line: the status byte follows the NULL TIMEs in the track.
    int32_t at = i;
    if (at > 0 && (e.events[size_t(at) - 1].flags & HEADER_LINE)) --at;
    e.events.insert(e.events.begin() + at, size_t(nulls), nullTime);
    listInsertItems(e.list, at, std::vector<std::string>(size_t(nulls)));
    markLast(e);
}

bool carriesDelay(const EventRecord& r) {
    return !displayOnly(r) && !((r.flags & EV_TRACK_COMMAND) && !(r.flags & EV_META));
}

int32_t nextEvent(const EditorState& e, int32_t i) {
    const int32_t n = static_cast<int32_t>(e.events.size());
    while (i < n - 1 && !carriesDelay(e.events[size_t(i)])) ++i;
    return std::min(i, n - 1);
}

namespace {

// Deletes records [firstSelected, blockEnd) and gives their time to the next remaining event of
// the measure: every event after the block keeps its place in its measure. Whole measures removed
// take their time with them; a block from inside one measure into a later one leaves that later
// measure's length.
void deleteRun(EditorState& e) {
    // A first event with its own status takes its header line along.
    const EventRecord& f = e.events[size_t(e.firstSelected)];
    if (channelEvent(f) && !reliesOnRunningStatus(f) && e.firstSelected > 0 &&
        (e.events[size_t(e.firstSelected) - 1].flags & HEADER_LINE))
        --e.firstSelected;
    e.selectedCount = e.blockEnd - e.firstSelected;
    e.selectedBytes = 0;
    for (int32_t i = e.firstSelected; i < e.blockEnd; ++i) e.selectedBytes += recordBytes(e.events[size_t(i)]);
    // Ticks of the first removed event's measure before it, and the place of the next event in its own.
    int32_t first = e.firstSelected;
    while (first < e.blockEnd && displayOnly(e.events[size_t(first)])) ++first;
    const int32_t next = nextEvent(e, e.blockEnd);
    int32_t delay = e.events[size_t(next)].delay;
    if (first < e.blockEnd) {
        const int32_t head = linePlace(e, first).measureTicks;
        const int32_t place = linePlace(e, next).measureTicks + e.events[size_t(next)].delay;
        delay = std::max(0, place - head);
    }
    adjustTransfer(e, '-');
    releaseCopies(e.events.data() + e.firstSelected, e.selectedCount);
    e.events.erase(e.events.begin() + e.firstSelected, e.events.begin() + e.blockEnd);
    listDeleteRange(e.list, e.firstSelected, e.selectedCount);
    markLast(e);
    e.workingLength -= e.selectedBytes;
    e.placesStale = true;
    setDelay(e, next - e.selectedCount, delay);
    repairRunningStatus(e, e.firstSelected);
    const int32_t at = e.firstSelected - dropOrphanHeader(e, e.firstSelected);
    e.blockEnd = e.firstSelected = std::min(at, e.lineCount - 1);
    e.placesStale = true;
}

constexpr uint32_t DELETE_MARK = 0x20;  // in reserved20 while a deletion runs

int deleteBlockNow(EditorState& e) {
    editorShared.skipNextTransferAdjust = false;
    if (e.events.empty()) return 8;
    // The last record (END OF TRACK, or the end of the section) stays.
    e.blockEnd = std::min(e.blockEnd, e.lineCount - 1);
    e.firstSelected = std::clamp(e.firstSelected, 0, e.blockEnd);
    if (e.blockEnd <= e.firstSelected) return 8;
    for (int32_t i = e.firstSelected; i < e.blockEnd; ++i) {
        if (e.events[size_t(i)].flags & HEADER_LINE) {
            if (messageBox('C', e.window, "Warning! Delete Channel Status?") != MB_RESULT_YES) return 8;
            break;
        }
    }
    // Notes of which the block holds one end only: their other ends may go along.
    std::vector<int32_t> partners;
    for (int32_t i = e.firstSelected; i < e.blockEnd; ++i) {
        const EventRecord& r = e.events[size_t(i)];
        if (isNoteOn(r)) {
            const int32_t off = matchingNoteOff(e, i);
            if (off >= e.blockEnd) partners.push_back(off);
        } else if (isNoteOff(r)) {
            const int32_t on = matchingNoteOn(e, i);
            if (on >= 0 && on < e.firstSelected) partners.push_back(on);
        }
    }
    if (!partners.empty() &&
        messageBoxf('C', e.window, "The block holds only one end of %d note(s); delete their other ends too?",
                    static_cast<int>(partners.size())) != MB_RESULT_YES)
        partners.clear();
    setBusyPointer(1);
    for (int32_t i = e.firstSelected; i < e.blockEnd; ++i) e.events[size_t(i)].reserved20 |= DELETE_MARK;
    for (int32_t i : partners) e.events[size_t(i)].reserved20 |= DELETE_MARK;
    // Runs of marked records, the last first, so that the earlier ones keep their places.
    for (int32_t end = static_cast<int32_t>(e.events.size()); end > 0;) {
        int32_t last = end - 1;
        while (last >= 0 && !(e.events[size_t(last)].reserved20 & DELETE_MARK)) --last;
        if (last < 0) break;
        int32_t start = last;
        while (start > 0 && (e.events[size_t(start) - 1].reserved20 & DELETE_MARK)) --start;
        e.firstSelected = start;
        e.blockEnd = last + 1;
        deleteRun(e);
        end = start;
    }
    for (EventRecord& r : e.events) r.reserved20 &= ~DELETE_MARK;
    fitSeparators(e);
    e.blockEnd = e.firstSelected = std::min(e.firstSelected, e.lineCount - 1);
    listDeselectAll(e.list);
    e.selectedCount = 0;
    e.editedRecord = -1;
    setBusyPointer(0);
    refreshEventList(e);
    return 0;
}

}  // namespace

void copyBlock(EditorState& e) {
    int32_t start = e.firstSelected;
    int32_t count = e.selectedCount;
    if (start > 0 && (e.events[size_t(start) - 1].flags & HEADER_LINE)) {
        --start;
        ++count;
    }
    Clipboard& clip = editorShared.clipboard;
    // Copies shared with the editor survive this, because its records hold references of their
    // own.
    releaseCopies(clip.records.data(), static_cast<int32_t>(clip.records.size()));
    clip.records.clear();
    clip.clipboardTotal = 0;
    for (int32_t i = start; i < start + count && i < static_cast<int32_t>(e.events.size()); ++i) {
        EventRecord r = e.events[size_t(i)];
        if (r.flags & EV_END_OF_TRACK) continue;
        r.reserved20 &= ~LAST_RECORD;
        clip.records.push_back(r);
        clip.clipboardTotal += recordBytes(r);
    }
    acquireCopies(clip.records.data(), static_cast<int32_t>(clip.records.size()));
    if (!clip.records.empty()) clip.records.back().reserved20 |= LAST_RECORD;
    // The clipboard window's lines, indexed from the first copied byte.
    ensureClipboardWindow();
    const Hwnd list = windowFromId(editorShared.clipboardWindow, ID_CLIP_LIST);
    listDeleteAll(list);
    render.measureNumber = 1;
    render.measureTicks = 0;
    std::vector<std::string> lines;
    uint32_t index = 0;
    for (const EventRecord& r : clip.records) {
        if (r.flags & SEPARATOR_LINE) {
            lines.emplace_back(SEPARATOR_TEXT);
            continue;
        }
        // Skipped because formatEventLine delivers the header text together with its event, and
        // that row is added below.
        if (r.flags & HEADER_LINE) continue;
        const int code = formatEventLine(r, index, e.window);
        if (code == LINE_UNKNOWN) break;
        if (code == LINE_WITH_HEADER) lines.emplace_back(render.headerText);
        lines.emplace_back(render.lineText);
        index += static_cast<uint32_t>(recordBytes(r));
    }
    if (listInsertItems(list, LIT_END, lines) != static_cast<int32_t>(lines.size()))
        messageBox('E', e.window, "INSERTITEM err on Clipboard");
}

void refreshEventList(EditorState& e) { eventsChanged(e); }

}  // namespace vrl
