// The request interface: init and its DEVICE= line, open and close rules, read and IOCtl checks.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "driver/driver_internal.h"
#include "driver_rig.h"

namespace vrl {
namespace {

TEST(DeviceLine, ParametersGiveIrqAndPorts) {
    // Both values are hexadecimal in either case: A is IRQ 10 and 300 is port 0x300. A path in
    // front and extra spaces do not matter. 10 is refused like 0, because in hexadecimal it is 16,
    // one above the highest IRQ.
    struct Case {
        const char* line;
        bool valid;
        uint8_t irq;
        uint16_t base;
    } cases[] = {
        {"VORLANE.SYS", true, 5, 0x330},
        {"VORLANE.SYS   ", true, 5, 0x330},
        {"VORLANE.SYS A 300", true, 10, 0x300},
        {"C:\\VORLANE.SYS  a  2f0", true, 10, 0x2F0},
        {"VORLANE.SYS F 330", true, 15, 0x330},
        {"VORLANE.SYS 0 330", false, 0, 0},
        {"VORLANE.SYS 10 330", false, 0, 0},
        {"VORLANE.SYS 7", true, 7, 0x330},  // an IRQ without a port keeps the default port
        {"", true, 5, 0x330},
    };
    for (const Case& c : cases) {
        DeviceArguments a = parseDeviceArguments(c.line);
        EXPECT_EQ(a.valid, c.valid) << c.line;
        // For a refused line only the valid flag is checked, and the other fields mean nothing
        // here.
        if (!c.valid) continue;
        EXPECT_EQ(a.irq, c.irq) << c.line;
        EXPECT_EQ(a.base, c.base) << c.line;
    }
}

TEST(Init, BootMessagesAndInstallation) {
    // The rig has already run init with this line, so its status and boot messages can be checked
    // straight away.
    DriverRig good("VORLANE.SYS A 300");
    EXPECT_EQ(good.initStatus, ST_DONE);
    EXPECT_EQ(good.services.bootMessages(), "\r\nVorlane/2 V3.03 Device Driver installed\r\n");
    EXPECT_EQ(good.driver.irq, 10);
    EXPECT_EQ(good.driver.base, 0x300);
    EXPECT_EQ(good.open(), ST_DONE) << "the emulated interface answers on IRQ 10 at 0x300";
    EXPECT_EQ(good.command(0xFF), ST_DONE);

    DriverRig bad("VORLANE.SYS 0 330");
    EXPECT_EQ(bad.initStatus, ST_GENERAL_FAILURE);
    EXPECT_EQ(bad.services.bootMessages(), "\r\nVorlane/2 V3.03 - IRQ value must be from 1 to F (1-15)\r\n");
    // The failure outlasts init: a later open reports it and does not try the interface.
    EXPECT_EQ(bad.open(), ST_INIT_FAILED);
}

TEST(Open, RefusalsInOrder) {
    // The last argument keeps init complete from being run, and open depends on that step for its
    // timer.
    DriverRig noTimer("VORLANE.SYS", {}, false);
    EXPECT_EQ(noTimer.open(), ST_TIMER_MISSING) << "open before init complete";

    DriverRig rig;
    Requester anonymous;  // no process information
    EXPECT_EQ(rig.open(anonymous), ST_BAD_COMMAND);
    EXPECT_EQ(rig.close(rig.owner), ST_BAD_COMMAND) << "close when not open";
    EXPECT_EQ(rig.open(), ST_DONE);
    EXPECT_EQ(rig.open(rig.other), ST_ALREADY_OPEN);
    // The device is opened once per owner and not counted, so a single close is enough to free it.
    EXPECT_EQ(rig.open(), ST_ALREADY_OPEN) << "the owner too";
    EXPECT_EQ(rig.close(rig.other), ST_BAD_COMMAND);
    EXPECT_EQ(rig.close(rig.owner), ST_DONE);
    EXPECT_EQ(rig.open(rig.other), ST_DONE) << "closed: anyone may open again";
}

TEST(Open, InterruptLineTakenElsewhere) {
    DriverRig rig;
    // Attaching succeeds on a rig that has been through init, which shows that the driver claims
    // its interrupt line at open and not before.
    ASSERT_EQ(rig.mpu->attachInterrupt(rig.driver.irq, [](void*) {}, nullptr), 0);
    EXPECT_EQ(rig.open(), ST_IRQ_UNAVAILABLE);
    rig.mpu->releaseInterrupt(rig.driver.irq);
    // The failed open may leave nothing half done, or this one would be refused as already open.
    EXPECT_EQ(rig.open(), ST_DONE);
}

TEST(Open, ResetsTheInterfaceState) {
    DriverRig rig;
    rig.openUart();
    // Tempo and mode are moved away from their defaults first, so that finding the defaults after
    // the second open proves something.
    EXPECT_EQ(rig.command(0xE0, 120), ST_LEFT_TO_PROGRAM);
    (void)rig.command(0x91);
    ASSERT_EQ(rig.close(rig.owner), ST_DONE);
    EXPECT_FALSE(rig.mpu->uartMode()) << "close wrote a reset";
    ASSERT_EQ(rig.open(), ST_DONE);
    // These fields are guarded by irqLock, so it is held while they are read directly.
    std::lock_guard<std::mutex> lk(rig.driver.irqLock);
    EXPECT_EQ(rig.driver.mode, 0);
    EXPECT_EQ(rig.driver.tempo, 100);
    // At 100 beats a minute a beat lasts 60000 / 100 = 600 ms, and with 24 clocks to the beat each
    // clock lasts 600 / 24 = 25 ms.
    EXPECT_EQ(rig.driver.msPerBeat, 600);
    EXPECT_EQ(rig.driver.msPerClock, 25);
}

TEST(Requests, ChecksBeforeAnythingIsDone) {
    DriverRig rig;
    ParameterPacket p;
    std::vector<uint8_t> got;
    EXPECT_EQ(rig.read(got), ST_BAD_COMMAND) << "nobody opened the device";
    ASSERT_EQ(rig.open(), ST_DONE);

    EXPECT_EQ(rig.read(got, 251), ST_GENERAL_FAILURE);
    // A read of nothing returns at once and does not wait for input, which would block here for
    // good.
    EXPECT_EQ(rig.read(got, 0), ST_DONE);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(rig.read(got, 250, &rig.other), ST_BAD_COMMAND);
    EXPECT_EQ(rig.ioctl(0x90, FN_COMMAND, p, nullptr, 0, &rig.other), ST_BAD_COMMAND);
    EXPECT_EQ(rig.ioctl(0x91, FN_COMMAND, p), ST_BAD_CATEGORY);
    EXPECT_EQ(rig.ioctl(0x90, 4, p), ST_BAD_FUNCTION);
    // The last argument is the length of the parameter block, here one byte short of the 16
    // needed.
    EXPECT_EQ(rig.ioctl(0x90, FN_COMMAND, p, nullptr, 0, nullptr, 15), ST_NOT_ACCESSIBLE);
    // Both the category and the length are wrong, so the answer shows which is checked first.
    EXPECT_EQ(rig.ioctl(0x91, FN_COMMAND, p, nullptr, 0, nullptr, 15), ST_BAD_CATEGORY) << "category first";

    const uint8_t note[] = {0x90, 0x3C, 0x40};
    p.byteCount = 3;
    EXPECT_EQ(rig.ioctl(0x90, FN_SEND_MIDI, p, note, 2), ST_NOT_ACCESSIBLE) << "data block shorter than the count";
    EXPECT_EQ(rig.ioctl(0x90, FN_SEND_RAW, p, note, 2), ST_NOT_ACCESSIBLE);
    // The largest 16-bit count: a check that adds to it in 16 bits would wrap round and let the
    // request through.
    p.byteCount = 0xFFFF;  // 65535 bytes wanted, three given
    EXPECT_EQ(rig.ioctl(0x90, FN_SEND_MIDI, p, note, 3), ST_NOT_ACCESSIBLE);

    RequestPacket write;
    write.command = 8;  // write is not a command of this driver
    write.requester = &rig.owner;
    strategy(rig.driver, write);
    EXPECT_EQ(write.status, ST_BAD_COMMAND);

    // Clears the count of 65535 left over from the case above.
    p = ParameterPacket{};
    p.portByte = 0x5A;
    EXPECT_EQ(rig.ioctl(0x90, FN_PORT_BYTE, p), ST_DONE);
    EXPECT_EQ(rig.mpu->extraPortByte(), 0x5A);
}

TEST(Read, DeliversAtMostWhatWasAskedAndKeepsTheRest) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x8B);
    // Two messages go in, and the read of four ends after the 0x80 of the second. A read is cut by
    // count and not at message boundaries, so the next one begins in the middle of a message.
    rig.inject({0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00});
    std::vector<uint8_t> got;
    EXPECT_EQ(rig.read(got, 4), ST_DONE);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x90, 0x3C, 0x40, 0x80}));
    EXPECT_EQ(rig.read(got), ST_DONE);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x3C, 0x00}));
}

