// A program side wired to a real vorlane process: capture wire out, inject pipe in, headless windows,
// and the Record Setup and Standby dialogs, answered by a script while a "user" thread plays.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/vorlane_process.h"
#include "ui/headless/headless_backend.h"
#include "ui/types.h"

namespace vrl {

class TakeFixture : public ::testing::Test {
public:
    // The fake millisecond counter of the merge (used after useFakeClock).
    static std::atomic<uint32_t> fakeNow;

protected:
    void SetUp() override;
    void TearDown() override;
    // The vorlane process on a socket of the test's own, and the program side connected to it.
    void startDriver();
    void startProgram();
    void stopProgram();
    void stopDriver();

    // Bytes to the driver's MIDI IN.
    void inject(std::initializer_list<uint8_t> bytes);
    void inject(const std::vector<uint8_t>& bytes);
    // MIDI OUT bytes captured so far (the capture file is written by the driver's own thread).
    std::vector<uint8_t> captured();
    // The same with the time each byte went out (CLOCK_MONOTONIC nanoseconds).
    std::vector<test::CapturedByte> capturedTimed();
    // Waits until pred() holds; false after timeoutMs.
    static bool waitFor(const std::function<bool()>& pred, uint32_t timeoutMs = 10000);
    // Waits until `count` events of this take have been merged.
    static bool waitMerged(uint32_t count, uint32_t timeoutMs = 10000);

    // Runs Record (mode 1) or Overdub (3) through armTake: Record Setup gets track, length, repeats
    // (and the accepted channels, bit n for channel n + 1; -1 keeps them) and Done; `user` runs on
    // its own thread with the Standby dialog's handle.
    void runTake(uint8_t mode, int track, int measures, int repeats, const std::function<void(Hwnd)>& user,
                 int32_t channels = -1);

    // Track bytes as the song holds them (usedLength).
    static std::vector<uint8_t> trackBytes(int track);
    static void setTrack(int track, const std::vector<uint8_t>& bytes);

    void useFakeClock();
    // Beats of the test's own: the interface counts MIDI clocks at its MIDI IN (external clock).
    void useInjectedBeats();
    // Injects 12 clocks for each of n clock-to-host messages (half beats; a take's first is a beat).
    void halfBeats(int n);

    // What the main window (a recorder) was posted.
    std::vector<RecordedMessage> mainMessages;
    bool mainPosted(uint32_t msg, MParam mp1);

    std::unique_ptr<test::VorlaneProcess> driver;
    std::string dir;  // the driver's folder: its socket, and room for the test's files
    int driverPid = -1;
    bool programStarted = false;
};

}  // namespace vrl
