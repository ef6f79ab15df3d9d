// vrltool record against a real vorlane process: a take from injected notes, saved and read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "devlink/devlink.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"
#include "take_fixture.h"

namespace vrl {
namespace {

// Runs the vrltool program as a child process against the driver that the fixture starts, and
// judges it by its exit status, its printed text and the song file it leaves. A test that needs
// live input runs the tool on a second thread, because run() blocks until the tool ends, while the
// test thread injects bytes at the driver's MIDI IN. Joining that thread comes before the results
// are read. Songs are written to the driver's folder and read back by further runs of the tool.
// Status 0 is success, 1 a run that failed and 2 a wrong command line.
class VrltoolRecordTest : public TakeFixture {
protected:
    // Starts the driver alone: the program side is vrltool itself, which connects through
    // --socket.
    void SetUp() override { startDriver(); }

    // Runs vrltool with args (killed after `seconds`); returns its exit status, stdout and stderr in `output`.
    int run(const std::string& args, std::string& output, const std::string& folder = ".", int seconds = 120) {
        // The folder becomes the tool's working directory, which is how a test hands it a settings
        // file. args reach the shell unquoted so that they split into words; callers put single
        // quotes round the socket path, which contains a $. Joining stderr to stdout lets the
        // tests search for the E: and W: lines.
        const std::string cmd = "cd '" + folder + "' && timeout -s KILL " + std::to_string(seconds) + " " +
                                std::string(VRL_BIN_DIR) + "/vrltool " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        // A line longer than the buffer comes in pieces, which appending joins again. output is
        // not cleared first, so each run needs a fresh string.
        char buf[512];
        while (fgets(buf, sizeof buf, p)) output += buf;
        // pclose waits for the command to end. A run killed by the time limit gives neither 0, 1
        // nor 2, so it cannot pass for an expected result.
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A settings file of the folder gives track 2 the smallest size: a few hundred notes fill it.
    void smallTrackTwo() {
        SettingsRecord small;
        // Defaults go in first, so that the encoded image is complete and differs in one track
        // size only.
        defaultSettings(small);
        // The array counts from 0, so index 1 is track 2 of the command line.
        small.trackSize[1] = TRACK_SIZE_MIN;
        uint8_t image[SETTINGS_SIZE];
        encodeSettings(small, image);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a tool started afterwards can read it.
        std::ofstream(dir + "/" + SETTINGS_FILE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char*>(image), sizeof image);
    }
};

TEST_F(VrltoolRecordTest, RecordsInjectedNotesIntoTheTrackAndSavesThem) {
    const std::string out = dir + "/take.VR";
    std::string recordOutput;
    int status = -1;
    std::thread tool([&] {
        status = run("record " + out + " --track 3 --measures 1 --socket '" + dir + "/VORLANE$'", recordOutput);
    });
    // The take rolls at once and lasts one 4/4 measure (2.4 s at tempo 100): play through most of it.
    for (int i = 0; i < 12; ++i) {
        // Sleeping before each note gives the tool time to connect; 12 steps of 150 ms spread the
        // notes over about 1.8 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        inject({0x90, uint8_t(0x30 + i), 0x40});
        inject({0x80, uint8_t(0x30 + i), 0x40});
    }
    // status and recordOutput are plain variables written by the other thread; only after the join
    // may they be read.
    tool.join();
    EXPECT_EQ(status, 0) << recordOutput;
    std::string info;
    ASSERT_EQ(run("info " + out, info), 0) << info;
    EXPECT_NE(info.find("tracks 1\n"), std::string::npos) << info;
    // The newline in front ties the 3 to the start of a line, so a 3 elsewhere in the listing does
    // not count.
    EXPECT_NE(info.find("\n3 "), std::string::npos) << info;
}

TEST_F(VrltoolRecordTest, TheChannelsOptionLeavesOtherChannelsOut) {
    const std::string out = dir + "/take.VR";
    std::string recordOutput;
    int status = -1;
    std::thread tool([&] {
        status = run("record " + out + " --track 2 --measures 1 --channels 1-3,10 --socket '" + dir + "/VORLANE$'",
                     recordOutput);
    });
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The low four bits of a status byte count channels from 0: odd steps send 3, which is
        // channel 4, and even steps send 9, which is channel 10.
        const uint8_t channel = uint8_t(i % 2 ? 3 : 9);  // channels 4 (left out) and 10
        inject({uint8_t(0x90 | channel), uint8_t(0x30 + i), 0x40});
        inject({uint8_t(0x80 | channel), uint8_t(0x30 + i), 0x40});
    }
    tool.join();
    EXPECT_EQ(status, 0) << recordOutput;
    std::string list;
    ASSERT_EQ(run("list " + out + " 2", list), 0) << list;
    EXPECT_NE(list.find("Ch10"), std::string::npos) << list;
    EXPECT_EQ(list.find("Ch4"), std::string::npos) << list;
}

TEST_F(VrltoolRecordTest, SysExReceivedAndSentBackThroughTheDriver) {
    const std::string socket = " --socket '" + dir + "/VORLANE$'";
    const std::string out = dir + "/dump.VR";
    const std::vector<uint8_t> m1 = {0xF0, 0x43, 0x00, 0x09, 0x01, 0x02, 0xF7};
    const std::vector<uint8_t> m2 = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0xF7};
    std::string recvOutput;
    int status = -1;
    // The tool must be connected to send its request, so waiting for those five bytes keeps the
    // dump from being injected too early.
    std::thread tool([&] { status = run("sysex recv " + out + " --track 4 --request TX816 --seconds 1" + socket, recvOutput); });
    // The request goes out first; the dump comes back.
    ASSERT_TRUE(waitFor([&] { return captured().size() >= 5; }));
    inject(m1);
    inject(m2);
    tool.join();
    EXPECT_EQ(status, 0) << recvOutput;
    EXPECT_EQ(captured(), (std::vector<uint8_t>{0xF0, 0x43, 0x20, 0x09, 0xF7}));
    EXPECT_NE(recvOutput.find("waiting for SysEx data...\n"), std::string::npos) << recvOutput;
    // The two dumps are 7 + 7 = 14 bytes, yet 16 are counted here and in the listing. The send
    // below reports 14, and the capture shows just the dumps going out.
    EXPECT_NE(recvOutput.find("16 bytes of SysEx recv'd\n"), std::string::npos) << recvOutput;
    std::string info;
    ASSERT_EQ(run("list " + out + " 4", info), 0) << info;
    EXPECT_EQ(info, "Track 4\nSysEx 16 bytes\n");

