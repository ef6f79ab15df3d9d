#include "songeditor/measure_summary.h"

#include <algorithm>

#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/song_change.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "ui/draw.h"

namespace vrl {

namespace {

bool takeWriting() {
    const uint8_t mode = transport.transportMode;
    return mode == MODE_RECORD || mode == MODE_OVERDUB || mode == MODE_SYSEX;
}

uint32_t currentTicksPerMeasure() { return uint32_t(song.timebase) * song.beatsPerMeasure; }

void summariseInto(SongSummary& summary, int t, std::vector<uint8_t>& copy) {
    copy.resize(size_t(tracks.size[t] > 0 ? tracks.size[t] : 0) + 2);
    const int32_t count = copyTrackAsItStands(t, copy.data(), int32_t(copy.size()));
    summary.track[t] = summariseTrack(t, copy.data(), count, summary.ticksPerMeasure);
}

void noteFaults(SongSummary& summary) {
    summary.faultyTrack = -1;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (summary.track[t].missingMarkers) {
            summary.faultyTrack = t;
            return;
        }
    }
}

// Part of a note within one measure cell: the sketch's places it covers.
struct NoteSpan {
    uint32_t cell;
    uint8_t pitch;
    uint8_t first, last;  // sketch columns
};

// The sketch column of a tick within a measure.
uint8_t sketchColumn(int64_t tick, uint32_t ticksPerMeasure) {
    if (tick <= 0 || ticksPerMeasure == 0) return 0;
    return uint8_t(std::min<int64_t>(SKETCH_COLUMNS - 1, tick * SKETCH_COLUMNS / ticksPerMeasure));
}

// The spans folded into each cell's sketch, the track's pitch range over the rows (a narrow range
// centred in them).
void foldSketches(TrackSummary& s, const std::vector<NoteSpan>& spans) {
    s.sketch.assign(s.cells.size(), 0);
    if (spans.empty()) return;
    uint8_t lo = 127, hi = 0;
    for (const NoteSpan& n : spans) {
        lo = std::min(lo, n.pitch);
        hi = std::max(hi, n.pitch);
    }
    s.lowestNote = lo;
    s.highestNote = hi;
    const int span = hi - lo + 1;
    for (const NoteSpan& n : spans) {
        if (n.cell >= s.sketch.size()) continue;
        const int row = span <= SKETCH_ROWS ? n.pitch - lo + (SKETCH_ROWS - span) / 2 : (n.pitch - lo) * SKETCH_ROWS / span;
        const uint64_t run = ((uint64_t{1} << (n.last - n.first + 1)) - 1) << n.first;
        s.sketch[n.cell] |= run << (row * SKETCH_COLUMNS);
    }
}

}  // namespace

