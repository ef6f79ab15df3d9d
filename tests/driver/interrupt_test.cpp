// The interrupt handler, the input buffer and its overflow rule, the clock callback and the waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "driver/driver_internal.h"
#include "driver_rig.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds received bytes, clock ticks and requests to a DriverRig and checks the input buffer, the
// bytes on the wire and the returned statuses. Commands set the mode; received bytes are then
// dropped, marked, echoed or stored by that mode, and the clock puts its 0xFD marks into the same
// buffer, which reads empty. Calls that block run on a second thread with a Requester of their own
// in the owner's process, so that the test's thread can end them by a command, a close or an
// interruption.
TEST(InterruptHandler, ReceivedBytesToInputBuffer) {
    // 0x91 turns on the real-time marks and 0x8B the input. With both, F2 10 01 is stored as FF F2
    // 10 01; with 0x91 alone the two data bytes are dropped, and with 0x8B alone the F2 is. On the
    // external clock, 30 timing clocks give two 0xFD, at the 12th and the 24th, with six left
    // over.
    struct Case {
        const char* name;
        Bytes commands;
        Bytes received;
        Bytes stored;
        Bytes echoed;
    } cases[] = {
        {"real-time marked, input on", {0x91, 0x8B}, {0xF2, 0x10, 0x01}, {0xFF, 0xF2, 0x10, 0x01}, {}},
        {"real-time marked, input off", {0x91}, {0xF2, 0x10, 0x01}, {0xFF, 0xF2}, {}},
        {"real-time off drops the system bytes", {0x8B}, {0xF2, 0x10, 0x01, 0xFA, 0xFC}, {0x10, 0x01}, {}},
        {"every marked kind", {0x91}, {0xF3, 0xF6, 0xFA, 0xFB, 0xFC}, {0xFF, 0xF3, 0xFF, 0xF6, 0xFF, 0xFA, 0xFF, 0xFB, 0xFF, 0xFC}, {}},
        {"SysEx kept with input off", {}, {0xF0, 0x41, 0x10, 0xF7, 0x90}, {0xF0, 0x41, 0x10, 0xF7}, {}},
        {"real-time inside SysEx marked, the message goes on", {0x91}, {0xF0, 0xFA, 0x01, 0xF7}, {0xF0, 0xFF, 0xFA, 0x01, 0xF7}, {}},
        {"a status ends an unfinished SysEx and is taken as itself", {0x8B}, {0xF0, 0x41, 0x10, 0x90, 0x3C, 0x40}, {0xF0, 0x41, 0x10, 0x90, 0x3C, 0x40}, {}},
        {"after the cut, data needs input on again", {}, {0xF0, 0x41, 0xF2, 0x10, 0x90, 0x3C}, {0xF0, 0x41}, {}},
        {"channel data needs input on", {}, {0x90, 0x3C, 0x40}, {}, {}},
        {"channel data with input on", {0x8B}, {0x90, 0x3C, 0x40}, {0x90, 0x3C, 0x40}, {}},
        {"other system bytes as they are", {0x8B}, {0xF1, 0xF4, 0xF5, 0xF7}, {0xF1, 0xF4, 0xF5, 0xF7}, {}},
        {"the program's marks dropped", {0x8B}, {0xF9, 0xFD, 0xFF, 0x90, 0xFD, 0x3C, 0xFF, 0x40}, {0x90, 0x3C, 0x40}, {}},
        {"active sensing dropped in UART mode", {0x8B}, {0xFE, 0xFE}, {}, {}},
        {"timing clock dropped on the internal clock", {0x8B}, Bytes(24, 0xF8), {}, {}},
        {"external clock: every twelfth becomes 0xFD", {0x82}, Bytes(30, 0xF8), {0xFD, 0xFD}, {}},
        {"MIDI thru echoes", {0x89}, {0x90, 0x3C, 0x40, 0xF0, 0x01, 0xF7}, {0xF0, 0x01, 0xF7}, {0x90, 0x3C, 0x40}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so no mode set by one case's commands reaches the next.
        DriverRig rig;
        rig.openUart();
        for (uint8_t cmd : c.commands) (void)rig.command(cmd);
        // Throws away what opening and the commands put on the wire, leaving only echoes to
        // compare.
        rig.wire.take();
        rig.inject(c.received);
        EXPECT_EQ(rig.buffered(), c.stored) << c.name;
        EXPECT_EQ(rig.wire.take(), c.echoed) << c.name;
    }
}

// MIDI IN beyond the buffer waits in the interface and comes in as reads make room: nothing is lost
// and nothing is reported lost. A pair (0xFF and a real-time byte) takes the spare slot.
TEST(InputBuffer, MidiInBeyondTheBufferWaitsInTheInterface) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x8B);
    (void)rig.command(0x91);
    Bytes sent(3000);
    // The remainder stays below 0x70, so each byte is plain data and none is taken for a status.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i % 0x70);
    // 249 data bytes leave one place in the buffer of 250, and this byte needs two: 0xFF takes the
    // last place and 0xFA the spare one. The first read returns 250 bytes, so 0xFA starts the next
    // one.
    sent[249] = 0xFA;
    rig.mpu->receive(sent.data(), sent.size());
    Bytes all, got;
    std::vector<uint16_t> counts;
    // One more than was sent, because the 0xFF mark is added: 3001 bytes in all.
    while (all.size() < sent.size() + 1) {
        ASSERT_EQ(rig.read(got), ST_DONE) << all.size();
        counts.push_back(uint16_t(got.size()));
        all.insert(all.end(), got.begin(), got.end());
    }
    Bytes expected = sent;
    expected.insert(expected.begin() + 249, 0xFF);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(counts[0], 250u);
    EXPECT_EQ(rig.services.beeps().size(), 0u);
}

