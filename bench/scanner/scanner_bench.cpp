// Scanning speed: events per second over 16 full 40000-byte tracks of typical recorded data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"

namespace {

using namespace vrl;

// Fills a track with a performance: notes with running status, controllers, program changes,
// null times, measure ends and the odd meta event, ending in END OF TRACK at the buffer's end.
void fillTrack(uint8_t* p, int32_t size, uint32_t seed) {
    int32_t i = 0;
    uint32_t r = seed;
    uint8_t status = 0;  // running status in force
    auto next = [&] {
        r = r * 1103515245u + 12345u;
        return (r >> 16) & 0x7FFF;
    };
    while (i < size - 16) {
        switch (next() % 16) {
            case 0:
                p[i++] = 0xF8;
                break;
            case 1:
                p[i++] = static_cast<uint8_t>(next() % 240);
                p[i++] = 0xF9;
                break;
            case 2:
                p[i++] = 0;
                p[i++] = status = static_cast<uint8_t>(0xB0 | (seed & 15));
                p[i++] = 7;
                p[i++] = static_cast<uint8_t>(next() & 0x7F);
                break;
            case 3:
                p[i++] = 0;
                p[i++] = status = static_cast<uint8_t>(0xC0 | (seed & 15));
                p[i++] = static_cast<uint8_t>(next() & 0x7F);
                break;
            case 4:
                p[i++] = 0;
                p[i++] = 0xFF;
                p[i++] = 0x01;
                p[i++] = 4;
                for (int k = 0; k < 4; ++k) p[i++] = 'x';
                break;
            case 5:
            case 6:
            case 7:
                p[i++] = static_cast<uint8_t>(next() % 240);
                p[i++] = status = static_cast<uint8_t>(0x90 | (seed & 15));
                p[i++] = static_cast<uint8_t>(next() & 0x7F);
                p[i++] = static_cast<uint8_t>(next() & 0x7F);
                break;
            default:  // running status: after a meta event the scanner restores it
                p[i++] = static_cast<uint8_t>(next() % 240);
                if (status == 0 || (status & 0xF0) == 0xC0) p[i++] = status = static_cast<uint8_t>(0x90 | (seed & 15));
                p[i++] = static_cast<uint8_t>(next() & 0x7F);
                p[i++] = static_cast<uint8_t>(next() & 0x7F);
                break;
        }
    }
    while (i < size - 2) p[i++] = 0xF8;
    p[size - 2] = 0x00;
    p[size - 1] = 0xFC;
}

void ScanSixteenFullTracks(benchmark::State& state) {
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    if (allocateTrackBuffers(sizes) != 0) {
        state.SkipWithError("no memory");
        return;
    }
    for (int t = 0; t < TRACK_COUNT; ++t) fillTrack(tracks.buffer[t], tracks.size[t], 77u + static_cast<uint32_t>(t));
    // Every track must scan cleanly to its end mark, or the figure would not be over full tracks.
    resetPositions(0);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        cursor[t].source = SOURCE_TRACK;
        int rc = 0;
        while ((rc = scanNext(t)) == 0 && !(current[t].flags & EV_END_OF_TRACK)) {
        }
        if (rc != 0 || cursor[t].index != tracks.size[t]) {
            state.SkipWithError("generated track does not scan cleanly");
            freeTrackBuffers();
            return;
        }
    }
    int64_t events = 0;
    for (auto _ : state) {
        resetPositions(0);
        for (int t = 0; t < TRACK_COUNT; ++t) {
            cursor[t].source = SOURCE_TRACK;
            for (;;) {
                const int rc = scanNext(t);
                ++events;
                if (rc != 0 || (current[t].flags & EV_END_OF_TRACK)) break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["events/pass"] = static_cast<double>(events) / static_cast<double>(state.iterations());
    freeTrackBuffers();
}
BENCHMARK(ScanSixteenFullTracks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
