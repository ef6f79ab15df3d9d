// Whole measures cut, copied and inserted in track bytes: the track still decodes to its END OF TRACK,
// every measure keeps its length, the events keep their order and times, jumps keep their targets and
// running status holds across each edit point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sequencer/scanner.h"
#include "sequencer/track_store.h"
#include "songeditor/arrangement.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t TPM = 120;  // 1/4 at timebase 120

struct Note {
    int64_t tick;
    uint8_t status, key, velocity;
    bool operator==(const Note&) const = default;
};

// What the track holds, decoded from its start: the channel messages at their times (jumps not
// taken), the measure lengths and the jumps' targets; false when it does not decode to END OF TRACK.
struct Decoded {
    std::vector<Note> notes;
    std::vector<int64_t> measureLengths;
    std::vector<int32_t> eventStarts, jumpTargets;
};

bool decode(const Bytes& b, Decoded& d) {
    d = Decoded{};
    TrackScan s;
    s.cursor.buffer = const_cast<uint8_t*>(b.data());
    s.cursor.limit = int32_t(b.size());
    s.cursor.source = SOURCE_TRACK;
    int64_t tick = 0, measureStart = 0;
    while (s.cursor.index < s.cursor.limit) {
        const int32_t at = s.cursor.index;
        if (scanQuiet(0, s) != SCAN_OK) return false;
        d.eventStarts.push_back(at);
        const EventRecord& e = s.event;
        tick += e.delay;
        if (e.flags & EV_END_OF_TRACK) return true;
        if ((e.flags & EV_MARK) && e.data1 == 0xF9) {
            d.measureLengths.push_back(tick - measureStart);
            measureStart = tick;
        } else if ((e.flags & EV_TRACK_COMMAND) && (e.status == CMD_XFER || e.status == CMD_REST)) {
            d.jumpTargets.push_back(s.cursor.index - 6 - int32_t(e.argument));
        } else if (!(e.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND))) {
            d.notes.push_back({tick, e.status, e.data1, e.data2});
        }
    }
    return false;
}

// Measure m: a note on of key (with its status byte, or in running status), off half a measure later.
void measure(Bytes& b, uint8_t key, uint8_t status = 0x90, bool running = false) {
    if (running) {
        b.insert(b.end(), {0x00, key, 0x40});
    } else {
        b.insert(b.end(), {0x00, status, key, 0x40});
    }
    b.insert(b.end(), {0x3C, key, 0x00, 0x3C, 0xF9});  // the off in running status
}

Bytes track(std::initializer_list<uint8_t> keys) {
    Bytes b;
    for (uint8_t k : keys) measure(b, k);
    b.insert(b.end(), {0x00, 0xFC});
    return b;
}

std::vector<Note> notesOf(std::initializer_list<uint8_t> keys, uint8_t status = 0x90) {
    std::vector<Note> n;
    int64_t m = 0;
    for (uint8_t k : keys) {
        n.push_back({m * TPM, status, k, 0x40});
        n.push_back({m * TPM + 60, status, k, 0x00});
        ++m;
    }
    return n;
}

void expectValid(const Bytes& b, size_t measures) {
    Decoded d;
    ASSERT_TRUE(decode(b, d)) << "does not decode to END OF TRACK";
    ASSERT_EQ(d.measureLengths.size(), measures);
    for (int64_t len : d.measureLengths) EXPECT_EQ(len, int64_t(TPM));
    for (int32_t target : d.jumpTargets)
        EXPECT_NE(std::find(d.eventStarts.begin(), d.eventStarts.end(), target), d.eventStarts.end())
            << "a jump targets no event";
}

