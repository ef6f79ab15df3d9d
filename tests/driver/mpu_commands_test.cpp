// Function 1: every MPU command of the driver's table with its answer, and the handshakes.
#include <gtest/gtest.h>

#include <chrono>

#include "driver_rig.h"

namespace vrl {
namespace {

// Every case starts with real-time on and run state 1, so a row shows what its command alone
// changes: 0x0A sends 0xFA and moves the state to 2, while an unknown command such as 0x84 sends
// nothing and leaves it at 1.
TEST(MpuCommands, AnswersAndRealTimeBytes) {
    struct Case {
        uint8_t command;
        uint16_t answer;
        std::vector<uint8_t> sentWithRealTime;  // bytes at MIDI OUT when real-time is on (0x91)
        int runState;                            // -1: unchanged from 1
    } cases[] = {
        {0x05, ST_LEFT_TO_PROGRAM, {0xFC}, 1},  // run state 1 stays
        {0x0A, ST_LEFT_TO_PROGRAM, {0xFA}, 2},
        {0x0B, ST_LEFT_TO_PROGRAM, {0xFB}, 2},
        {0x10, ST_LEFT_TO_PROGRAM, {0xFC}, 0},
        {0x11, ST_LEFT_TO_PROGRAM, {0xFC}, 0},
        {0x15, ST_LEFT_TO_PROGRAM, {0xFC}, 0},
        {0x20, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x22, ST_LEFT_TO_PROGRAM, {0xFA}, 1},
        {0x2A, ST_LEFT_TO_PROGRAM, {0xFA}, 1},
        {0x80, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x82, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x83, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x85, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x88, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x89, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x8A, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x8B, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x90, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x94, ST_LEFT_TO_PROGRAM, {}, 1},
        {0xD2, ST_LEFT_TO_PROGRAM, {}, 1},
        {0xD7, ST_LEFT_TO_PROGRAM, {}, 1},
        {0xE0, ST_LEFT_TO_PROGRAM, {}, 1},
        {0x84, ST_COMMAND_UNKNOWN, {}, 1},
        {0x00, ST_COMMAND_UNKNOWN, {}, 1},
        {0xA0, ST_COMMAND_UNKNOWN, {}, 1},
    };
    for (const Case& c : cases) {
        DriverRig rig;
        rig.openUart();
        ASSERT_EQ(rig.command(0x91), ST_LEFT_TO_PROGRAM);
        ASSERT_EQ(rig.command(0x20), ST_LEFT_TO_PROGRAM);
        // Drops whatever the preparation put on the wire, so that only the tested command's bytes
        // are compared.
        rig.wire.take();
        // The 100 matters to 0xE0, which takes a tempo as its argument.
        EXPECT_EQ(rig.command(c.command, 100), c.answer) << std::hex << int(c.command);
        EXPECT_EQ(rig.wire.take(), c.sentWithRealTime) << std::hex << int(c.command);
        // Held while the driver's state is read. Declared after rig, the guard is destroyed first,
        // so the mutex is released before the driver that holds it goes away.
        std::lock_guard<std::mutex> lk(rig.driver.irqLock);
        EXPECT_EQ(rig.driver.runState, c.runState) << std::hex << int(c.command);
        // No command may stay pending, not even one that was refused as unknown.
        EXPECT_EQ(rig.driver.lastCommand, 0) << std::hex << int(c.command);
    }
}

TEST(MpuCommands, ModeFlags) {
    struct Case {
        uint8_t on, off, flag;
    } cases[] = {{0x89, 0x88, MODE_THRU}, {0x8B, 0x8A, MODE_INPUT}, {0x91, 0x90, MODE_REALTIME}};
    // One rig serves all pairs; each flag is switched off again before the next pair is tried.
    DriverRig rig;
    rig.openUart();
    for (const Case& c : cases) {
        (void)rig.command(c.on);
        EXPECT_TRUE(rig.mode() & c.flag) << std::hex << int(c.on);
        (void)rig.command(c.off);
        EXPECT_FALSE(rig.mode() & c.flag) << std::hex << int(c.off);
    }
    (void)rig.command(0x82);
    // The clock source is a field of its own, not a bit of the mode flags.
    EXPECT_TRUE(rig.driver.externalClock);
    (void)rig.command(0x80);
    EXPECT_FALSE(rig.driver.externalClock);
}

// Sets everything the clear has to undo before sending 0x33, so that a field it forgot would show:
// input, real-time, external clock, run state 2 (from 0x0A) and received bytes. MIDI thru is set
// too, because it must survive.
TEST(MpuCommands, ClearKeepsOnlyMidiThruAndTheChipsUartMode) {
    DriverRig rig;
    rig.openUart();
    for (uint8_t c : {0x89, 0x8B, 0x91, 0x82, 0x0A}) (void)rig.command(c);
    rig.inject({0x90, 0x3C, 0x40});
    EXPECT_EQ(rig.command(0x33), ST_LEFT_TO_PROGRAM);
    // The clear never reaches the chip, which stays in UART mode.
    EXPECT_EQ(rig.mode(), MODE_THRU | MODE_UART);
    EXPECT_TRUE(rig.mpu->uartMode());
    EXPECT_TRUE(rig.buffered().empty());
    EXPECT_FALSE(rig.driver.externalClock);
    EXPECT_EQ(rig.driver.runState, 0);
    // So a reset after it is the unacknowledged reset of UART mode, not a wait for an acknowledgement.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.command(0xFF), ST_RESET_IN_UART);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ACK_TIMEOUT_MS));
    // The reset before this one took the chip out of UART mode, so this one is acknowledged in the
    // normal way.
    EXPECT_EQ(rig.command(0xFF), ST_DONE);
}

// The order of the steps matters: each answer depends on the mode the step before left. The
// driver's flag and the chip's own mode are checked separately, since the two could come apart.
TEST(Handshakes, UartModeAndReset) {
    DriverRig rig;
    ASSERT_EQ(rig.open(), ST_DONE);
    EXPECT_EQ(rig.command(0xFF), ST_DONE);
    EXPECT_EQ(rig.buffered(), (std::vector<uint8_t>{0xFE})) << "the reset's acknowledgement reaches the program";
    EXPECT_EQ(rig.command(0x3F), ST_DONE);
    EXPECT_TRUE(rig.mode() & MODE_UART);
    EXPECT_TRUE(rig.mpu->uartMode());
    // buffered() leaves the bytes in place, so this is still the 0xFE of the reset; a stored UART
    // acknowledgement would make it two.
    EXPECT_EQ(rig.buffered(), (std::vector<uint8_t>{0xFE})) << "the UART acknowledgement is not stored";
    EXPECT_EQ(rig.command(0x3F), ST_UART_ALREADY_ON);
    EXPECT_EQ(rig.command(0xFF), ST_RESET_IN_UART);
    EXPECT_TRUE(rig.beeped(600, 40));
    EXPECT_FALSE(rig.mode() & MODE_UART);
    EXPECT_FALSE(rig.mpu->uartMode());
    EXPECT_EQ(rig.command(0x3F), ST_DONE) << "UART mode again after the reset";
}

TEST(Handshakes, ResetStopsTheClock) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x95);
    EXPECT_TRUE(rig.mode() & MODE_CLOCK_TO_HOST);
    (void)rig.command(0xFF);
    EXPECT_FALSE(rig.mode() & MODE_CLOCK_TO_HOST);
    // Clearing the mode flag is not enough: the clock's registration has to end with it.
    EXPECT_FALSE(rig.driver.clockRegistered);
}

