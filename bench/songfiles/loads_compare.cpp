// Song loads side by side with two other Standard MIDI File readers, in one run: the npm
// `midi-file` parser (node, through midi_file_peer.js) and portSMF (linked when CMake found it).
// Files: every .mid of the real-file folder and generated songs of 16 KB, 1 MB and 10 MB.
//
// Every reader is timed the same way: from the file (warm in the page cache) to its parsed form,
// in batches of at least 10 ms, the median of the batches' time per load. Ours is the whole load
// (identifySongFile and loadSong: open, read, convert into the track buffers, index, measure
// count); "native" loads the same song saved as a .VR file.
//
//   bench_loads [--samples N] [--dir DIR] [--no-peers] [--only NAME]
//   bench_loads --profile FILE N      loads FILE N times, nothing else (for callgrind)
//   bench_loads --write DIR           writes the generated songs into DIR, nothing else
//
// The peers are set up outside the project (see README.md in this folder).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/songfiles/generated_smf.h"
#include "devlink/devlink.h"
#include "platform/beep.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_sink.h"
#include "ui/msgbox.h"

#ifdef VRL_WITH_PORTSMF
#include <allegro.h>
#endif

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Median time of one call of fn, over `samples` batches of at least 10 ms each, after a warm-up.
double medianTime(const std::function<void()>& fn, int samples) {
    auto t0 = Clock::now();
    fn();
    const double one = std::max(1e-7, seconds(Clock::now() - t0));
    const int batch = std::max(1, int(0.010 / one));
    for (int k = 0; k < std::min(batch, 50); ++k) fn();
    std::vector<double> per;
    for (int s = 0; s < samples; ++s) {
        t0 = Clock::now();
        for (int k = 0; k < batch; ++k) fn();
        per.push_back(seconds(Clock::now() - t0) / batch);
    }
    std::sort(per.begin(), per.end());
    return per[per.size() / 2];
}

bool loadOurs(const std::string& path) {
    vrl::setSongFileName(path.c_str());
    return vrl::identifySongFile(vrl::silentSongSink()) == vrl::SONG_OK &&
           vrl::loadSong(vrl::silentSongSink()) == vrl::SONG_OK;
}

bool saveNative(const std::string& path) {
    fs::remove(path);
    vrl::setSongFileName(path.c_str());
    vrl::songFile.saveAsMidi = false;
    return vrl::saveSong(vrl::silentSongSink()) == vrl::SONG_OK;
}

#ifdef VRL_WITH_PORTSMF
size_t portSmfSink = 0;
void loadPortSmf(const std::string& path) {
    Alg_seq seq(path.c_str(), true);
    portSmfSink += size_t(seq.tracks());
}
#endif

struct Row {
    std::string name;
    uintmax_t bytes = 0;
    bool oursLoaded = false;
    double ours = -1, native = -1, midiFile = -1, midiFileMemory = -1, portSmf = -1;
};

// Runs midi_file_peer.js over the files; name -> {from file, from memory} seconds.
std::map<std::string, std::pair<double, double>> runMidiFile(const std::vector<std::string>& paths, int samples) {
    std::map<std::string, std::pair<double, double>> out;
    const std::string script = std::string(VRL_BENCH_DIR) + "/midi_file_peer.js";
    std::string cmd = "node '" + script + "' " + std::to_string(samples);
    for (const std::string& p : paths) cmd += " '" + p + "'";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char path[3000];
        double file = 0, memory = 0;
        if (std::sscanf(line, "%2999[^\t]\t%lf\t%lf", path, &file, &memory) == 3) out[path] = {file, memory};
        else std::fputs(line, stderr);
    }
    const int status = ::pclose(pipe);
    if (status != 0) std::fprintf(stderr, "midi-file peer: exit status %d (see README.md to set it up)\n", status);
    return out;
}

std::string ms(double s) {
    if (s < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, s < 0.001 ? "%.4f" : "%.3f", s * 1e3);
    return b;
}

std::string ratio(double a, double b) {
    if (a < 0 || b <= 0) return "-";
    char r[32];
    std::snprintf(r, sizeof r, "%.2f", a / b);
    return r;
}

void setUp() {
    vrl::setMessageBoxBackend([](char, vrl::Hwnd, const std::string&, const std::string&) { return vrl::MB_RESULT_OK; });
    vrl::setBeepSound(false);
    vrl::openSimulatedLink();
    int32_t sizes[16];
    for (int32_t& s : sizes) s = vrl::TRACK_SIZE_MAX;
    if (vrl::allocateTrackBuffers(sizes) != 0) std::abort();
}