TEST(Arrangement, DeleteCopyAndInsertKeepTheTrackValid) {
    struct Case {
        const char* what;
        int op;  // 0 delete [a, b]; 1 copy [a, b] and insert at c; 2 insert an empty measure at c
        int a, b, c;
        std::vector<Note> want;
        size_t measures;
    } cases[] = {
        {"delete the middle", 0, 1, 2, 0, notesOf({60, 63}), 2},
        {"delete the first", 0, 0, 0, 0, notesOf({61, 62, 63}), 3},
        {"delete the last", 0, 3, 3, 0, notesOf({60, 61, 62}), 3},
        {"copy two, insert at the start", 1, 2, 3, 0, notesOf({62, 63, 60, 61, 62, 63}), 6},
        {"copy one, insert after the last", 1, 0, 0, 4, notesOf({60, 61, 62, 63, 60}), 5},
        {"copy one, insert beyond the end (empty measures between)", 1, 1, 1, 6, {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = track({60, 61, 62, 63});
        if (c.op == 0) {
            ASSERT_EQ(deleteMeasures(0, b, c.a, c.b), ARRANGE_OK);
        } else {
            Bytes piece;
            ASSERT_EQ(copyMeasures(0, b, c.a, c.b, piece), ARRANGE_OK);
            EXPECT_EQ(measureCount(0, piece), c.b - c.a + 1);
            ASSERT_EQ(insertMeasures(0, b, c.c, piece, TPM), ARRANGE_OK);
        }
        expectValid(b, c.measures);
        Decoded d;
        ASSERT_TRUE(decode(b, d));
        if (!c.want.empty()) {
            EXPECT_EQ(d.notes, c.want);
        }
    }
    // Beyond the end: the copy lands in the 7th measure, after two empty ones.
    Bytes b = track({60, 61, 62, 63}), piece;
    ASSERT_EQ(copyMeasures(0, b, 1, 1, piece), ARRANGE_OK);
    ASSERT_EQ(insertMeasures(0, b, 6, piece, TPM), ARRANGE_OK);
    Decoded d;
    ASSERT_TRUE(decode(b, d));
    ASSERT_EQ(d.notes.size(), 10u);
    EXPECT_EQ(d.notes[8], (Note{6 * TPM, 0x90, 61, 0x40}));
}

// Running status: the event after a removed or inserted piece keeps the status it had, and copied
// measures do not lean on the status before them.
TEST(Arrangement, RunningStatusHoldsAcrossEveryEditPoint) {
    // Measure 1 on channel 1; measure 2 switches to channel 2; measures 3 and 4 run on in its status.
    Bytes b;
    measure(b, 60, 0x90);
    measure(b, 61, 0x91);
    measure(b, 62, 0x91, true);
    measure(b, 63, 0x91, true);
    b.insert(b.end(), {0x00, 0xFC});
    Bytes cut = b;
    ASSERT_EQ(deleteMeasures(0, cut, 1, 1), ARRANGE_OK);
    expectValid(cut, 3);
    Decoded d;
    ASSERT_TRUE(decode(cut, d));
    EXPECT_EQ(d.notes[2], (Note{TPM, 0x91, 62, 0x40})) << "measure 3 got its status byte back";
    EXPECT_EQ(d.notes[5], (Note{2 * TPM + 60, 0x91, 63, 0x00}));

    Bytes piece;
    ASSERT_EQ(copyMeasures(0, b, 2, 2, piece), ARRANGE_OK);
    EXPECT_EQ(piece[1], 0x91) << "the copy names its status";
    Bytes pasted = b;
    ASSERT_EQ(insertMeasures(0, pasted, 1, piece, TPM), ARRANGE_OK);
    expectValid(pasted, 5);
    ASSERT_TRUE(decode(pasted, d));
    EXPECT_EQ(d.notes[2], (Note{TPM, 0x91, 62, 0x40}));
    EXPECT_EQ(d.notes[4], (Note{2 * TPM, 0x91, 61, 0x40}));
    // Pasted on channel 1's status: the measure after the paste (in running status before) keeps 0x91.
    Bytes onOne;
    measure(onOne, 60, 0x90);
    measure(onOne, 61, 0x90, true);
    onOne.insert(onOne.end(), {0x00, 0xFC});
    Bytes two;
    measure(two, 70, 0x92);
    ASSERT_EQ(insertMeasures(0, onOne, 1, two, TPM), ARRANGE_OK);
    expectValid(onOne, 3);
    ASSERT_TRUE(decode(onOne, d));
    EXPECT_EQ(d.notes[4], (Note{2 * TPM, 0x90, 61, 0x40})) << "the measure after the paste keeps its channel";
}

// A jump after the edit keeps its target; measures that hold or split a repeat are refused.
TEST(Arrangement, JumpsKeepTheirTargetsAndRepeatsAreRefused) {
    // Four measures, then an XFER back to the start of measure 2 played once more (one repeat column).
    Bytes b = track({60, 61, 62, 63});
    b.pop_back();
    b.pop_back();
    const int32_t target = 9;  // measure 2 starts after the 9 bytes of measure 1
    const int32_t end = int32_t(b.size()) + 13;
    const uint16_t w = uint16_t(end - 6 - target);
    b.insert(b.end(), {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, uint8_t(w), uint8_t(w >> 8), 0x01, 0xF7});
    measure(b, 64);
    b.insert(b.end(), {0x00, 0xFC});
    Decoded before;
    ASSERT_TRUE(decode(b, before));
    ASSERT_EQ(before.jumpTargets, std::vector<int32_t>{target});
    expectValid(b, 5);

    MeasureMap map;
    ASSERT_EQ(mapMeasures(0, b, map), ARRANGE_OK);
    ASSERT_EQ(map.start.size(), 7u) << "4 measures, the repeat column, the last measure, the end";
    EXPECT_TRUE(map.repeat[4]);

    // Measure 1 removed: the target (measure 2) moves up with it.
    Bytes cut = b;
    ASSERT_EQ(deleteMeasures(0, cut, 0, 0), ARRANGE_OK);
    Decoded d;
    ASSERT_TRUE(decode(cut, d));
    EXPECT_EQ(d.jumpTargets, std::vector<int32_t>{0});
    expectValid(cut, 4);
    // Measure 2 itself removed: the jump goes to where it stood.
    cut = b;
    ASSERT_EQ(deleteMeasures(0, cut, 1, 1), ARRANGE_OK);
    ASSERT_TRUE(decode(cut, d));
    EXPECT_EQ(d.jumpTargets, std::vector<int32_t>{target});
    // Two measures pasted before measure 1: the target moves on by their bytes.
    Bytes pasted = b, piece;
    ASSERT_EQ(copyMeasures(0, b, 2, 3, piece), ARRANGE_OK);
    ASSERT_EQ(insertMeasures(0, pasted, 0, piece, TPM), ARRANGE_OK);
    ASSERT_TRUE(decode(pasted, d));
    EXPECT_EQ(d.jumpTargets, std::vector<int32_t>{target + int32_t(piece.size())});
    expectValid(pasted, 7);

    Bytes unchanged = b;
    EXPECT_EQ(deleteMeasures(0, unchanged, 4, 4), ARRANGE_REPEAT);
    EXPECT_EQ(copyMeasures(0, b, 3, 4, piece), ARRANGE_REPEAT);
    EXPECT_EQ(deleteMeasures(0, unchanged, 0, 9), ARRANGE_RANGE);
    EXPECT_EQ(unchanged, b) << "a refused edit changes nothing";
    const Bytes bad = {0x00, 0x90, 60, 0x85, 0x00, 0xFC};
    EXPECT_EQ(mapMeasures(0, bad, map), ARRANGE_BAD_DATA);
}

// The channel messages of each measure, at their ticks within it.
std::vector<std::vector<Note>> byMeasure(const Bytes& b, bool& ok) {
    std::vector<std::vector<Note>> out(1);
    TrackScan s;
    s.cursor.buffer = const_cast<uint8_t*>(b.data());
    s.cursor.limit = int32_t(b.size());
    s.cursor.source = SOURCE_TRACK;
    int64_t tick = 0;
    ok = false;
    while (s.cursor.index < s.cursor.limit) {
        if (scanQuiet(0, s) != SCAN_OK) return out;
        const EventRecord& e = s.event;
        tick += e.delay;
        if (e.flags & EV_END_OF_TRACK) {
            ok = true;
            out.pop_back();  // the END OF TRACK's own column
            return out;
        }
        if ((e.flags & EV_MARK) && e.data1 == 0xF9) {
            if (tick != TPM) return out;
            tick = 0;
            out.emplace_back();
        } else if (!(e.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND))) {
            out.back().push_back({tick, e.status, e.data1, uint8_t((e.flags & EV_TWO_DATA) ? e.data2 : 0)});
        }
    }
    return out;
}

// A random track of `measures` measures: notes on two channels in and out of running status, program
// changes, text meta events between, notes held over measure ends, long gaps as NULL TIMEs.
Bytes randomTrack(uint32_t& seed, int measures) {
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    Bytes b;
    uint8_t last = 0;
    auto delay = [&b](uint32_t d) {
        for (; d >= 240; d -= 240) b.push_back(0xF8);
        b.push_back(uint8_t(d));
    };
    for (int m = 0; m < measures; ++m) {
        uint32_t used = 0;
        const uint32_t events = next(6);
        for (uint32_t k = 0; k < events; ++k) {
            const uint32_t d = next(TPM - used);
            used += d;
            const uint32_t kind = next(10);
            if (kind == 0) {
                delay(d);
                b.insert(b.end(), {0xFF, 0x01, 0x02, 'h', 'i'});
                continue;
            }
            const uint8_t status = kind == 1 ? uint8_t(0xC0 | next(2)) : uint8_t(0x90 | next(2));
            delay(d);
            if (status != last || next(3) == 0) b.push_back(status);
            last = status;
            b.push_back(uint8_t(36 + next(48)));
            if ((status & 0xF0) == 0x90) b.push_back(uint8_t(next(2) ? 0x40 : 0x00));
        }
        delay(TPM - used);
        b.push_back(0xF9);
    }
    b.insert(b.end(), {0x00, 0xFC});
    return b;
}

// Random cuts, copies and pastes of whole measures: after each the track decodes to its END OF TRACK
// and holds exactly the measures a list of measures would hold, statuses included.
TEST(Arrangement, RandomEditsKeepEveryMeasureAsItWas) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t rnd = seed;
        auto next = [&rnd](uint32_t n) {
            rnd = rnd * 22695477u + 1u;
            return n == 0 ? 0 : (rnd >> 16) % n;
        };
        Bytes b = randomTrack(rnd, 8);
        bool ok = false;
        std::vector<std::vector<Note>> model = byMeasure(b, ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(model.size(), 8u);
        for (int step = 0; step < 30; ++step) {
            const int count = int(model.size());
            const int first = int(next(uint32_t(count))), last = first + int(next(uint32_t(std::min(3, count - first))));
            if (next(2) == 0 && count > last - first + 1) {
                ASSERT_EQ(deleteMeasures(0, b, first, last), ARRANGE_OK);
                model.erase(model.begin() + first, model.begin() + last + 1);
            } else {
                Bytes piece;
                ASSERT_EQ(copyMeasures(0, b, first, last, piece), ARRANGE_OK);
                const int at = int(next(uint32_t(count + 1)));
                ASSERT_EQ(insertMeasures(0, b, at, piece, TPM), ARRANGE_OK);
                const std::vector<std::vector<Note>> copied(model.begin() + first, model.begin() + last + 1);
                model.insert(model.begin() + at, copied.begin(), copied.end());
            }
            const std::vector<std::vector<Note>> now = byMeasure(b, ok);
            ASSERT_TRUE(ok) << "step " << step;
            ASSERT_EQ(now, model) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace vrl
