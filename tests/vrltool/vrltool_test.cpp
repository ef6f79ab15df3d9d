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

// Runs the built vrltool through the shell and checks its exit status, standard output and
// standard error. Each test works in its own scratch folder, where small MIDI files are written
// and converted songs land; other inputs come from the MIDI test folder. The helper vrltool()
// redirects both streams to files in that folder and reads them back into an Outcome, so a later
// run overwrites the files but not an earlier Outcome.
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
        // A writable array, since mkdtemp replaces the XXXXXX in place with the name it made.
        char tmpl[] = "/tmp/vrl-vrltool-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs vrltool with args in the scratch folder.
    Outcome vrltool(const std::string& args) {
        // args goes into the shell line as it is, so paths in it need their own quotes, which
        // midi() adds.
        const std::string cmd = "cd '" + dir + "' && '" VRL_BIN_DIR "/vrltool' " + args + " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        // -1 stands for a run that did not exit normally, for example one ended by a signal; it
        // equals none of the expected statuses.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir + "/out.txt"), slurp(dir + "/err.txt")};
    }

    std::string midi(const std::string& name) { return std::string("'") + VRL_MIDI_DIR + "/" + name + "'"; }

    std::string dir;
};

TEST_F(Vrltool, Info) {
    const Outcome r = vrltool("info " + midi("midifile-MIDIOkFormat1.mid"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("timebase 96\ntempo 120\nmeter 4\ntracks 3\n", 0), 0u) << r.out;
    // One line per track: number, used length, measures, channel byte, name.
    int lines = 0;
    for (char c : r.out) lines += c == '\n';
    // Four header lines plus one for each of the three tracks.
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
        for (size_t at = 0; (at = r.err.find("Note: track ", at)) != std::string::npos; ++at) ++notes;
        EXPECT_EQ(notes, 16) << r.err;
        EXPECT_EQ(r.err.rfind("W: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Note: track 16 was enlarged to "), std::string::npos);
        EXPECT_EQ(r.err.find("E: "), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(std::string(command).rfind("info", 0) == 0 ? "tracks 16\n" : "Track 16\n"),
                  std::string::npos);
    }
}

TEST_F(Vrltool, ListWholeTracks) {
    // The length 33 is explicit because the bytes contain zeros: 14 of header, 8 of track header,
    // 11 of events. The events are note 0x3C (60) with velocity 0x40 (64), then after 0x10 = 16
    // ticks the same note with velocity 0 under running status. The temporary stream closes at the
    // end of the statement, before vrltool reads the file.
    std::ofstream(dir + "/song.mid", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x0B\0\x90\x3C\x40\x10\x3C\0\0\xFF\x2F\0", 33);
    const Outcome r = vrltool("list song.mid");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Track 1\n-\n* NOTE ON - Ch1 *\n-\n0    T:0   C3/60  V64\n4    T:16  C3/60  V0\n-\n"
              "7    T:0   * END OF TRACK *\n");
    // The file holds one track, yet track 2 can be listed: it shows as empty, with status 0.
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
    // An existing file is replaced only with --force.
    EXPECT_EQ(vrltool("convert song.vr back.MID").status, 1);
    const Outcome replaced = vrltool("convert song.vr back.MID --force");
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(replaced.err, "");
}

// Long names are used whole: two conversions to names alike in their first characters keep both.
TEST_F(Vrltool, ConvertKeepsLongNamesWhole) {
    const std::string in = midi("chuck-bwv772.mid");
    // The first two names differ only in the last digit before the extension, so a shortened name
    // would make one file replace the other and put a message on standard error.
    for (const char* out : {"midifile-MIDIOkFormat0.VR", "midifile-MIDIOkFormat1.VR", "a-long-name-for-a-song.MID"}) {
        const Outcome r = vrltool("convert " + in + " " + out);
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        EXPECT_EQ(r.err, "") << out;
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // The redirected output files share the folder with the results.
        if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    // A directory iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a-long-name-for-a-song.MID", "midifile-MIDIOkFormat0.VR",
                                               "midifile-MIDIOkFormat1.VR"}));
}

// --time leads every event line with its place and its time, through the tempo changes of the song.
TEST_F(Vrltool, ListWithTime) {
    // Tempo 120, C3 at 0; tempo 60 from tick 480, D3 there, E3 a beat later.
    std::ofstream(dir + "/tempo.mid", std::ios::binary) << std::string(
        "MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x1E\0\xFF\x51\x03\x07\xA1\x20\0\x90\x3C\x40"
        "\x83\x60\xFF\x51\x03\x0F\x42\x40\0\x90\x3E\x40\x78\x40\x40\0\xFF\x2F\0", 52);
    const Outcome plain = vrltool("list tempo.mid");
    const Outcome r = vrltool("list --time tempo.mid 1");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> events, untimed;
    for (size_t at = 0, next; at < r.out.size(); at = next + 1) {
        next = r.out.find('\n', at);
        const std::string line = r.out.substr(at, next - at);
        if (line.find("T:") != std::string::npos) events.push_back(line);
    }
    for (size_t at = 0, next; at < plain.out.size(); at = next + 1) {
        next = plain.out.find('\n', at);
        const std::string line = plain.out.substr(at, next - at);
        if (line.find("T:") != std::string::npos) untimed.push_back(line);
    }
    ASSERT_EQ(events.size(), untimed.size()) << r.out;
    // Every event line is the plain line led by its place and time.
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].substr(events[i].size() - untimed[i].size()), untimed[i]);
    }
    const struct {
        const char* note;
        const char* place;
    } notes[] = {{"C3/60", "1:1:000     0.000  "}, {"D3/62", "2:1:000     2.000  "}, {"E3/64", "2:2:000     3.000  "}};
    for (const auto& n : notes) {
        const auto it = std::find_if(events.begin(), events.end(),
                                     [&](const std::string& l) { return l.find(n.note) != std::string::npos; });
        ASSERT_NE(it, events.end()) << n.note;
        EXPECT_EQ(it->rfind(n.place, 0), 0u) << *it;
    }
    // Header and separator lines stay as they are.
    EXPECT_NE(r.out.find("\n-\n* NOTE ON - Ch1 *\n"), std::string::npos) << r.out;
}

TEST_F(Vrltool, SysExDumpTrack) {
    std::ofstream(dir + "/dump.mid", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\1\0\1\0\x78MTrk\0\0\0\x0B\xF0\x05\x41\x10\x42\x12\xF7\0\xFF\x2F\0", 33);
    const Outcome r = vrltool("list dump.mid");
    EXPECT_EQ(r.status, 0) << r.err;
    // A dump track is listed as one line with its size instead of event lines.
    EXPECT_EQ(r.out, "Track 1\nSysEx 8 bytes\n");
}

}  // namespace
