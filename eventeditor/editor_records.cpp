/*
 * Turns event records back into the bytes of a track and keeps the data of meta events and track
 * commands in a shared pool of counted copies. A record names its copy by a handle in reserved0,
 * where 0 means none, and recordBytes and encodeRecord look it up through metaCopy. recordBytes
 * predicts a size without writing anything, so a change to a branch of encodeRecord needs the
 * matching change there. Whoever duplicates or drops records has to call acquireCopies or
 * releaseCopies for them, or the counts go wrong.
 */
#include "eventeditor/track_writer.h"

#include <cstring>

#include "eventeditor/block_ops.h"
#include "sequencer/scanner.h"

namespace vrl {

namespace {

struct MetaCopy {
    std::vector<uint8_t> bytes;
    int32_t references = 0;
};

std::vector<MetaCopy> copies;      // handle h is copies[h - 1]
std::vector<uint32_t> freeHandles;
size_t liveCopies = 0;

// Size of what putTiming writes: one 0xF8 for each full 240 ticks, then the rest. A delay of 500
// gives 500 / 240 + 1 = 3 bytes: F8 F8 14.
int32_t timingBytes(int32_t delay) { return delay < 0 ? 1 : delay / 240 + 1; }

void putTiming(std::vector<uint8_t>& out, int32_t delay) {
    for (; delay >= 240; delay -= 240) out.push_back(0xF8);
    out.push_back(static_cast<uint8_t>(delay < 0 ? 0 : delay));
}

// Tells whether the mark is a single byte in the track with no timing before it. A 0xF8 with delay
// 240 is its own timing; sent through putTiming it would grow to F8 00 F8.
bool bareMark(const EventRecord& r) {
    return (r.flags & EV_MARK) && r.length == 1 && (r.delay == 0 || (r.delay == 240 && r.data1 == 0xF8));
}

// The command's five bytes (cmd p1 p2 p3 p4) from the record's fields; p4 from the data copy.
void commandBytes(const EventRecord& r, const std::vector<uint8_t>* copy, size_t at, uint8_t p[5]) {
    // `at` is where the command starts in the copy: 0 for an old-style one, 4 in the meta form.
    // For the known commands the record's fields then overwrite the copied bytes, so edits win.
    const bool whole = copy && copy->size() >= at + 5;
    if (whole) std::memcpy(p, copy->data() + at, 5);
    else p[4] = 0xF7;
    switch (r.status) {
        case CMD_XFER:
        case CMD_REST:
        case CMD_TRK_INIT:
            p[0] = r.status;
            // Low byte first: an argument of 0x0123 becomes 23 01.
            p[1] = static_cast<uint8_t>(r.argument);
            p[2] = static_cast<uint8_t>(r.argument >> 8);
            p[3] = r.data1;
            if (r.status == CMD_TRK_INIT) p[4] = r.data2;
            break;
        case CMD_ADJUST:
            p[0] = r.status, p[1] = r.channel, p[2] = r.data1, p[3] = r.data2;
            break;
        default:
            // A command of no known kind keeps its own bytes.
            if (!whole) p[0] = r.status;
            break;
    }
}

}  // namespace

uint32_t metaCopyCreate(const uint8_t* data, int32_t size) {
    uint32_t h;
    if (!freeHandles.empty()) {
        // A released handle is used again before the pool grows, so one kept past its last release
        // can come to name another record's data.
        h = freeHandles.back();
        freeHandles.pop_back();
    } else {
        copies.emplace_back();
        h = static_cast<uint32_t>(copies.size());
    }
    MetaCopy& c = copies[h - 1];
    c.bytes.assign(data, data + (size > 0 ? size : 0));
    c.references = 1;
    ++liveCopies;
    return h;
}

void metaCopyAcquire(uint32_t handle) {
    if (handle == 0 || handle > copies.size()) return;
    ++copies[handle - 1].references;
}

void metaCopyRelease(uint32_t handle) {
    if (handle == 0 || handle > copies.size()) return;
    MetaCopy& c = copies[handle - 1];
    if (c.references <= 0) return;
    if (--c.references == 0) {
        std::vector<uint8_t>().swap(c.bytes);
        freeHandles.push_back(handle);
        --liveCopies;
    }
}

const std::vector<uint8_t>* metaCopy(uint32_t handle) {
    if (handle == 0 || handle > copies.size() || copies[handle - 1].references <= 0) return nullptr;
    // The pointer leads into the pool, so it must not be kept across a metaCopyCreate, which may
    // move the entries.
    return &copies[handle - 1].bytes;
}

size_t metaCopyCount() { return liveCopies; }

bool holdsMetaCopy(const EventRecord& r) {
    return !(r.flags & (SEPARATOR_LINE | HEADER_LINE)) && (r.flags & (EV_META | EV_TRACK_COMMAND)) && r.reserved0 != 0;
}

void acquireCopies(const EventRecord* records, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (holdsMetaCopy(records[i])) metaCopyAcquire(records[i].reserved0);
}

void releaseCopies(const EventRecord* records, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (holdsMetaCopy(records[i])) metaCopyRelease(records[i].reserved0);
}

int32_t recordBytes(const EventRecord& r) {
    if (r.flags & (SEPARATOR_LINE | HEADER_LINE)) return 0;
    if (bareMark(r)) return 1;
    const int32_t timing = timingBytes(r.delay);
    if ((r.flags & EV_TRACK_COMMAND) && !(r.flags & EV_META)) return 6;
    if (r.flags & EV_META) {
        const std::vector<uint8_t>* copy = metaCopy(r.reserved0);
        // Without a copy, a meta-form command counts the nine bytes that encodeRecord builds: four
        // of head and five of command.
        const int32_t data = copy ? static_cast<int32_t>(copy->size()) : (r.flags & EV_TRACK_COMMAND) ? 9 : r.dataLength;
        return timing + 3 + data;
    }
    if (r.flags & EV_MARK) return timing + 1;
    const bool statusByte = !(r.flags & EV_RUNNING_STATUS) && !(r.reserved20 & IMPLICIT_STATUS);
    return timing + (statusByte ? 1 : 0) + ((r.flags & EV_TWO_DATA) ? 2 : 1);
}

void fitLength(EventRecord& r) {
    const int32_t bytes = recordBytes(r);
    // Capped before the cast to the byte-sized field, so for long meta events only recordBytes
    // gives the true size.
    r.length = static_cast<uint8_t>(bytes > LENGTH_TRUNCATED_META ? LENGTH_TRUNCATED_META : bytes);
}

void encodeRecord(const EventRecord& r, std::vector<uint8_t>& out) {
    if (r.flags & (SEPARATOR_LINE | HEADER_LINE)) return;
    if (bareMark(r)) {
        out.push_back(r.data1);
        return;
    }
    const std::vector<uint8_t>* copy = metaCopy(r.reserved0);
    if ((r.flags & EV_TRACK_COMMAND) && !(r.flags & EV_META)) {
        uint8_t p[5];
        commandBytes(r, copy, 0, p);
        out.push_back(0xFF);
        out.insert(out.end(), p, p + 5);
        return;
    }
    putTiming(out, r.delay);
    if (r.flags & EV_TRACK_COMMAND) {
        static const uint8_t head[] = {0x00, 0x0A, 0x1B, 0xFF};
        std::vector<uint8_t> data(head, head + 4);
        // A full copy is taken whole so that bytes beyond the command survive; only bytes 4 to 8
        // are replaced below.
        if (copy && copy->size() >= 9) data = *copy;
        else data.resize(9);
        uint8_t p[5];
        commandBytes(r, copy, 4, p);
        std::memcpy(data.data() + 4, p, 5);
        out.push_back(0xFF);
        out.push_back(0x7F);
        out.push_back(static_cast<uint8_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        return;
    }
    if (r.flags & EV_META) {
        out.push_back(0xFF);
        out.push_back(r.kind);
        if (copy) {
            out.push_back(static_cast<uint8_t>(copy->size()));
            out.insert(out.end(), copy->begin(), copy->end());
        } else {
            out.push_back(static_cast<uint8_t>(r.dataLength));
            // Zeros stand in for the data so that the length byte just written stays true.
            out.insert(out.end(), r.dataLength, 0);
        }
        return;
    }
    if (r.flags & EV_MARK) {
        out.push_back(r.data1);
        return;
    }
    // An IMPLICIT_STATUS event had no status byte in the track; writing one would make it longer
    // than recordBytes says.
    if (!(r.flags & EV_RUNNING_STATUS) && !(r.reserved20 & IMPLICIT_STATUS)) out.push_back(r.status);
    out.push_back(r.data1);
    if (r.flags & EV_TWO_DATA) out.push_back(r.data2);
}

void encodeRecords(const EventRecord* records, int32_t count, std::vector<uint8_t>& out) {
    for (int32_t i = 0; i < count; ++i) {
        encodeRecord(records[i], out);
        if (records[i].reserved20 & LAST_RECORD) break;
    }
}

}  // namespace vrl