TrackSummary summariseTrack(int t, uint8_t* bytes, int32_t count, uint32_t ticksPerMeasure) {
    TrackSummary s;
    s.cells.assign(1, CELL_NONE);
    s.sketch.assign(1, 0);
    if (!bytes || count <= 0) return s;
    // A scan of its own, without messages: painting never raises a box, and no shared cursor moves.
    TrackScan scan;
    scan.cursor.buffer = bytes;
    scan.cursor.limit = count;
    scan.cursor.index = 0;
    scan.cursor.source = SOURCE_TRACK;
    const int64_t tooLong = int64_t(5) * ticksPerMeasure;
    int64_t ticks = 0;
    bool held[128] = {};
    int heldCount = 0;
    bool activity = false;
    size_t col = 0;
    // Notes sounding now, with the tick of the measure they began in (0 when from an earlier one).
    int64_t heldFrom[128] = {};
    uint8_t sounding[128];
    int soundingCount = 0;
    std::vector<NoteSpan> spans;
    auto endSpan = [&](uint8_t n, int64_t until) {
        const uint8_t first = sketchColumn(heldFrom[n], ticksPerMeasure);
        const uint8_t last = std::max(first, sketchColumn(std::max(heldFrom[n], until - 1), ticksPerMeasure));
        spans.push_back({uint32_t(col), n, first, last});
    };
    auto advance = [&] {
        ++col;
        s.cells.push_back(CELL_NONE);
    };
    for (;;) {
        const int32_t before = scan.cursor.index;
        if (scanQuiet(t, scan) != SCAN_OK || scan.cursor.index <= before) {
            s.ended = true;  // undecodable data ends the row where it stands
            break;
        }
        const EventRecord& e = scan.event;
        ticks += e.delay;
        if (ticks > tooLong) {
            s.missingMarkers = true;
            break;
        }
        if (e.flags & EV_MARK) {
            if (e.data1 == 0xF9) {
                s.cells[col] = uint8_t((s.cells[col] & ~CELL_MARKER_MASK) | ((activity || heldCount > 0) ? CELL_NOTES : CELL_EMPTY));
                // A note that sounds on reaches the measure's end, and begins the next one.
                for (int k = 0; k < soundingCount; ++k) {
                    const uint8_t n = sounding[k];
                    endSpan(n, int64_t(ticksPerMeasure));
                    heldFrom[n] = 0;
                }
                activity = false;
                ticks = 0;
                advance();
            } else if (e.data1 == 0xFC) {
                s.ended = true;
                break;
            }
            continue;
        }
        if (e.flags & EV_TRACK_COMMAND) {
            if (e.status == CMD_REST || e.status == CMD_XFER) {
                const uint8_t marker = e.status == CMD_REST ? CELL_REST : CELL_REPEAT;
                for (int i = 0; i < e.data1; ++i) {
                    s.cells[col] = uint8_t((s.cells[col] & ~CELL_MARKER_MASK) | marker);
                    advance();
                }
            }
            continue;
        }
        if (e.flags & EV_META) continue;
        const bool noteOn = e.kind == 0x90 && e.data2 > 0;
        const bool noteOff = e.kind == 0x80 || (e.kind == 0x90 && e.data2 == 0);
        if (noteOn || noteOff) {
            const uint8_t n = uint8_t(e.data1 & 0x7F);
            if (held[n]) {
                endSpan(n, ticks);
                for (int k = 0; k < soundingCount; ++k) {
                    if (sounding[k] == n) {
                        sounding[k] = sounding[--soundingCount];
                        break;
                    }
                }
            } else if (noteOff) {
                // An end without its start: the sketch shows where it falls.
                heldFrom[n] = ticks;
                endSpan(n, ticks + 1);
            }
            if (noteOn) {
                heldFrom[n] = ticks;
                sounding[soundingCount++] = n;
            }
            if (noteOn && !held[n]) ++heldCount;
            if (noteOff && held[n]) --heldCount;
            held[n] = noteOn;
            activity = true;
        } else {
            s.cells[col] |= CELL_OTHER_EVENT;
        }
    }
    foldSketches(s, spans);
    return s;
}

bool summaryStale(const SongSummary& summary) {
    return !summary.built || summary.generation != songGeneration() ||
           summary.ticksPerMeasure != currentTicksPerMeasure() || takeWriting();
}

void buildSongSummary(SongSummary& summary) {
    // Read before the copies: a change that lands meanwhile makes the summary stale again.
    const uint32_t generation = songGeneration();
    const uint32_t tpm = currentTicksPerMeasure();
    std::vector<uint8_t> copy;
    if (summary.built && summary.generation == generation && summary.ticksPerMeasure == tpm) {
        // Only a take is writing: its track is the one that changes.
        if (takeWriting()) summariseInto(summary, record.recordTrack & 0x0F, copy);
        noteFaults(summary);
        return;
    }
    summary.generation = generation;
    summary.ticksPerMeasure = tpm;
    for (int t = 0; t < TRACK_COUNT; ++t) summariseInto(summary, t, copy);
    summary.built = true;
    noteFaults(summary);
}

}  // namespace vrl
