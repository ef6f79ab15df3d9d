// Functions 0x26 and 0x27: bytes handed over ahead of their deadline, and what drops them.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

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