// The driver's own marks are not held back: one that finds the buffer full is lost, beeps, and the
// next read reports it; the read after that is clean again.
TEST(InputBuffer, AMarkThatFindsTheBufferFullIsReportedWithTheRead) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x8B);
    Bytes sent(300);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i & 0x7F);
    rig.mpu->receive(sent.data(), sent.size());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The buffer must be full before the clock runs, or the mark would find room. The bytes come
    // in on their own time, hence the polling.
    while (rig.buffered().size() < 250 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 12; ++i) clockCallback(&rig.driver);  // the twelfth clock is a mark for the host
    EXPECT_TRUE(rig.beeped(800, 60));
    Bytes got;
    EXPECT_EQ(rig.read(got), ST_GENERAL_FAILURE) << "the lost mark is reported with the read";
    // The failure status does not cost any data: the full 250 bytes come with it, and the next
    // read brings the 50 that waited in the interface.
    EXPECT_EQ(got, Bytes(sent.begin(), sent.begin() + 250));
    EXPECT_EQ(rig.read(got), ST_DONE) << "and cleared by it";
    EXPECT_EQ(got, Bytes(sent.begin() + 250, sent.end()));
}

TEST(ClockCallback, TimingClockOutAndClockToHost) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x91);
    (void)rig.command(0xE0, 250);  // 10 ms per clock
    rig.wire.take();
    EXPECT_EQ(rig.command(0x95), ST_LEFT_TO_PROGRAM);
    EXPECT_TRUE(rig.mode() & MODE_CLOCK_TO_HOST);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Three marks take 36 clocks, about 360 ms; the long limit only allows for a slow machine.
    while (rig.buffered().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rig.command(0x94), ST_LEFT_TO_PROGRAM);
    EXPECT_FALSE(rig.mode() & MODE_CLOCK_TO_HOST);
    // Taken after 0x94 has stopped the clock, so that both counts stand still while they are
    // compared.
    Bytes clocks = rig.wire.take();
    Bytes host = rig.buffered();
    ASSERT_GE(host.size(), 3u);
    EXPECT_EQ(host, Bytes(host.size(), 0xFD));
    EXPECT_EQ(clocks, Bytes(clocks.size(), 0xF8));
    // The division drops an unfinished dozen: 40 clocks, for example, must have given 3 marks.
    EXPECT_EQ(host.size(), clocks.size() / 12) << "one 0xFD per 12 clocks";
    // Five clock periods, enough for a clock that is still running to show on the wire.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(rig.wire.take().empty()) << "0x94 stopped the clock";
}