    std::string sendOutput;
    ASSERT_EQ(run("sysex send " + out + " --track 4" + socket, sendOutput), 0) << sendOutput;
    EXPECT_NE(sendOutput.find("14 bytes of SysEx data sent\n"), std::string::npos) << sendOutput;
    // The capture runs on over both tool runs, so the request of the first stays in front: 5 + 7 +
    // 7 = 19 bytes.
    std::vector<uint8_t> expected = {0xF0, 0x43, 0x20, 0x09, 0xF7};
    expected.insert(expected.end(), m1.begin(), m1.end());
    expected.insert(expected.end(), m2.begin(), m2.end());
    // The driver's thread may write the capture after the tool has exited, so wait for the length
    // before comparing the bytes.
    ASSERT_TRUE(waitFor([&] { return captured().size() >= expected.size(); }));
    EXPECT_EQ(captured(), expected);

    std::string notDump;
    // The command line is well formed, so the empty track gives 1, not 2.
    EXPECT_EQ(run("sysex send " + out + " --track 5" + socket, notDump), 1) << notDump;
    EXPECT_NE(notDump.find("E: " + out + ": the track holds no SysEx data\n"), std::string::npos) << notDump;
    std::string nothing;
    EXPECT_EQ(run("sysex recv " + dir + "/none.VR --track 1 --seconds 0.2" + socket, nothing), 1) << nothing;
    EXPECT_NE(nothing.find("W: " + dir + "/none.VR: no SysEx data received; nothing is saved\n"), std::string::npos) << nothing;
    EXPECT_NE(access((dir + "/none.VR").c_str(), F_OK), 0) << "nothing is written when nothing came";
}

TEST_F(VrltoolRecordTest, ATakeCutShortByAFullTrackFailsAndKeepsWhatWasRecorded) {
    const std::string out = dir + "/full.VR";
    // Must come before the tool starts, and the run below must use dir as its folder.
    smallTrackTwo();
    std::string recordOutput;
    int status = -1;
    // Atomic because the injecting loop polls it while the tool's thread sets it.
    std::atomic<bool> done{false};
    std::thread tool([&] {
        status = run("record " + out + " --track 2 --measures 4 --socket '" + dir + "/VORLANE$'", recordOutput, dir);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Notes in running status, paced for the input thread, until the take is over.
    inject({0x90});
    // Each chunk is 20 bytes: five pairs of note on and velocity 0, which MIDI takes as note off.
    // The limit of 1500 chunks ends the loop even if the take never does.
    for (int chunk = 0; chunk < 1500 && !done; ++chunk) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), {0x3C, 0x40, 0x3C, 0x00});
        inject(bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    tool.join();
    EXPECT_EQ(status, 1) << recordOutput;
    EXPECT_NE(recordOutput.find("E: " + out + ": track 2 is full; the take stopped there\n"), std::string::npos) << recordOutput;
    std::string info;
    ASSERT_EQ(run("info " + out, info), 0) << info;
    EXPECT_NE(info.find("\n2 "), std::string::npos) << info;
}

// The same under noisy input in bursts: stray system bytes and malformed messages among the notes,
// each with a box of its own, do not crowd out the message that ends the take.
TEST_F(VrltoolRecordTest, TrackIsFullIsSaidUnderNoisyInput) {
    const std::string out = dir + "/noisy.VR";
    smallTrackTwo();
    std::string recordOutput;
    int status = -1;
    std::atomic<bool> done{false};
    std::thread tool([&] {
        status = run("record " + out + " --track 2 --measures 8 --socket '" + dir + "/VORLANE$'", recordOutput, dir);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint32_t seed = 7;
    // A fixed seed makes the noise the same on every run; the unsigned product wraps by
    // definition.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int burst = 0; burst < 40 && !done; ++burst) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 400; ++i) {
            // Every note message carries its own status byte, since a stray system byte before it
            // would cancel running status. A burst is at least 400 x 6 = 2400 bytes.
            bytes.insert(bytes.end(), {0x90, uint8_t(0x30 + i % 24), 0x40, 0x80, uint8_t(0x30 + i % 24), 0x40});
            if (next() % 4 == 0) bytes.push_back(uint8_t(0xF1 + (next() >> 8) % 6));  // F1 to F6
            if (next() % 8 == 0) bytes.push_back(uint8_t((next() >> 8) & 0x7F));       // data with no status
        }
        inject(bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    tool.join();
    EXPECT_EQ(status, 1) << recordOutput;
    EXPECT_NE(recordOutput.find("E: " + out + ": track 2 is full; the take stopped there\n"), std::string::npos) << recordOutput;
}

// The driver ends in the middle of a take: the take stops there with the program's message, what was
// recorded is saved, and the run counts as failed.
TEST_F(VrltoolRecordTest, ALostDriverStopsTheTakeAndFailsKeepingWhatWasRecorded) {
    const std::string out = dir + "/lost.VR";
    std::string recordOutput;
    std::atomic<int> status{-1};
    std::thread tool([&] {
        // The 20 s limit is well below the take's 48 s, so a tool that missed the loss of the
        // driver would be killed and fail the status check.
        status = run("record " + out + " --track 5 --measures 20 --socket '" + dir + "/VORLANE$'", recordOutput, ".", 20);
    });
    // Twenty measures would last 48 s; the driver is gone after notes for a few seconds (the take
    // rolls while the first of them come).
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        inject({0x90, uint8_t(0x30 + i), 0x40});
        inject({0x80, uint8_t(0x30 + i), 0x40});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // SIGKILL cannot be caught, so the driver ends without any orderly close.
    ASSERT_EQ(kill(driverPid, SIGKILL), 0);
    tool.join();
    waitpid(driverPid, nullptr, 0);
    // Once waitpid has reaped the process, the system may reuse its number, so the object must not
    // keep it.
    driver->pid = -1;
    EXPECT_EQ(status, 1) << recordOutput;
    EXPECT_NE(recordOutput.find("E: VORLANE$: the vorlane driver has ended; recording stopped\n"), std::string::npos) << recordOutput;
    std::string info;
    ASSERT_EQ(run("info " + out, info), 0) << recordOutput << info;
    EXPECT_NE(info.find("tracks 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\n5 "), std::string::npos) << info;
}

// Bad values lie just outside a range where there is one, such as track 0 or 17 and channel 0 or
// 17.
TEST_F(VrltoolRecordTest, WrongCommandLinesExitWithTwo) {
    const char* cases[] = {
        "record x.VR --measures 2",
        "record x.VR --track 17 --measures 2",
        "record x.VR --track 1 --measures 0",
        "record x.VR --track 1 --measures 2 --repeats 255",
        "record x.VR --track 1 --measures 2 --click drum",
        "record x.TXT --track 1 --measures 2",
        "record x.VR --track 1 --measures 2 --channels 0",
        "record x.VR --track 1 --measures 2 --channels 3-1",
        "record x.VR --track 1 --measures 2 --channels 1,",
        "record x.VR --track 1 --measures 2 --channels 17",
        "sysex",
        "sysex play x.VR --track 1",
        "sysex send x.VR",
        "sysex send x.VR --track 0",
        "sysex recv x.TXT --track 1",
        "sysex recv x.VR --track 1 --seconds 0",
        "sysex recv x.VR --track 1 --request DX9 --socket /nonexistent/socket",
    };
    for (const char* c : cases) {
        std::string output;
        EXPECT_EQ(run(c, output), 2) << c << ": " << output;
        // Searching backwards from position 0 can match only at the start, so the error must be
        // the first thing printed.
        EXPECT_EQ(output.rfind("E: ", 0), 0u) << output;
    }
}

}  // namespace
}  // namespace vrl
