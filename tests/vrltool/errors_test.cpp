// Every error of vrltool's commands (and the load's warnings), with its exact line on standard error and
// its exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/vorlane_process.h"
#include "tests/vrltool/tool_run.h"

namespace vrl::test {
namespace {

// The length is given because the text holds zero bytes, at which a plain literal would end. The
// 14 header bytes set 120 ticks per quarter note; 8 bytes of track header announce 0x0B = 11 bytes
// of events, 33 in all. The events are note 0x3C on, the same note with velocity 0 after 0x10 = 16
// ticks, which ends it, and End-of-Track.
const std::string SONG("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x0B\0\x90\x3C\x40\x10\x3C\0\0\xFF\x2F\0", 33);

// One command line with its expected outcome. The arguments name files relative to the fixture's
// folder, where the command runs.
struct ErrorCase {
    std::vector<std::string> args;
    int status;
    std::string line;         // the first line on standard error, exactly
    // Set where the outcome depends on file permissions, which would not hold back a run as root.
    bool unprivileged = false;
};

class Errors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(driver.dir.empty());
        dir = driver.dir;  // the driver's folder, started only by the cases that need it
        // mkdtemp makes the folder with mode 0700; an unprivileged run needs to enter it too.
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        ASSERT_TRUE(writeFile(dir + "/in.mid", SONG));
        ASSERT_TRUE(writeFile(dir + "/old.VR", "old"));
        ASSERT_TRUE(writeFile(dir + "/text.txt", "a text, not a song\n"));
        ASSERT_TRUE(writeFile(dir + "/empty.mid", ""));
        // Mode 0000 refuses the open to everyone but root, hence the unprivileged flag of its
        // case.
        ASSERT_TRUE(writeFile(dir + "/secret.mid", SONG, 0000));
        // A folder with a song's name passes the check of the ending, and --force passes the check
        // for an existing file, so the write itself fails.
        ASSERT_EQ(::mkdir((dir + "/folder.VR").c_str(), 0755), 0);
        // Songs that load with a warning: no End-of-Track, SysEx among the notes.
        ASSERT_TRUE(writeFile(dir + "/noend.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x07"
                                                             "\0\x90\x3C\x40\x10\x3C\0", 29)));
        // The track length 0x11 = 17 covers 6 bytes of SysEx event (delta, F0, length 3, three
        // data bytes), 7 of note and 4 of End-of-Track.
        ASSERT_TRUE(writeFile(dir + "/sysex.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x11"
                                                             "\0\xF0\x03\x41\x10\xF7\0\x90\x3C\x40\x10\x3C\0\0\xFF\x2F\0", 39)));
        // The samples get short names, which the expected messages then repeat.
        for (const auto& [from, to] : {std::pair{"songwrite-son-chant.mid", "chant.mid"},
                                       std::pair{"midifile-MIDIBadHeaderSMTPE.mid", "smpte.mid"},
                                       std::pair{"midifile-MIDIBadTrackHdr.mid", "trackhdr.mid"}}) {
            std::filesystem::copy_file(std::string(VRL_MIDI_DIR) + "/" + from, dir + "/" + to);
        }
        // A song whose first measure ends after 100 ticks of 480: play stops with a timing error.
        ASSERT_EQ(runVrltool({"convert", "in.mid", "timing.VR"}, {dir}).status, 0);
        std::string image = readFile(dir + "/timing.VR");
        // Pins the place and content of the stored events before they are patched. If the .VR
        // layout changes, the setup stops here instead of overwriting other bytes.
        ASSERT_EQ(image.substr(420, 9), std::string("\x00\x90\x3C\x40\x10\x3C\x00\x00\xFC", 9));  // track 1
        // The new events take the same 9 bytes, so nothing behind them moves. The leading 0x64 is
        // the 100 ticks of the expected message; the 480 it should be are four quarter notes of
        // 120.
        image.replace(420, 9, std::string("\x64\xC0\x05\x00\xF9\x00\xF8\x00\xFC", 9));
        ASSERT_TRUE(writeFile(dir + "/timing.VR", image));
        // The same song with no track switched on for play: its start is refused.
        image.replace(72, 2, std::string("\0\0", 2));
        // This image still has the short measure from above, yet its case expects the message
        // about inactive tracks: that check has to come before the timing is noticed.
        ASSERT_TRUE(writeFile(dir + "/silent.VR", image));
    }

    // Runs the cases in order in one folder, so a file left by one case is seen by the next.
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    void check(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) {
            std::string shown;
            for (const std::string& a : c.args) shown += a + " ";
            // Names the command line in the failure message, as all cases share the same two
            // checks.
            SCOPED_TRACE(shown);
            ToolRunOptions options;
            options.dir = dir;
            options.unprivileged = c.unprivileged;
            const ToolRun r = runVrltool(c.args, options);
            EXPECT_EQ(r.status, c.status) << r.err;
            // Takes the text up to and including the first newline; later lines are not compared.
            // With no newline, find gives npos, npos + 1 wraps to 0 and the empty text fails the
            // comparison.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.line + "\n");
        }
    }

    // Constructing it only makes the folder. Its destructor removes the folder with all the test
    // files, so the fixture needs no TearDown.
    VorlaneProcess driver;
    std::string dir;
};