TEST(ClockCallback, ExternalClockKeepsTheTimerAlone) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x82);
    (void)rig.command(0x95);
    // 0x82 selects the external clock, under which 0x95 starts no timer and sets no mode bit.
    // After 0x80 the same command registers the timer.
    EXPECT_FALSE(rig.driver.clockRegistered);
    EXPECT_FALSE(rig.mode() & MODE_CLOCK_TO_HOST);
    (void)rig.command(0x80);
    (void)rig.command(0x95);
    EXPECT_TRUE(rig.driver.clockRegistered);
    (void)rig.command(0x82);
    (void)rig.command(0x94);
    EXPECT_TRUE(rig.driver.clockRegistered) << "0x94 leaves an external clock alone";
}

TEST(Wait, BlocksForItsTime) {
    DriverRig rig;
    ASSERT_EQ(rig.open(), ST_DONE);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.wait(20, rig.owner), ST_DONE);
    auto took = std::chrono::steady_clock::now() - start;
    // One millisecond less than was asked for, as a margin for timer rounding; the upper limit
    // only catches a wait that hangs.
    EXPECT_GE(took, std::chrono::milliseconds(19));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(rig.wait(0, rig.owner), ST_DONE);
}

TEST(Wait, ConcurrentWaitsEachEndInTheirOwnSlot) {
    DriverRig rig;
    ASSERT_EQ(rig.open(), ST_DONE);
    constexpr int N = 4;
    // Declared before the futures and so destroyed after them. A future from std::async waits for
    // its thread when destroyed, so no thread outlives the Requester it uses.
    Requester threads[N];
    std::future<uint16_t> waits[N];
    for (int i = 0; i < N; ++i) {
        threads[i].process = rig.owner.process;
        // i is captured by value because the loop changes it while the threads run. The waits of
        // 30, 40, 50 and 60 ms overlap, so several are pending at once.
        waits[i] = std::async(std::launch::async, [&, i] { return rig.wait(static_cast<uint32_t>(30 + 10 * i), threads[i]); });
    }
    for (int i = 0; i < N; ++i) {
        ASSERT_EQ(waits[i].wait_for(std::chrono::seconds(10)), std::future_status::ready) << "wait " << i;
        EXPECT_EQ(waits[i].get(), ST_DONE);
    }
}

TEST(Wait, ClearAndCloseEndPendingWaits) {
    for (bool byClose : {false, true}) {
        DriverRig rig;
        ASSERT_EQ(rig.open(), ST_DONE);
        Requester waiter;
        waiter.process = rig.owner.process;
        // Ten minutes, far beyond the limits below, so only the clear or the close can end this
        // wait in time.
        auto pending = std::async(std::launch::async, [&] { return rig.wait(600000, waiter); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // The list is changed by the waiting thread, so it is read under irqLock, which is let
            // go on each turn. Seeing an entry proves that the wait has begun before it is ended.
            std::lock_guard<std::mutex> lk(rig.driver.irqLock);
            if (rig.driver.waits != nullptr) break;
        }
        if (byClose) EXPECT_EQ(rig.close(rig.owner), ST_DONE);
        else EXPECT_EQ(rig.command(0x33), ST_LEFT_TO_PROGRAM);
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready) << (byClose ? "close" : "0x33");
        EXPECT_EQ(pending.get(), ST_DONE);
    }
}

TEST(Wait, InterruptedWaitEnds) {
    DriverRig rig;
    ASSERT_EQ(rig.open(), ST_DONE);
    Requester waiter;
    waiter.process = rig.owner.process;
    auto pending = std::async(std::launch::async, [&] { return rig.wait(600000, waiter); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Ends the wait through its Requester, with no command and no close; the waiter still gets
    // ST_DONE.
    interruptRequester(rig.driver, waiter);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get(), ST_DONE);
}

TEST(Clear, ReleasesABlockedReaderEmptyHanded) {
    DriverRig rig;
    rig.openUart();
    Requester reader;
    reader.process = rig.owner.process;
    // Starts with a byte in it, so that the empty result at the end proves the read cleared it.
    Bytes got{0x99};
    auto blocked = std::async(std::launch::async, [&] { return rig.read(got, 250, &reader); });
    // Nothing was received, so the read must still be blocked after 50 ms; otherwise the clear
    // would have nothing to release.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(rig.command(0x33), ST_LEFT_TO_PROGRAM);
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A released read is no error: it returns ST_DONE, and only the empty buffer tells it from one
    // that got data.
    EXPECT_EQ(blocked.get(), ST_DONE);
    EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace vrl
