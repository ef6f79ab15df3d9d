// vrltool list, info and convert through the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/songfiles/generated_smf.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Vrltool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vrl-vrltool-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs vrltool with args in the scratch folder.
    Outcome vrltool(const std::string& args) {
        const std::string cmd = "cd '" + dir + "' && '" VRL_BIN_DIR "/vrltool' " + args + " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir + "/out.txt"), slurp(dir + "/err.txt")};
    }

    std::string midi(const std::string& name) { return std::string("'") + VRL_MIDI_DIR + "/" + name + "'"; }

    std::string dir;
};

TEST_F(Vrltool, Info) {
    const Outcome r = vrltool("info " + midi("midifile-MIDIOkFormat1.mid"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("timebase 96\ntempo 120\nmeter 4\ntracks 3\n", 0), 0u) << r.out;
    // One line per track: number, used length, measures, channel byte, name.
    int lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, 7);
}

// A song of 1 MB (16 tracks of about 70 KB) under the default track size: info and list load it,
// each track enlarged and said once, and exit 0.
TEST_F(Vrltool, SongLargerThanTheTrackSize) {
    const std::vector<uint8_t> big = bench::generatedSmf(1 << 20);
    std::ofstream(dir + "/big.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
    for (const char* command : {"info big.mid", "list big.mid"}) {
        SCOPED_TRACE(command);
        const Outcome r = vrltool(command);
        EXPECT_EQ(r.status, 0) << r.err;
        int notes = 0;
        for (size_t at = 0; (at = r.err.find("W: Note: track ", at)) != std::string::npos; ++at) ++notes;
        EXPECT_EQ(notes, 16) << r.err;
        EXPECT_NE(r.err.find("W: Note: track 16 was enlarged to "), std::string::npos);
        EXPECT_EQ(r.err.find("E: "), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(std::string(command).rfind("info", 0) == 0 ? "tracks 16\n" : "Track 16\n"),
                  std::string::npos);
    }
}

TEST_F(Vrltool, ListWholeTracks) {
    std::ofstream(dir + "/song.mid", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x0B\0\x90\x3C\x40\x10\x3C\0\0\xFF\x2F\0", 33);
    const Outcome r = vrltool("list song.mid");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Track 1\n-\n* NOTE ON - Ch1 *\n-\n0    T:0   C3/60  V64\n4    T:16  C3/60  V0\n-\n"
              "7    T:0   * END OF TRACK *\n");
    const Outcome one = vrltool("list song.mid 2");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "Track 2\n-\n0    T:0   * END OF TRACK *\n");
}

// convert picks the format by the extension; the converted song lists like the original.
TEST_F(Vrltool, ConvertBothWays) {
    const Outcome original = vrltool("list " + midi("chuck-bwv772.mid"));
    ASSERT_EQ(original.status, 0);
    EXPECT_EQ(vrltool("convert " + midi("chuck-bwv772.mid") + " song.vr").status, 0);
    EXPECT_EQ(slurp(dir + "/song.vr").substr(0, 2), "\xE5\x44");
    EXPECT_EQ(vrltool("list song.vr").out, original.out);
    EXPECT_EQ(vrltool("convert song.vr back.MID").status, 0);
    EXPECT_EQ(slurp(dir + "/back.MID").substr(0, 4), "MThd");
    const Outcome again = vrltool("list back.MID");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out.size(), original.out.size());
    // Replacing an existing file is confirmed on standard error and succeeds.
    const Outcome replaced = vrltool("convert song.vr back.MID");
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(replaced.err, "C: Replace back.MID?\n");
}

// Long names are used whole: two conversions to names alike in their first characters keep both.
TEST_F(Vrltool, ConvertKeepsLongNamesWhole) {
    const std::string in = midi("chuck-bwv772.mid");
    for (const char* out : {"midifile-MIDIOkFormat0.VR", "midifile-MIDIOkFormat1.VR", "a-long-name-for-a-song.MID"}) {
        const Outcome r = vrltool("convert " + in + " " + out);
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        EXPECT_EQ(r.err, "") << out;
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a-long-name-for-a-song.MID", "midifile-MIDIOkFormat0.VR",
                                               "midifile-MIDIOkFormat1.VR"}));
}

TEST_F(Vrltool, SysExDumpTrack) {
    std::ofstream(dir + "/dump.mid", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\1\0\1\0\x78MTrk\0\0\0\x0B\xF0\x05\x41\x10\x42\x12\xF7\0\xFF\x2F\0", 33);
    const Outcome r = vrltool("list dump.mid");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Track 1\nSysEx 8 bytes\n");
}

// Failed loads exit 1 with the program's message; wrong command lines exit 2.
TEST_F(Vrltool, ExitStatus) {
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"info missing.mid", 1, "E: missing.mid cannot be opened, Try again  RC:2\n"},
        {"info " + midi("songwrite-son-chant.mid"), 1, "E: This file contains invalid MIDI data\n on track 1\n"},
        {"list " + midi("midifile-MIDIBadHeaderSMTPE.mid"), 1, "E: Unsupported MIDI file\n"},
        {"convert " + midi("midifile-MIDIBadTrackHdr.mid") + " x.vr", 1, "E: Track Chunk not found for T1\n"},
        {"", 2, ""},
        {"frobnicate", 2, ""},
        {"info", 2, ""},
        {"list a.mid 17", 2, ""},
        {"convert a.mid b.wav", 2, ""},
    };
    for (const auto& c : cases) {
        const Outcome r = vrltool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        } else {
            EXPECT_EQ(r.err.rfind("E: ", 0), 0u) << c.args;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.vr"));
}

}  // namespace