// The statuses in this table follow a pattern: 2 for a wrong command line, 1 for a file that
// cannot be used or written, 0 for a song that loads with a warning.
TEST_F(Errors, OfTheSongCommandsAndTheCommandLine) {
    const std::string noFile = "cannot open: No such file or directory";
    check({
        {{"info", "missing.mid"}, 1, "E: missing.mid: " + noFile},
        {{"info", "."}, 1, "E: .: cannot read: Is a directory"},
        {{"list", "text.txt"}, 1, "E: text.txt: not a song: neither a .VR song nor a Standard MIDI File"},
        {{"list", "empty.mid"}, 1, "E: empty.mid: not a song: neither a .VR song nor a Standard MIDI File"},
        {{"info", "secret.mid"}, 1, "E: secret.mid: cannot open: Permission denied", true},
        {{"info", "chant.mid"}, 1, "E: chant.mid: invalid MIDI data in track 1"},
        {{"list", "smpte.mid"}, 1, "E: smpte.mid: unsupported MIDI file"},
        {{"convert", "trackhdr.mid", "x.VR"}, 1, "E: trackhdr.mid: no track chunk for track 1"},
        {{"info", "noend.mid"}, 0, "W: noend.mid: track 1 has no End-of-Track; one was added"},
        {{"list", "sysex.mid"}, 0, "W: sysex.mid: System Exclusive data in track 1 ignored"},
        {{"convert", "missing.mid", "x.VR"}, 1, "E: missing.mid: " + noFile},
        {{"convert", "in.mid", "old.VR"}, 1, "E: old.VR exists; use --force to replace it"},
        {{"convert", "in.mid", "folder.VR", "--force"}, 1, "E: folder.VR: cannot write: Is a directory"},
        {{"convert", "in.mid", "nowhere/x.MID"}, 1, "E: nowhere/x.MID: cannot create: No such file or directory"},
        {{"convert", "in.mid", "x.wav"}, 2, "E: OUT must end in .VR or .MID"},
        {{"convert", "in.mid"}, 2, "E: usage: vrltool convert IN OUT [--force]"},
        {{"convert", "in.mid", "x.VR", "--forse"}, 2, "E: usage: vrltool convert IN OUT [--force]"},
        {{"list", "in.mid", "17"}, 2, "E: TRACK must be a number from 1 to 16"},
        {{"list"}, 2, "E: usage: vrltool list FILE [TRACK] [--time]"},
        {{"info"}, 2, "E: usage: vrltool info FILE"},
        {{}, 2, "E: no command given"},
        {{"frobnicate"}, 2, "E: unknown command frobnicate"},
        {{"help", "frobnicate"}, 2, "E: unknown command frobnicate"},
    });
    // Several cases above name x.VR as their output and all of them fail, so none may leave it
    // behind, not even empty.
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.VR"));
    EXPECT_EQ(readFile(dir + "/old.VR"), "old");
}

