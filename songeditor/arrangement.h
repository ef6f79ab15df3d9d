// Whole measures of track bytes cut, copied and inserted, for the Song Editor's arrangement. The bytes
// stay a valid track: jumps (XFER, REST) keep their targets, running status holds across each edit
// point, every measure keeps its END MEASURE. Pure functions on bytes; window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrl {

// Results of the arrangement operations.
constexpr int ARRANGE_OK = 0;
constexpr int ARRANGE_BAD_DATA = 1;  // the track cannot be decoded to its END OF TRACK
constexpr int ARRANGE_REPEAT = 2;    // the measures hold (or split) a REST or XFER repeat
constexpr int ARRANGE_RANGE = 3;     // the measures lie beyond the track

// Where each measure column of a track begins, as the Song Editor counts the columns (one per END
// MEASURE, one per repeat of a REST or XFER).
struct MeasureMap {
    std::vector<int32_t> start;    // byte offset of each column's first event; [n] is the END OF TRACK
    std::vector<uint8_t> repeat;   // the column is a repeat of a REST or XFER
    int32_t endOfTrack = 0;        // offset of the END OF TRACK event
};

// Maps the columns of a track (its used bytes); ARRANGE_OK or ARRANGE_BAD_DATA.
int mapMeasures(int t, const std::vector<uint8_t>& track, MeasureMap& map);

// The bytes of measures [first, last] (0-based columns): whole measures, their first channel message
// with its own status byte. ARRANGE_OK or the refusal.
int copyMeasures(int t, const std::vector<uint8_t>& track, int first, int last, std::vector<uint8_t>& out);

// Removes measures [first, last]; the later measures move up.
int deleteMeasures(int t, std::vector<uint8_t>& track, int first, int last);

// Inserts measures (bytes of copyMeasures) before column `at` (at the END OF TRACK for the column after
// the last; a shorter track is first filled with empty measures of ticksPerMeasure). A jump among the
// inserted bytes whose target lay outside them jumps to their start.
int insertMeasures(int t, std::vector<uint8_t>& track, int at, const std::vector<uint8_t>& measures,
                   uint32_t ticksPerMeasure);

// The bytes of n empty measures of ticksPerMeasure each.
std::vector<uint8_t> emptyMeasureBytes(int n, uint32_t ticksPerMeasure);

// The columns of measure bytes (END MEASURE marks and repeats).
int measureCount(int t, const std::vector<uint8_t>& measures);

}  // namespace vrl
