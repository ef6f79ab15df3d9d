// Functions 0x26, 0x27 and 0x28: bytes (and the commands between them) handed over ahead of their
// deadline, and what drops them.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "devproto/timed_steps.h"
#include "driver_rig.h"
#include "platform/timer.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

uint16_t sendAt(DriverRig& rig, int64_t deadlineNs, const Bytes& midi, Requester* r = nullptr) {
    Bytes data(DEADLINE_SIZE);
    for (int i = 0; i < DEADLINE_SIZE; ++i) data[size_t(i)] = uint8_t(uint64_t(deadlineNs) >> (8 * i));
    data.insert(data.end(), midi.begin(), midi.end());
    ParameterPacket p;
    p.byteCount = uint32_t(data.size());
    return rig.ioctl(IOCTL_CATEGORY, FN_SEND_AT, p, data.data(), uint16_t(data.size()), r);
}

// A step list as the program writes it: runs of MIDI bytes, and {STEP_COMMAND, command, data}.
struct Step {
    Bytes midi;
    uint8_t command = 0;
    uint8_t data = 0;
};

Bytes steps(const std::vector<Step>& list) {
    Bytes out(1024);
    StepWriter w(out.data(), uint32_t(out.size()));
    for (const Step& s : list) {
        if (s.command != 0) w.command(s.command, s.data);
        else w.midi(s.midi.data(), uint16_t(s.midi.size()));
    }
    out.resize(w.size());
    return out;
}

uint16_t sendStepsAt(DriverRig& rig, int64_t deadlineNs, const Bytes& body, Requester* r = nullptr) {
    Bytes data(DEADLINE_SIZE);
    for (int i = 0; i < DEADLINE_SIZE; ++i) data[size_t(i)] = uint8_t(uint64_t(deadlineNs) >> (8 * i));
    data.insert(data.end(), body.begin(), body.end());
    ParameterPacket p;
    p.byteCount = uint32_t(data.size());
    return rig.ioctl(IOCTL_CATEGORY, FN_SEND_STEPS_AT, p, data.data(), uint16_t(data.size()), r);
}

uint8_t modeOf(DriverRig& rig) {
    std::lock_guard<std::mutex> lk(rig.driver.irqLock);
    return rig.driver.mode;
}

// Returns once a timed request waits for its deadline.
void awaitWaiting(DriverRig& rig) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(rig.driver.sendLock);
            if (rig.driver.timedWaiting > 0) return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

constexpr int64_t FAR_AHEAD_NS = int64_t{60} * 1000000000;

TEST(TimedOutput, CapabilityAndMalformedRequests) {
    DriverRig rig;
    rig.openUart();
    EXPECT_EQ(rig.ioctl(IOCTL_CATEGORY, FN_TIMED_OUTPUT, ParameterPacket{}), ST_DONE);
    const uint8_t shortData[4] = {};
    ParameterPacket p;
    p.byteCount = 4;
    EXPECT_EQ(rig.ioctl(IOCTL_CATEGORY, FN_SEND_AT, p, shortData, 4), ST_BAD_COMMAND);
    p.byteCount = 11;
    EXPECT_EQ(rig.ioctl(IOCTL_CATEGORY, FN_SEND_AT, p, shortData, 4), ST_NOT_ACCESSIBLE);
    // Another process never reaches it.
    EXPECT_EQ(rig.ioctl(IOCTL_CATEGORY, FN_TIMED_OUTPUT, ParameterPacket{}, nullptr, 0, &rig.other), ST_BAD_COMMAND);
    EXPECT_TRUE(rig.wire.take().empty());
}

TEST(TimedOutput, DueBytesGoOutAtTheDeadlineInTheStreamsOrder) {
    DriverRig rig;
    rig.openUart();
    // Past due: written at once; the running status carries on into function 2 and back.
    EXPECT_EQ(sendAt(rig, 0, {0x90, 0x3C, 0x40}), ST_DONE);
    EXPECT_EQ(rig.send(FN_SEND_MIDI, {0x3E, 0x40}), ST_DONE);
    const int64_t deadline = monotonicNanoseconds() + 20000000;
    EXPECT_EQ(sendAt(rig, deadline, {0x3C, 0x00, 0xF9, 0x3E, 0x00}), ST_DONE);
    EXPECT_GE(monotonicNanoseconds(), deadline);  // never ahead of its time
    EXPECT_EQ(rig.wire.take(), (Bytes{0x90, 0x3C, 0x40, 0x3E, 0x40, 0x3C, 0x00, 0x3E, 0x00}));
    // A refused system message answers as function 2 does.
    EXPECT_EQ(sendAt(rig, 0, {0xF2, 0x00, 0x00}), ST_SYSTEM_MESSAGE);
}

