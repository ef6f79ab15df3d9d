// A song in memory with track buffers, scripted message boxes and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "platform/beep.h"
#include "sequencer/song_change.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_sink.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"

namespace vrl::test {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void append(Bytes& b, std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
}

inline void appendBE(Bytes& b, uint32_t v, int n) {
    for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A delta time as a variable-length number.
inline Bytes varLen(uint32_t v) {
    Bytes groups;
    do {
        groups.insert(groups.begin(), static_cast<uint8_t>((v & 0x7F) | (groups.empty() ? 0 : 0x80)));
        v >>= 7;
    } while (v != 0);
    return groups;
}

// The names of the real MIDI files of the test data, sorted.
inline std::vector<std::string> realMidiFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VRL_MIDI_DIR))
        if (entry.path().extension() == ".mid") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A Standard MIDI File of the given format, division and chunk bodies.
inline Bytes smf(int format, uint16_t division, const std::vector<Bytes>& chunks, int declared = -1) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBE(b, static_cast<uint32_t>(format), 2);
    appendBE(b, static_cast<uint32_t>(declared >= 0 ? declared : static_cast<int>(chunks.size())), 2);
    appendBE(b, division, 2);
    for (const Bytes& c : chunks) {
        append(b, {'M', 'T', 'r', 'k'});
        appendBE(b, static_cast<uint32_t>(c.size()), 4);
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

// The used bytes of track t.
inline Bytes trackBytes(int t) {
    return Bytes(tracks.buffer[t], tracks.buffer[t] + song.usedLength[t]);
}

// Sets track t to the given bytes.
inline void setTrack(int t, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), tracks.buffer[t]);
    song.usedLength[t] = static_cast<int32_t>(bytes.size());
    trackChanged(t);
}

inline std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    for (const ScriptedBox& b : scriptedBoxes()) texts.push_back(std::string(1, b.kind) + ": " + b.text);
    return texts;
}

// The caller's side of the song files: messages and the question go to the scripted boxes, and
// every report is kept in order ("E:text", "C:question", "busy", "arrow", "track N", "loaded",
// "not loaded").
class RecordingSongSink final : public SongFileSink {
public:
    void message(char kind, const char* text) override {
        log.push_back(std::string(1, kind) + ":" + text);
        messageBox(kind, 0, text);
    }
    bool confirmReplace(const char* question) override {
        log.push_back(std::string("C:") + question);
        return messageBox('C', 0, question) == MB_RESULT_YES;
    }
    void busy(bool on) override { log.push_back(on ? "busy" : "arrow"); }
    void trackLoaded(int t) override { log.push_back("track " + std::to_string(t + 1)); }
    void songLoaded(bool loaded) override { log.push_back(loaded ? "loaded" : "not loaded"); }
    std::vector<std::string> log;
};

// Loads the file at p as the program does; the load's result.
inline int loadSongAt(SongFileSink& sink, const std::string& p) {
    setSongFileName(p.c_str());
    const int rc = identifySongFile(sink);
    return rc != SONG_OK ? rc : loadSong(sink);
}

// Saves the song under p in the format `midi` names; the save's result.
inline int saveSongAt(SongFileSink& sink, const std::string& p, bool midi) {
    setSongFileName(p.c_str());
    songFile.saveAsMidi = midi;
    return saveSong(sink);
}

class SongTest : public ::testing::Test {
protected:
    void SetUp() override { setUpSong(DEFAULT_TRACK_SIZE); }

    void setUpSong(int32_t trackSize) {
        int32_t sizes[16];
        for (int32_t& s : sizes) s = trackSize;
        openSimulatedLink();
        setBeepSound(false);
        setBeepWaits(false);
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        // The decoded records as at start-up: no test sees what an earlier one left in them.
        for (EventRecord& r : current) r = EventRecord{};
        clearSong();
        resetPositions(0);
        songFile = SongFileState{};
        installScriptResponder();
        char tmpl[] = "/tmp/vrl-songfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override {
        std::filesystem::remove_all(dir);
        freeTrackBuffers();
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Writes bytes to a file of the scratch folder and loads it; the load's result.
    int loadBytes(const Bytes& bytes, const std::string& name = "in.mid") {
        writeFile(path(name), bytes);
        return loadPath(path(name));
    }

    int loadPath(const std::string& p) { return loadSongAt(sink, p); }
    int saveAs(const std::string& name, bool midi) { return saveSongAt(sink, path(name), midi); }

    std::string dir;
    RecordingSongSink sink;
};

}  // namespace vrl::test