TEST(Read, BlocksUntilInputAndEndsOnInterruptOrClose) {
    DriverRig rig;
    rig.openUart();
    (void)rig.command(0x8B);
    std::vector<uint8_t> got;
    auto reader = std::async(std::launch::async, [&] { return rig.read(got); });
    // The timeout shows that the read is blocked, so the input injected next is what wakes it.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    rig.inject({0x90, 0x3C, 0x40});
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), ST_DONE);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x90, 0x3C, 0x40}));

    // A requester of its own within the owning process, so that one blocked read can be
    // interrupted by naming it.
    Requester thread2;
    thread2.process = rig.owner.process;  // another connection of the owner
    std::vector<uint8_t> got2;
    auto interrupted = std::async(std::launch::async, [&] { return rig.read(got2, 250, &thread2); });
    EXPECT_EQ(interrupted.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Ends the read of this requester only. The device stays open, as the next read shows by
    // blocking again.
    interruptRequester(rig.driver, thread2);
    ASSERT_EQ(interrupted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(interrupted.get(), ST_INTERRUPTED);

    auto orphan = std::async(std::launch::async, [&] { return rig.read(got); });
    EXPECT_EQ(orphan.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Neither the requester that opened the device nor the one that is reading: belonging to the
    // owning process is enough to close it.
    Requester closer;
    closer.process = rig.owner.process;
    EXPECT_EQ(rig.close(closer), ST_DONE);
    ASSERT_EQ(orphan.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "close ends a blocked read";
    EXPECT_EQ(orphan.get(), ST_INTERRUPTED);
}

}  // namespace
}  // namespace vrl
