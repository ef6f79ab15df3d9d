// Positioning and the measure count on a long dense song (9999 measures, 16 tracks), from the
// measure index and by the walk from every track's start; fast-forward's repositioning once per
// measure over 1000 measures; and the index's building, the cost a change of every track pays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/song_change.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"

namespace {

using namespace vrl;

constexpr int MEASURES = 9999;

// 9999 measures of 4/4 at timebase 120: eight notes per measure with running status, a controller
// every fourth measure, END MEASURE at each bar line.
std::vector<uint8_t> denseTrack(int t) {
    std::vector<uint8_t> b;
    const uint8_t on = uint8_t(0x90 | t), cc = uint8_t(0xB0 | t);
    for (int m = 0; m < MEASURES; ++m) {
        int used = 0;
        if (m % 4 == 0) b.insert(b.end(), {0, cc, 7, uint8_t(m & 0x7F)});
        b.insert(b.end(), {0, on});
        for (int n = 0; n < 8; ++n) {
            const uint8_t key = uint8_t(36 + (m * 5 + n * 7 + t) % 60);
            if (n > 0) b.push_back(0);
            b.insert(b.end(), {key, 90, 50, key, 0});
            used += 50;
        }
        b.insert(b.end(), {uint8_t(480 - used), 0xF9});
    }
    b.insert(b.end(), {0, 0xFC});
    return b;
}

bool setUpSong() {
    static bool ready = false;
    if (ready) return true;
    int32_t sizes[16];
    for (int32_t& s : sizes) s = TRACK_SIZE_MAX;
    if (allocateTrackBuffers(sizes) != 0) return false;
    clearSong();
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const std::vector<uint8_t> bytes = denseTrack(t);
        if (int32_t(bytes.size()) > tracks.size[t]) return false;
        std::copy(bytes.begin(), bytes.end(), tracks.buffer[t]);
        song.usedLength[t] = int32_t(bytes.size());
    }
    setActiveTracks(0xFFFF);
    trackChanged(SONG_CHANGED_ALL);
    positionSong(-1);
    ready = transport.songMeasures == MEASURES;
    return ready;
}

int32_t sixteenthsOf(int measure) { return int32_t(measure - 1) * 16; }

void Count(benchmark::State& state) {
    if (!setUpSong()) return state.SkipWithError("song not built");
    const bool byIndex = state.range(0) != 0;
    for (auto _ : state) {
        if (byIndex)
            positionSong(-1);
        else
            positionSongByWalk(-1);
    }
    if (transport.songMeasures != MEASURES) state.SkipWithError("wrong count");
}

void PositionToLastMeasure(benchmark::State& state) {
    if (!setUpSong()) return state.SkipWithError("song not built");
    const bool byIndex = state.range(0) != 0;
    for (auto _ : state) {
        play.playMask = 0xFFFF;
        if (byIndex)
            positionSong(sixteenthsOf(MEASURES));
        else
            positionSongByWalk(sixteenthsOf(MEASURES));
    }
    if (transport.currentMeasure != MEASURES) state.SkipWithError("wrong measure");
}

// Fast-forward's work without its pauses: one positioning per measure over 1000 measures from
// range(1); CPU per run.
void FastForward1000(benchmark::State& state) {
    if (!setUpSong()) return state.SkipWithError("song not built");
    const bool byIndex = state.range(0) != 0;
    const int from = int(state.range(1));
    for (auto _ : state) {
        for (int m = from; m < from + 1000; ++m) {
            play.playMask = 0xFFFF;
            if (byIndex)
                positionSong(sixteenthsOf(m));
            else
                positionSongByWalk(sixteenthsOf(m));
        }
    }
}

void BuildIndex(benchmark::State& state) {
    if (!setUpSong()) return state.SkipWithError("song not built");
    for (auto _ : state) trackChanged(SONG_CHANGED_ALL);
}

BENCHMARK(Count)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PositionToLastMeasure)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FastForward1000)
    ->ArgNames({"index", "from"})
    ->Args({1, 1})
    ->Args({1, 9000})
    ->Args({0, 1})
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