// The clear between the bytes of one timed request: bytes before it, its effect on the driver, then
// the bytes after it, all at the deadline and nothing of it before.
TEST(TimedSteps, TheClearGoesOutBetweenTheBytesAtTheDeadline) {
    DriverRig rig;
    rig.openUart();
    EXPECT_EQ(sendStepsAt(rig, 0, {}), ST_DONE) << "the deadline alone: the program's test of the function";
    EXPECT_EQ(rig.command(0x91), ST_LEFT_TO_PROGRAM);  // real-time on
    EXPECT_EQ(rig.command(0x8B), ST_LEFT_TO_PROGRAM);  // input on
    EXPECT_EQ(rig.command(0x89), ST_LEFT_TO_PROGRAM);  // thru on
    rig.inject({0x90, 0x40, 0x50});
    const uint8_t before = modeOf(rig);
    ASSERT_EQ(before & (MODE_REALTIME | MODE_INPUT | MODE_THRU), MODE_REALTIME | MODE_INPUT | MODE_THRU);
    (void)rig.wire.take();

    const Bytes body = steps({{{0x90, 0x3C, 0x40}}, {{}, 0x33, 0}, {{0x3E, 0x40, 0xF9}}, {{}, 0xE0, 120}});
    uint16_t status = 0;
    const int64_t deadline = monotonicNanoseconds() + 40000000;
    std::thread player([&] { status = sendStepsAt(rig, deadline, body); });
    awaitWaiting(rig);
    EXPECT_EQ(modeOf(rig), before) << "nothing of the request before its deadline";
    player.join();
    EXPECT_GE(monotonicNanoseconds(), deadline);
    EXPECT_EQ(status, ST_DONE);
    // The running status goes on across the clear, as across two requests.
    EXPECT_EQ(rig.wire.take(), (Bytes{0x90, 0x3C, 0x40, 0x3E, 0x40}));
    const uint8_t after = modeOf(rig);
    EXPECT_EQ(after & (MODE_REALTIME | MODE_INPUT), 0) << "cleared";
    EXPECT_EQ(after & (MODE_THRU | MODE_UART), MODE_THRU | MODE_UART) << "thru and UART mode kept";
    {
        std::lock_guard<std::mutex> lk(rig.driver.irqLock);
        EXPECT_EQ(rig.driver.inputCount, 0) << "the input buffer emptied";
        EXPECT_EQ(rig.driver.tempo, 120) << "the tempo after the clear";
        EXPECT_EQ(rig.driver.lastCommand, 0);
    }
    // With real-time off a stop sends no MIDI stop.
    EXPECT_EQ(rig.command(0x05), ST_LEFT_TO_PROGRAM);
    EXPECT_TRUE(rig.wire.take().empty());
    // The mode switches between bytes, in order.
    EXPECT_EQ(sendStepsAt(rig, 0, steps({{{}, 0x88, 0}, {{}, 0x91, 0}, {{0x3C, 0x00}}, {{}, 0x8B, 0}})), ST_DONE);
    EXPECT_EQ(rig.wire.take(), (Bytes{0x3C, 0x00}));
    EXPECT_EQ(modeOf(rig) & (MODE_THRU | MODE_REALTIME | MODE_INPUT), MODE_REALTIME | MODE_INPUT);
}

