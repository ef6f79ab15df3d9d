// Load time of the largest real MIDI file and of a generated 1 MB format 1 file, and of the same
// song saved as a native file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "platform/beep.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_sink.h"
#include "ui/msgbox.h"

namespace {

// Called at the start of every benchmark here before a song is loaded. It gives each of the 16
// tracks a buffer of trackSize bytes, and aborts the whole run if that fails, since no load could
// be measured without them.
void setUp(int32_t trackSize) {
    // Message boxes are answered with OK at once, so a load that raises one does not wait for a
    // person.
    vrl::setMessageBoxBackend([](char, vrl::Hwnd, const std::string&, const std::string&) { return vrl::MB_RESULT_OK; });
    vrl::setBeepSound(false);
    vrl::openSimulatedLink();
    int32_t sizes[16];
    for (int32_t& s : sizes) s = trackSize;
    if (vrl::allocateTrackBuffers(sizes) != 0) std::abort();
}

// Identifying the file and loading it are timed together. The first failure marks the run as an
// error and ends it, so no throughput is reported for it.
void load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        vrl::setSongFileName(path.c_str());
        if (vrl::identifySongFile(vrl::silentSongSink()) != vrl::SONG_OK ||
            vrl::loadSong(vrl::silentSongSink()) != vrl::SONG_OK) {
            state.SkipWithError("load failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

// Files of zero bytes are passed over because size starts at 0, and the first of two equal files
// is kept. The result is an empty string when no .mid file is found.
std::string largestRealFile() {
    std::string best;
    uintmax_t size = 0;
    for (const auto& e : std::filesystem::directory_iterator(VRL_MIDI_DIR)) {
        if (e.path().extension() != ".mid" || e.file_size() <= size) continue;
        best = e.path().string();
        size = e.file_size();
    }
    return best;
}

// 1 conductor chunk and 16 chunks of notes, about 1 MB in all.
std::string generatedFile() {
    const std::string path = "/tmp/vrl-bench-1mb.mid";
    // Format 1, 17 chunks (the conductor and 16 of notes), 120 ticks per quarter note.
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 17, 0, 120};
    // The chunk length goes out high byte first: the 11 bytes of the conductor give 0, 0, 0, 11.
    auto chunk = [&f](const std::vector<uint8_t>& body) {
        const uint32_t n = static_cast<uint32_t>(body.size());
        f.insert(f.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        f.insert(f.end(), body.begin(), body.end());
    };
    chunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
    for (int t = 0; t < 16; ++t) {
        // Only the first event carries a status byte. The rest rely on running status, with
        // velocity 0 as the note off.
        std::vector<uint8_t> body = {0x00, uint8_t(0x90 | t), 60, 100};
        // Each pass adds 6 bytes to the first 4, so a body stops at 65002 bytes and 16 chunks come
        // to about 1 MB.
        while (body.size() < 65000) {
            const uint8_t note = static_cast<uint8_t>(36 + body.size() % 48);
            body.insert(body.end(), {0x1E, note, 100, 0x1E, note, 0});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        chunk(body);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
    return path;
}

void BM_LoadLargestRealFile(benchmark::State& state) {
    setUp(vrl::DEFAULT_TRACK_SIZE);
    load(state, largestRealFile());
    vrl::freeTrackBuffers();
}

void BM_LoadGenerated1MB(benchmark::State& state) {
    setUp(999999);
    load(state, generatedFile());
    vrl::freeTrackBuffers();
}

// The generated song saved in the native format.
void BM_LoadGenerated1MBNative(benchmark::State& state) {
    setUp(999999);
    const std::string midi = generatedFile();
    vrl::setSongFileName(midi.c_str());
    if (vrl::identifySongFile(vrl::silentSongSink()) != vrl::SONG_OK ||
        vrl::loadSong(vrl::silentSongSink()) != vrl::SONG_OK) {
        // This load is outside the timed loop; it only fills the track buffers that saveSong
        // writes out below.
        state.SkipWithError("load failed");
        return;
    }
    const std::string native = "/tmp/vrl-bench-1mb.vr";
    vrl::setSongFileName(native.c_str());
    vrl::songFile.saveAsMidi = false;
    std::filesystem::remove(native);
    if (vrl::saveSong(vrl::silentSongSink()) != vrl::SONG_OK) {
        state.SkipWithError("save failed");
        return;
    }
    load(state, native);
    vrl::freeTrackBuffers();
}

}  // namespace

BENCHMARK(BM_LoadGenerated1MBNative)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadLargestRealFile)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadGenerated1MB)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