// The socket ./none does not exist, so connecting fails at once. Cases that expect another error
// with that same socket fix the order of the checks: an existing output file is reported before
// the driver is tried. The --sim cases get by without a socket.
TEST_F(Errors, OfPlayRecordAndSysExWithoutADriver) {
    const std::string noDriver = "E: ./none: cannot connect: No such file or directory; is the vorlane driver running?";
    check({
        {{"play", "in.mid", "--socket", "./none"}, 1, noDriver},
        {{"play", "missing.mid", "--sim"}, 1, "E: missing.mid: cannot open: No such file or directory"},
        {{"play", "timing.VR", "--sim"}, 1, "E: timing.VR: track 1 measure 0 totals 100 ticks, should be 480"},
        {{"play", "silent.VR", "--sim"}, 1, "W: silent.VR: no tracks are active; nothing to play"},
        {{"play"}, 2, "E: usage: vrltool play FILE [--sim] [--trace] [--socket PATH]"},
        {{"record", "take.VR", "--track", "1", "--measures", "1", "--socket", "./none"}, 1, noDriver},
        {{"record", "old.VR", "--track", "1", "--measures", "1", "--socket", "./none"}, 1,
         "E: old.VR exists; use --force to replace it"},
        // A take into the song it overdubs needs no --force (it fails here only for the missing driver).
        {{"record", "timing.VR", "--overdub", "timing.VR", "--track", "2", "--measures", "1", "--socket", "./none"}, 1,
         noDriver},
        {{"record", "old.VR", "--overdub", "timing.VR", "--track", "2", "--measures", "1", "--socket", "./none"}, 1,
         "E: old.VR exists; use --force to replace it"},
        {{"record", "take.VR", "--track", "17", "--measures", "1"}, 2, "E: --track must be 1 to 16"},
        {{"record", "take.VR", "--track", "1", "--measures", "0"}, 2, "E: --measures must be 1 to 9999"},
        {{"record", "take.wav", "--track", "1", "--measures", "1"}, 2, "E: OUT must end in .VR or .MID"},
        {{"record", "take.VR", "--track", "1", "--measures", "1", "--count-off", "2"}, 2,
         "E: --count-off needs --click (the count-off is clicked)"},
        {{"record", "take.VR", "--track", "1", "--measures", "1", "--channels", "0-3"}, 2,
         "E: --channels must be a list such as 1-8,10"},
        {{"record", "take.VR", "--track", "1", "--measures", "1", "--click", "drum"}, 2,
         "E: --click must be midi or speaker"},
        {{"sysex", "recv", "got.VR", "--track", "1", "--socket", "./none"}, 1, noDriver},
        {{"sysex", "recv", "old.VR", "--track", "1", "--socket", "./none"}, 1,
         "E: old.VR exists; use --force to replace it"},
        {{"sysex", "send", "missing.mid", "--track", "1"}, 1, "E: missing.mid: cannot open: No such file or directory"},
        {{"sysex", "recv", "got.VR", "--track", "1", "--request", "FOO"}, 2,
         "E: --request must name a dump request (None, TX816, ...)"},
        {{"sysex", "recv", "got.VR", "--track", "1", "--seconds", "0"}, 2, "E: --seconds must be 0 to 3600"},
        {{"sysex", "send", "in.mid", "--track", "0"}, 2, "E: --track must be 1 to 16"},
    });
    // take.VR and got.VR are outputs of failing commands only; a file here would mean that one was
    // created before the command could succeed.
    for (const char* name : {"take.VR", "got.VR"}) EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << name;
}

TEST_F(Errors, OfSysExThroughTheDriver) {
    // The default wires include the inject pipe. Nothing is written to it in this test, so the
    // receiving case hears no SysEx and gives up after its 0.3 seconds.
    ASSERT_TRUE(driver.start());
    check({
        {{"sysex", "send", "in.mid", "--track", "1", "--socket", driver.socket}, 1,
         "E: in.mid: the track holds no SysEx data"},
        {{"sysex", "recv", "got.VR", "--track", "2", "--seconds", "0.3", "--socket", driver.socket}, 1,
         "W: got.VR: no SysEx data received; nothing is saved"},
    });
    // A receive without data must not leave an empty song.
    EXPECT_FALSE(std::filesystem::exists(dir + "/got.VR"));
}

}  // namespace
}  // namespace vrl::test
