// The records of the insert dialogs: fields, byte counts, jump targets and the lines they list as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventeditor/event_line.h"
#include "eventeditor/insert_records.h"
#include "ui/headless/script_responder.h"

namespace vrl {
namespace {

// The lines of a run as the editor lists them (header lines where an event brings one).
std::vector<std::string> lines(const InsertRun& run, uint32_t firstIndex) {
    // formatEventLine works on this shared state, so it is reset first. Otherwise the number and
    // ticks shown in END MEASURE lines would depend on what was formatted before.
    render.measureNumber = 1;
    render.measureTicks = 0;
    std::vector<std::string> out;
    uint32_t index = firstIndex;
    for (const EventRecord& r : run.records) {
        // A record that gives no line is skipped without moving the index on.
        const int code = formatEventLine(r, index);
        if (code == LINE_NONE) continue;
        if (code == LINE_WITH_HEADER) out.emplace_back(render.headerText);
        out.emplace_back(render.lineText);
        // The index counts track bytes, not lines. In a 4/4 rest the lines stand at 0, 1, 2 and 4,
        // because a NULL TIME takes one byte and an END MEASURE two.
        index += r.length;
    }
    return out;
}

// Adds up the record lengths, to check the byte total that the run itself reports.
int32_t sumLengths(const InsertRun& run) {
    int32_t n = 0;
    for (const EventRecord& r : run.records) n += r.length;
    return n;
}

// The expected split of one measure: timebase times beats, divided into NULL TIMEs of 240 ticks,
// with the remainder as the delay of the END MEASURE. For 120 and 3 that is 360 = 1 * 240 + 120.
// Empty `lines` leave the listing unchecked, as for the 18 NULL TIMEs of 480 and 9.
struct RestCase {
    uint16_t timebase;
    uint8_t beats;
    int measures;
    int nullTimes;
    int32_t endMeasureDelay;
    std::vector<std::string> lines;
};

TEST(InsertRecords, MeasuresOfRest) {
    installScriptResponder();
    const RestCase cases[] = {
        {120, 4, 1, 2, 0,
         {"0    T:240 * NULL TIME *", "1    T:240 * NULL TIME *", "2    T:0   * END MEASURE 1 (480) *"}},
        {120, 4, 3, 2, 0,
         {"0    T:240 * NULL TIME *", "1    T:240 * NULL TIME *", "2    T:0   * END MEASURE 1 (480) *",
          "4    T:0   * REST - 3 Bar(s) *"}},
        {120, 3, 1, 1, 120, {"0    T:240 * NULL TIME *", "1    T:120 * END MEASURE 1 (360) *"}},
        {120, 3, 3, 1, 120,
         {"0    T:240 * NULL TIME *", "1    T:120 * END MEASURE 1 (360) *", "3    T:0   * REST - 3 Bar(s) *"}},
        {48, 2, 2, 0, 96, {"0    T:96  * END MEASURE 1 (96) *", "2    T:0   * REST - 2 Bar(s) *"}},
        {480, 9, 1, 18, 0, {}},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timebase << " ticks, " << int(c.beats) << " beats, " << c.measures);
        InsertRun run = restRun(c.timebase, c.beats, c.measures);
        // The NULL TIMEs, one END MEASURE and, for more than one bar, the jump that repeats them.
        // The number of bars does not change the count any further.
        const size_t expected = size_t(c.nullTimes + 1 + (c.measures > 1 ? 1 : 0));
        ASSERT_EQ(run.records.size(), expected);
        int32_t ticks = 0;
        for (int i = 0; i < c.nullTimes; ++i) {
            EXPECT_EQ(run.records[size_t(i)].delay, 240);
            EXPECT_EQ(run.records[size_t(i)].length, 1);
            ticks += 240;
        }
        const EventRecord& em = run.records[size_t(c.nullTimes)];
        EXPECT_EQ(em.data1, 0xF9);
        EXPECT_EQ(em.delay, c.endMeasureDelay);
        EXPECT_EQ(ticks + em.delay, c.timebase * c.beats) << "one whole measure";
        EXPECT_EQ(run.bytes, sumLengths(run));
        EXPECT_FALSE(run.skipTransferAdjust);
        if (c.measures > 1) {
            const EventRecord& rest = run.records.back();
            // The jump is the last record and 13 bytes long, so this is its index. For three bars
            // in 4/4 the run has 17 bytes, the jump stands at 4, and 4 + 7 - 11 = 0.
            const int32_t restAt = run.bytes - 13;
            EXPECT_EQ(restAt + 7 - rest.argument, 0) << "the rest jumps to the first inserted record";
            // The written measure already counts as one bar, so three bars need two repeats.
            EXPECT_EQ(rest.data1, c.measures - 1);
        }
        if (!c.lines.empty()) {
            EXPECT_EQ(lines(run, 0), c.lines);
        }
    }
}

TEST(InsertRecords, ProgramChangeHasItsHeader) {
    installScriptResponder();
    InsertRun run = programChangeRun(0, 16);
    ASSERT_EQ(run.records.size(), 2u);
    // The header record stands for a line of the list and has no bytes in the track. Its length of
    // 0 keeps the byte total at 3 and the event's index at 10.
    EXPECT_EQ(run.records[0].flags, HEADER_LINE);
    EXPECT_EQ(run.records[0].length, 0);
    // The user's channel 16 becomes 15, both in the low half of the status and in the channel
    // field.
    EXPECT_EQ(run.records[1].status, 0xCF);
    EXPECT_EQ(run.records[1].channel, 15);
    EXPECT_EQ(run.records[1].length, 3);
    EXPECT_EQ(run.bytes, 3);
    EXPECT_EQ(lines(run, 10), (std::vector<std::string>{"* PROGRAM CHANGE - Ch16 *", "10   T:0   Pgm:0 "}));
}

// The typed fields, in the order timing, status, two data bytes and flags, together with the
// status in force before the insertion point, where 0 means none. The last three members are
// compared only when the result is GENERIC_OK.
struct GenericCase {
    const char* name;
    GenericFields fields;
    uint8_t inForce;
    int result;
    int32_t bytes;
    size_t records;
    uint8_t status;
};

TEST(InsertRecords, GenericEvents) {
    // An event that brings its own status gives two records, header and event; running status and
    // marks give one. In running status the typed 80 is ignored and the status in force decides
    // how many data bytes are needed: after C0, two are refused. Timing 240 is accepted for the F8
    // mark but not for F9 or a note.
    const GenericCase cases[] = {
        {"note on with its status", {10, 0x93, 60, 100, EV_TWO_DATA}, 0, GENERIC_OK, 4, 2, 0x93},
        {"note on in running status", {10, 0x80, 60, 100, EV_TWO_DATA | EV_RUNNING_STATUS}, 0x92, GENERIC_OK, 3, 1,
         0x92},
        {"program change in running status", {0, 0x80, 5, 0, EV_RUNNING_STATUS}, 0xC1, GENERIC_OK, 2, 1, 0xC1},
        {"channel pressure", {3, 0xD4, 9, 0, 0}, 0, GENERIC_OK, 3, 2, 0xD4},
        {"NULL TIME mark", {240, 0x80, 0xF8, 0, EV_MARK | EV_RUNNING_STATUS}, 0, GENERIC_OK, 1, 1, 0},
        {"NO-OP mark", {7, 0x80, 0xF8, 0, EV_MARK | EV_RUNNING_STATUS}, 0, GENERIC_OK, 2, 1, 0},
        {"END MEASURE mark", {0, 0x80, 0xF9, 0, EV_MARK | EV_RUNNING_STATUS}, 0, GENERIC_OK, 2, 1, 0},
        {"timing 240 that is no overflow mark", {240, 0x90, 60, 1, EV_TWO_DATA}, 0, GENERIC_TIMING_240, 0, 0, 0},
        {"timing 240 on an END MEASURE", {240, 0x80, 0xF9, 0, EV_MARK | EV_RUNNING_STATUS}, 0, GENERIC_TIMING_240,
         0, 0, 0},
        {"a mark the encoding cannot carry", {0, 0x80, 0xF0, 0, EV_MARK | EV_RUNNING_STATUS}, 0, GENERIC_BAD_MARK, 0,
         0, 0},
        {"END OF TRACK in the middle", {0, 0x80, 0xFC, 0, EV_MARK | EV_RUNNING_STATUS}, 0, GENERIC_BAD_MARK, 0, 0,
         0},
        {"note on with one data byte", {0, 0x90, 60, 0, 0}, 0, GENERIC_DATA_BYTES, 0, 0, 0},
        {"program change with two", {0, 0xC0, 1, 2, EV_TWO_DATA}, 0, GENERIC_DATA_BYTES, 0, 0, 0},
        {"running status after a program change, two bytes", {0, 0x80, 1, 2, EV_TWO_DATA | EV_RUNNING_STATUS}, 0xC0,
         GENERIC_DATA_BYTES, 0, 0, 0},
        {"running status with nothing before", {0, 0x80, 1, 2, EV_TWO_DATA | EV_RUNNING_STATUS}, 0,
         GENERIC_NO_STATUS, 0, 0, 0},
    };
    for (const GenericCase& c : cases) {
        SCOPED_TRACE(c.name);
        InsertRun run;
        ASSERT_EQ(genericRun(c.fields, c.inForce, run), c.result);
        if (c.result != GENERIC_OK) continue;
        ASSERT_EQ(run.records.size(), c.records);
        EXPECT_EQ(run.bytes, c.bytes);
        // Holds with a header too, since the header adds no bytes.
        EXPECT_EQ(run.records.back().length, c.bytes);
        EXPECT_EQ(run.records.back().status, c.status);
        if (c.records == 2) {
            EXPECT_EQ(run.records[0].flags & HEADER_LINE, HEADER_LINE);
        }
    }
}

TEST(InsertRecords, TransferLandsOnTheTypedTarget) {
    for (uint32_t at : {0u, 2u, 100u, 5000u, 70000u}) {
        // Tries both ends of the permitted range and a point between them. A target equal to `at`
        // needs a distance of 7: at + 13 - 6 - 7 = at.
        for (uint32_t target : {transferLowestTarget(at), at / 2, at}) {
            if (target < transferLowestTarget(at) || target > at) continue;
            SCOPED_TRACE(testing::Message() << "at " << at << " target " << target);
            InsertRun run = transferRun(at, target, 3);
            ASSERT_EQ(run.records.size(), 1u);
            const EventRecord& x = run.records[0];
            EXPECT_EQ(x.length, 13);
            EXPECT_EQ(x.data1, 3);
            EXPECT_TRUE(run.skipTransferAdjust);
            // As played: the index past the command, less 6, less the distance.
            EXPECT_EQ(int64_t(at) + 13 - 6 - x.argument, int64_t(target));
        }
    }
    // The distance must fit in 16 bits. From 65528 the start of the track is just in reach, as
    // 65528 + 7 = 65535; from 70000 the lowest target is 4472.
    EXPECT_EQ(transferLowestTarget(65528), 0u);
    EXPECT_EQ(transferLowestTarget(70000), 70000u + 7 - 65535);
}

TEST(InsertRecords, CommandsTextAndInitiate) {
    installScriptResponder();
    InsertRun text = trackTextRun(TEXT_META_CUE_POINT, "abc");
    ASSERT_EQ(text.records.size(), 1u);
    EXPECT_EQ(text.records[0].data1, 7);
    EXPECT_EQ(text.records[0].dataLength, 4);
    // Four bytes come before the data (timing, FF, type and length), followed by the three letters
    // and their zero byte.
    EXPECT_EQ(text.records[0].length, 8);
    EXPECT_EQ(text.bytes, 8);
    EXPECT_EQ(text.metaData, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    // Longer than one event can hold: 249 letters and the zero byte remain, and with the four
    // bytes in front the event is 254 long.
    InsertRun longText = trackTextRun(TEXT_META_PLAIN, std::string(400, 'x'));
    EXPECT_EQ(longText.records[0].dataLength, 250) << "the text and its zero byte within 250 data bytes";
    EXPECT_EQ(longText.records[0].length, 254);

    // The arguments of trackCommandRun, then the fields expected in its record. `channel` holds
    // the byte that tells the kinds of command apart, and `data2` holds either the MPU data or the
    // amount.
    struct CommandCase {
        uint8_t selector, command, data;
        int8_t amount;
        uint8_t channel, data1, data2;
        const char* line;
    };
    // MPU command 90 gives 00 in the channel field and E5 gives 80, although both are made with
    // the same selector. The amount -5 appears as FB in data2.
    const CommandCase commands[] = {
        {SELECT_MPU_COMMAND, 0x90, 3, 0, 0x00, 0x90, 3, "0    T:0   * MPU CMD:$90  Data:3 *"},
        {SELECT_MPU_COMMAND, 0xE5, 100, 0, 0x80, 0xE5, 100, "0    T:0   * MPU CMD:$E5  Data:100 *"},
        {SELECT_TRANSPOSE, 0, 0, -5, 0x40, 0, 0xFB, "0    T:0   * ADJ. TRANSPOSE: -5 *"},
        {SELECT_VELOCITY, 0, 0, 50, 0x20, 0, 50, "0    T:0   * ADJ. VELOCITY: +50 *"},
    };
    for (const CommandCase& c : commands) {
        SCOPED_TRACE(c.line);
        InsertRun run = trackCommandRun(c.selector, c.command, c.data, c.amount);
        ASSERT_EQ(run.records.size(), 1u);
        EXPECT_EQ(run.records[0].status, 0xF3);
        EXPECT_EQ(run.records[0].channel, c.channel);
        EXPECT_EQ(run.records[0].data1, c.data1);
        EXPECT_EQ(run.records[0].data2, c.data2);
        EXPECT_EQ(run.bytes, 13);
        EXPECT_EQ(lines(run, 0), std::vector<std::string>{c.line});
    }

    InsertRun init = trackInitRun(0x8005, 0);
    // The map is split low byte first: 8005 gives 05 in data1 and 80 in data2, and the listed line
    // puts them together again.
    EXPECT_EQ(init.records[0].data1, 0x05);
    EXPECT_EQ(init.records[0].data2, 0x80);
    EXPECT_EQ(lines(init, 20), std::vector<std::string>{"20   T:0   * TRK INIT - Trk Map:$8005  Start:0 *"});
}

}  // namespace
}  // namespace vrl