// The generated songs, by file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> generatedSongs() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> songs;
    for (const auto& [name, size] : {std::pair<const char*, size_t>{"generated-16k.mid", 16u << 10},
                                     {"generated-1m.mid", 1u << 20},
                                     {"generated-10m.mid", 10u << 20}})
        songs.emplace_back(name, bench::generatedSmf(size));
    return songs;
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int writeGenerated(const char* dir) {
    fs::create_directories(dir);
    for (const auto& [name, bytes] : generatedSongs()) writeBytes(fs::path(dir) / name, bytes);
    return 0;
}

int profile(const char* path, int n) {
    setUp();
    int loaded = 0;
    for (int k = 0; k < n; ++k) loaded += loadOurs(path) ? 1 : 0;
    std::printf("%d of %d loads of %s succeeded\n", loaded, n, path);
    return loaded == n ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 9;
    std::string dir = VRL_MIDI_DIR;
    bool peers = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--samples" && i + 1 < argc) samples = std::max(5, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--no-peers") peers = false;
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--profile" && i + 2 < argc) return profile(argv[i + 1], std::atoi(argv[i + 2]));
        else if (a == "--write" && i + 1 < argc) return writeGenerated(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bench_loads [--samples N] [--dir DIR] [--no-peers] [--only NAME] | --profile "
                                 "FILE N | --write DIR\n");
            return 2;
        }
    }
    setUp();

    const fs::path work = fs::temp_directory_path() / ("vrl-bench-loads-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::vector<std::string> paths;
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".mid") real.push_back(e.path().string());
    std::sort(real.begin(), real.end());
    paths = real;
    for (const auto& [name, bytes] : generatedSongs()) {
        const fs::path p = work / name;
        writeBytes(p, bytes);
        paths.push_back(p.string());
    }
    if (!only.empty())
        paths.erase(std::remove_if(paths.begin(), paths.end(),
                                   [&](const std::string& p) { return p.find(only) == std::string::npos; }),
                    paths.end());

    std::vector<Row> rows;
    for (const std::string& p : paths) {
        Row r;
        r.name = fs::path(p).filename().string();
        r.bytes = fs::file_size(p);
        r.oursLoaded = loadOurs(p);
        if (r.oursLoaded) {
            r.ours = medianTime([&] { (void)loadOurs(p); }, samples);
            const std::string native = (work / (r.name + ".vr")).string();
            if (loadOurs(p) && saveNative(native) && loadOurs(native))
                r.native = medianTime([&] { (void)loadOurs(native); }, samples);
        }
#ifdef VRL_WITH_PORTSMF
        if (peers) r.portSmf = medianTime([&] { loadPortSmf(p); }, samples);
#endif
        rows.push_back(r);
    }
    if (peers) {
        const auto js = runMidiFile(paths, samples);
        for (size_t k = 0; k < rows.size(); ++k) {
            auto it = js.find(paths[k]);
            if (it == js.end()) continue;
            rows[k].midiFile = it->second.first;
            rows[k].midiFileMemory = it->second.second;
        }
    }

    std::printf("medians of %d batches, ms per load (from the file, warm); '-' = refused or not run\n", samples);
    std::printf("%-34s %9s %9s %9s %9s %9s %9s %8s %8s\n", "file", "KB", "ours", "native", "midi-file", "(memory)",
                "portSMF", "ours/pr", "nat/smf");
    for (const Row& r : rows) {
        double peer = -1;
        for (double v : {r.midiFile, r.portSmf})
            if (v > 0 && (peer < 0 || v < peer)) peer = v;
        std::printf("%-34s %9.1f %9s %9s %9s %9s %9s %8s %8s\n", r.name.c_str(), double(r.bytes) / 1024.0,
                    ms(r.ours).c_str(), ms(r.native).c_str(), ms(r.midiFile).c_str(), ms(r.midiFileMemory).c_str(),
                    ms(r.portSmf).c_str(), ratio(r.ours, peer).c_str(), ratio(r.native, r.ours).c_str());
    }
#ifndef VRL_WITH_PORTSMF
    std::printf("portSMF: not built in (CMake did not find it)\n");
#endif
    fs::remove_all(work);
    vrl::freeTrackBuffers();
    return 0;
}