TEST(TimedSteps, ADropOrAMalformedRequestCarriesOutNoneOfIt) {
    DriverRig rig;
    rig.openUart();
    EXPECT_EQ(rig.command(0x91), ST_LEFT_TO_PROGRAM);
    (void)rig.wire.take();
    uint16_t status = 0;
    std::thread player([&] {
        status = sendStepsAt(rig, monotonicNanoseconds() + FAR_AHEAD_NS, steps({{{0xC5, 0x07}}, {{}, 0x33, 0}}));
    });
    awaitWaiting(rig);
    (void)rig.command(0xB9);
    player.join();
    EXPECT_EQ(status, ST_DROPPED);
    EXPECT_NE(modeOf(rig) & MODE_REALTIME, 0) << "the dropped clear never ran";

    struct Bad {
        const char* name;
        Bytes body;
    };
    const Bad cases[] = {
        {"a run longer than the data", {STEP_MIDI, 4, 0, 0x90, 0x3C, 0x40}},
        {"a run's count cut short", {STEP_MIDI, 2}},
        {"an unknown kind", {0x90, 0x3C, 0x40}},
        {"a command cut short", {STEP_COMMAND, 0x33}},
        {"a reset", {STEP_COMMAND, 0xFF, 0}},
        {"UART mode", {STEP_COMMAND, 0x3F, 0}},
        {"a stop", {STEP_COMMAND, 0x05, 0}},
        {"good bytes, then a bad step", {STEP_MIDI, 3, 0, 0x90, 0x3C, 0x40, 0x00}},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sendStepsAt(rig, 0, c.body), ST_NOT_ACCESSIBLE);
        EXPECT_TRUE(rig.wire.take().empty());
        EXPECT_NE(modeOf(rig) & MODE_REALTIME, 0);
    }
    const uint8_t shortData[4] = {};
    ParameterPacket p;
    p.byteCount = 4;
    EXPECT_EQ(rig.ioctl(IOCTL_CATEGORY, FN_SEND_STEPS_AT, p, shortData, 4), ST_NOT_ACCESSIBLE);
}

struct DropCase {
    const char* name;
    uint8_t command;   // 0: the close of the device
    Bytes ownBytes;    // what the stopping request itself sends, with real-time messages on
};

TEST(TimedOutput, StopsNotesOffResetAndCloseDropWhatIsNotYetDue) {
    const DropCase cases[] = {
        {"stop 0x05", 0x05, {0xFC}},
        {"stop 0x10", 0x10, {0xFC}},
        {"stop 0x11", 0x11, {0xFC}},
        {"stop 0x15", 0x15, {0xFC}},
        {"notes off 0xB9", 0xB9, {}},
        {"reset 0xFF: the note left on ends", 0xFF, {0x80, 0x30, 0x40}},
        {"close: the note left on ends", 0, {0x80, 0x30, 0x40}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRig rig;
        rig.openUart();
        EXPECT_EQ(rig.command(0x91), ST_LEFT_TO_PROGRAM);
        EXPECT_EQ(rig.send(FN_SEND_MIDI, {0x90, 0x30, 0x40}), ST_DONE);
        (void)rig.wire.take();
        uint16_t status = 0;
        std::thread player([&] { status = sendAt(rig, monotonicNanoseconds() + FAR_AHEAD_NS, {0xC5, 0x07}); });
        awaitWaiting(rig);
        if (c.command == 0) (void)rig.close(rig.owner);
        else (void)rig.command(c.command);
        player.join();
        EXPECT_EQ(status, ST_DROPPED);
        const Bytes wire = rig.wire.take();
        // The timed bytes never went out, before the stop's own bytes or after.
        EXPECT_EQ(std::find(wire.begin(), wire.end(), 0xC5), wire.end());
        if (!c.ownBytes.empty()) {
            ASSERT_GE(wire.size(), c.ownBytes.size());
            EXPECT_TRUE(std::equal(c.ownBytes.begin(), c.ownBytes.end(), wire.begin()));
        }
    }
}

TEST(TimedOutput, OtherCommandsAndAGoneRequesterLeaveOrEndTheWait) {
    DriverRig rig;
    rig.openUart();
    uint16_t status = 0;
    Requester player;
    player.process = rig.owner.process;
    const int64_t deadline = monotonicNanoseconds() + 30000000;
    std::thread t([&] { status = sendAt(rig, deadline, {0xC5, 0x07}, &player); });
    awaitWaiting(rig);
    // Tempo, clock and thru commands keep it queued.
    EXPECT_EQ(rig.command(0xE0, 120), ST_LEFT_TO_PROGRAM);
    EXPECT_EQ(rig.command(0x89), ST_LEFT_TO_PROGRAM);
    t.join();
    EXPECT_EQ(status, ST_DONE);
    EXPECT_EQ(rig.wire.take(), (Bytes{0xC5, 0x07}));

    std::thread gone([&] { status = sendAt(rig, monotonicNanoseconds() + FAR_AHEAD_NS, {0xC5, 0x08}, &player); });
    awaitWaiting(rig);
    interruptRequester(rig.driver, player);
    gone.join();
    EXPECT_EQ(status, ST_DROPPED);
    EXPECT_TRUE(rig.wire.take().empty());
}

}  // namespace
}  // namespace vrl