TEST(Handshakes, InterfaceThatNeverAcknowledges) {
    // Checks the default on a Driver of its own, because the rig's value is shortened below; with
    // 3000 ms the two waits of this test would take six seconds.
    EXPECT_EQ(Driver{}.ackTimeoutMs, 3000u);
    MpuFaults faults;
    faults.noAck = true;
    DriverRig rig("VORLANE.SYS", faults);
    rig.driver.ackTimeoutMs = 40;  // the wait's length is the constant above; its outcome is checked here
    ASSERT_EQ(rig.open(), ST_DONE);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.command(0x3F), ST_NO_ACK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_FALSE(rig.mode() & MODE_UART) << "the interface state is unchanged";
    // UART mode was never entered, so this reset expects an acknowledgement and runs into the same
    // timeout.
    EXPECT_EQ(rig.command(0xFF), ST_NO_ACK) << "a reset waits as long";
}

TEST(Handshakes, OutputThatNeverGetsReady) {
    MpuFaults faults;
    faults.outputStuck = true;
    DriverRig rig("VORLANE.SYS", faults);
    ASSERT_EQ(rig.open(), ST_DONE);
    EXPECT_EQ(rig.command(0xFF), ST_OUTPUT_NOT_READY);
    EXPECT_EQ(rig.command(0x3F), ST_OUTPUT_NOT_READY);
    EXPECT_EQ(rig.send(FN_SEND_MIDI, {0x90, 0x3C, 0x40}), ST_OUTPUT_NOT_READY);
    EXPECT_EQ(rig.send(FN_SEND_RAW, {0xF0, 0x7E, 0xF7}), ST_OUTPUT_NOT_READY);
    // Real-time has to be on first, or 0x0A would have no byte to send and the next check would
    // show nothing.
    EXPECT_EQ(rig.command(0x91), ST_LEFT_TO_PROGRAM);
    EXPECT_EQ(rig.command(0x0A), ST_LEFT_TO_PROGRAM) << "a real-time byte that cannot go out is dropped";
}

// The tempo is clamped to 40..250, then msPerBeat is 60000 / tempo and msPerClock a 24th of that,
// both rounded down. For 120 that gives 500 and 20 (from 20.83); 30 is used as 40 and gives 1500
// and 62 (from 62.5).
TEST(Tempo, ClampedAndConverted) {
    struct Case {
        uint8_t tempo;
        uint16_t used, msPerBeat, msPerClock;
    } cases[] = {{30, 40, 1500, 62}, {40, 40, 1500, 62}, {100, 100, 600, 25},
                 {120, 120, 500, 20}, {250, 250, 240, 10}, {255, 250, 240, 10}};
    DriverRig rig;
    ASSERT_EQ(rig.open(), ST_DONE);
    for (const Case& c : cases) {
        EXPECT_EQ(rig.command(0xE0, c.tempo), ST_LEFT_TO_PROGRAM);
        // The guard ends with each pass of the loop, so the lock is free again when the next
        // command is sent.
        std::lock_guard<std::mutex> lk(rig.driver.irqLock);
        EXPECT_EQ(rig.driver.tempo, c.used) << int(c.tempo);
        EXPECT_EQ(rig.driver.msPerBeat, c.msPerBeat) << int(c.tempo);
        EXPECT_EQ(rig.driver.msPerClock, c.msPerClock) << int(c.tempo);
    }
}

}  // namespace
}  // namespace vrl
