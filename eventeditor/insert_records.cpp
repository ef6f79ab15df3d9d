// The records of the insert dialogs.
#include "eventeditor/insert_records.h"

#include <algorithm>

#include "eventeditor/event_line.h"

namespace vrl {

namespace {

// Turns the field values of the insert dialogs into an InsertRun: the records in list order plus
// the byte total they add to the track. Each builder fills an EventRecord, often through mark or
// trackCommand, then appends it through add or addWithHeader, which keep the total in step with
// the records. No state is shared between calls; whatever depends on the place of insertion, such
// as the index or the status in force, comes in as an argument.
constexpr uint8_t MARK_NULL_TIME = 0xF8;
constexpr uint8_t MARK_END_MEASURE = 0xF9;
constexpr int32_t NULL_TIME_TICKS = 240;

// A channel event with its own status, and the header record that stands before it.
void addWithHeader(InsertRun& run, EventRecord e) {
    // The header is a copy of the event with length 0, so it adds a line to the list but no bytes
    // to the track; only e is counted.
    EventRecord header = e;
    header.flags |= HEADER_LINE;
    header.length = 0;
    run.records.push_back(header);
    run.records.push_back(e);
    run.bytes += e.length;
}

EventRecord mark(int32_t delay, uint8_t byte, uint8_t length) {
    EventRecord e;
    e.delay = delay;
    e.data1 = byte;
    e.flags = EV_MARK;
    e.length = length;
    return e;
}

EventRecord trackCommand(uint8_t command) {
    EventRecord e;
    e.status = command;
    e.flags = EV_META | EV_TRACK_COMMAND;
    e.length = TRACK_COMMAND_LENGTH;
    return e;
}

void add(InsertRun& run, const EventRecord& e) {
    run.records.push_back(e);
    run.bytes += e.length;
}

}  // namespace

// At index 70000 the lowest target is 70007 - 65535 = 4472, which gives exactly the largest
// distance, 65535.
uint32_t transferLowestTarget(uint32_t insertionIndex) {
    // distance = insertionIndex + 7 - target must fit 16 bits.
    return insertionIndex + 7 > 0xFFFF ? insertionIndex + 7 - 0xFFFF : 0;
}

InsertRun transferRun(uint32_t insertionIndex, uint32_t target, uint8_t repeats) {
    InsertRun run;
    EventRecord e = trackCommand(CMD_XFER);
    e.data1 = repeats;
    // Played, the jump goes to (the index past the command) - 6 - distance = insertionIndex + 7 - distance.
    e.argument = uint16_t(insertionIndex + 7 - target);
    add(run, e);
    run.skipTransferAdjust = true;
    return run;
}

InsertRun restRun(uint16_t timebase, uint8_t beatsPerMeasure, int measures) {
    InsertRun run;
    const uint16_t ticks = uint16_t(timebase * beatsPerMeasure);
    // With timebase 96 and 4 beats, 384 ticks make one NULL TIME and an END MEASURE at 144. An
    // exact multiple such as 480 gives two NULL TIMEs and an END MEASURE at 0.
    const int n = ticks / NULL_TIME_TICKS;
    for (int i = 0; i < n; ++i) add(run, mark(NULL_TIME_TICKS, MARK_NULL_TIME, 1));
    add(run, mark(ticks - NULL_TIME_TICKS * n, MARK_END_MEASURE, 2));
    if (measures > 1) {
        EventRecord rest = trackCommand(CMD_REST);
        // The first measure is already written out, so only the remaining ones are counted; the
        // byte holds at most 255, that is 256 measures.
        rest.data1 = uint8_t(measures - 1);
        // Back over the END MEASURE (2 bytes) and the n NULL TIMEs to the first of them.
        rest.argument = uint16_t(n + 9);
        add(run, rest);
    }
    return run;
}

InsertRun programChangeRun(uint8_t program, int channel) {
    InsertRun run;
    EventRecord e;
    // Channels 1 to 16 become the low nibble 0 to 15, so channel 10 gives 0xC9.
    e.status = uint8_t(0xC0 + ((channel - 1) & 0x0F));
    e.kind = 0xC0;
    e.channel = uint8_t(e.status & 0x0F);
    e.data1 = uint8_t(program & 0x7F);
    e.length = 3;
    addWithHeader(run, e);
    return run;
}

int dataBytesOf(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

int genericRun(const GenericFields& f, uint8_t statusInForce, InsertRun& out) {
    // Cleared first, so every refusal leaves an empty run.
    out = InsertRun{};
    const bool isMark = (f.flags & EV_MARK) != 0;
    if (f.timing == NULL_TIME_TICKS && !(isMark && f.data1 == MARK_NULL_TIME)) return GENERIC_TIMING_240;
    if (isMark) {
        // After a timing byte the encoding carries only the NO-OP and END MEASURE marks as events.
        if (f.data1 != MARK_NULL_TIME && f.data1 != MARK_END_MEASURE) return GENERIC_BAD_MARK;
        // A NULL TIME at 240 is one byte, since the mark itself stands for the time; otherwise a
        // timing byte precedes the mark.
        EventRecord e = mark(f.timing, f.data1, f.timing == NULL_TIME_TICKS ? 1 : 2);
        e.flags |= EV_RUNNING_STATUS;
        add(out, e);
        return GENERIC_OK;
    }
    const bool running = (f.flags & EV_RUNNING_STATUS) != 0;
    const uint8_t status = running ? statusInForce : f.status;
    // Also catches a statusInForce of 0, when there is no status to run on.
    if (status < 0x80 || status > 0xEF) return GENERIC_NO_STATUS;
    const bool two = (f.flags & EV_TWO_DATA) != 0;
    if (dataBytesOf(status) != (two ? 2 : 1)) return GENERIC_DATA_BYTES;
    EventRecord e;
    e.delay = f.timing;
    e.status = status;
    e.kind = status & 0xF0;
    e.channel = status & 0x0F;
    e.data1 = f.data1 & 0x7F;
    e.data2 = two ? uint8_t(f.data2 & 0x7F) : 0;
    e.flags = uint8_t(f.flags & (EV_RUNNING_STATUS | EV_TWO_DATA));
    // Timing byte, status unless running, then data: a two-data event takes 4 bytes, or 3 when
    // running.
    e.length = uint8_t(1 + (running ? 0 : 1) + (two ? 2 : 1));
    if (running) add(out, e);
    else addWithHeader(out, e);
    return GENERIC_OK;
}

InsertRun trackCommandRun(uint8_t selector, uint8_t command, uint8_t commandData, int8_t amount) {
    InsertRun run;
    EventRecord e = trackCommand(CMD_ADJUST);
    e.data1 = command;
    if (selector == SELECT_MPU_COMMAND) {
        e.data2 = commandData;
        // 0xEx commands with the selector 0: a selector that is no adjustment either way.
        e.channel = (command & 0xF0) == 0xE0 ? 0x80 : SELECT_MPU_COMMAND;
    } else {
        e.data2 = uint8_t(amount);
        e.channel = selector;
    }
    add(run, e);
    return run;
}

InsertRun trackTextRun(int metaType, const std::string& text) {
    InsertRun run;
    // Longer text is cut, so data reaches at most 250 bytes and the length below at most 254,
    // which still fits its byte.
    const size_t n = std::min(text.size(), TRACK_TEXT_MAX);
    run.metaData.assign(text.begin(), text.begin() + ptrdiff_t(n));
    run.metaData.push_back(0);
    EventRecord e;
    e.flags = EV_META;
    e.data1 = uint8_t(metaType);
    e.kind = uint8_t(metaType);
    e.dataLength = uint16_t(run.metaData.size());
    e.length = uint8_t(e.dataLength + 4);
    add(run, e);
    return run;
}

InsertRun trackInitRun(uint16_t map, uint16_t start) {
    InsertRun run;
    EventRecord e = trackCommand(CMD_TRK_INIT);
    // The map is split low byte first: tracks 1 and 10 are 0x0201, so data1 is 0x01 and data2 is
    // 0x02.
    e.data1 = uint8_t(map & 0xFF);
    e.data2 = uint8_t(map >> 8);
    e.argument = start;
    add(run, e);
    return run;
}

}  // namespace vrl
