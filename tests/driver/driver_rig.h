// A driver on the emulated interface, driven through the strategy routine as the socket server does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devproto/packet.h"
#include "driver/driver.h"
#include "driver/host/emulated_mpu.h"
#include "driver/host/host_services.h"

namespace vrl {

// The far end of the MIDI OUT cable.
struct RecordingWire : MidiOutWire {
    // The driver's clock may send bytes while the test thread calls take(), so both go through
    // this lock.
    std::mutex lock;
    std::vector<uint8_t> bytes;
    void put(uint8_t b) override {
        std::lock_guard<std::mutex> lk(lock);
        bytes.push_back(b);
    }
    std::vector<uint8_t> take() {
        std::lock_guard<std::mutex> lk(lock);
        std::vector<uint8_t> out;
        out.swap(bytes);
        return out;
    }
};

// Holds a driver together with everything it runs on, inside the test process. The helpers build a
// RequestPacket, pass it to strategy() on the calling thread and return the packet's status, so a
// request that blocks also blocks the thread that made it.
struct DriverRig {
    // Declared before driver, which keeps a pointer to it, and therefore destroyed after it.
    HostServices services{false, false};
    RecordingWire wire;
    std::unique_ptr<EmulatedMpu> mpu;
    Driver driver;
    Requester owner;
    Requester other;
    uint16_t initStatus = 0;

    explicit DriverRig(const char* deviceLine = "VORLANE.SYS", MpuFaults faults = {}, bool initComplete = true) {
        // Two different process numbers, so that a test can also make requests as a process that
        // did not open the driver.
        owner.process = 100;
        other.process = 200;
        driver.services = &services;
        RequestPacket rq;
        rq.command = REQ_INIT;
        rq.arguments = deviceLine;
        strategy(driver, rq);
        initStatus = rq.status;
        // The INIT request has to run first, because the emulated interface is built from the base
        // and irq the driver holds after it.
        mpu = std::make_unique<EmulatedMpu>(driver.base, driver.irq, faults);
        mpu->setOutput(&wire);
        driverSetup(driver, *mpu, services);
        // Passing false leaves the driver as it is between the two initialisation requests.
        if (initComplete) {
            RequestPacket done;
            done.command = REQ_INIT_COMPLETE;
            strategy(driver, done);
        }
    }
    ~DriverRig() {
        // The close is made in the name of whichever process owns the driver at that moment, which
        // need not be the rig's owner, and while the interface and services still exist.
        if (driver.open) {
            Requester closer;
            closer.process = driver.owner;
            (void)simple(REQ_CLOSE, closer);
        }
    }

    uint16_t simple(uint8_t command, Requester& r) {
        RequestPacket rq;
        rq.command = command;
        rq.requester = &r;
        strategy(driver, rq);
        return rq.status;
    }
    uint16_t open(Requester& r) { return simple(REQ_OPEN, r); }
    uint16_t open() { return open(owner); }
    uint16_t close(Requester& r) { return simple(REQ_CLOSE, r); }

    // The parameter buffer always has its full PACKET_SIZE bytes. parameterLength changes just the
    // length that is claimed, so a test can present a wrong one. Without r the request comes from
    // owner.
    uint16_t ioctl(uint8_t category, uint8_t function, const ParameterPacket& p, const uint8_t* data = nullptr,
                   uint16_t dataLength = 0, Requester* r = nullptr, uint8_t parameterLength = PACKET_SIZE) {
        uint8_t param[PACKET_SIZE];
        encodePacket(p, param);
        RequestPacket rq;
        rq.command = REQ_IOCTL;
        rq.requester = r != nullptr ? r : &owner;
        rq.category = category;
        rq.function = function;
        rq.parameter = param;
        rq.parameterLength = parameterLength;
        rq.data = data;
        rq.dataLength = dataLength;
        strategy(driver, rq);
        return rq.status;
    }
    uint16_t command(uint8_t cmd, uint8_t data = 0) {
        ParameterPacket p;
        p.command = cmd;
        p.commandData = data;
        return ioctl(IOCTL_CATEGORY, FN_COMMAND, p);
    }
    uint16_t send(uint8_t function, const std::vector<uint8_t>& bytes) {
        ParameterPacket p;
        // The packet's count and the request's data length both come from the vector. The latter
        // has 16 bits, so they agree up to 65535 bytes.
        p.byteCount = static_cast<uint32_t>(bytes.size());
        return ioctl(IOCTL_CATEGORY, function, p, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
    uint16_t wait(uint32_t ms, Requester& r) {
        ParameterPacket p;
        p.milliseconds = ms;
        return ioctl(IOCTL_CATEGORY, FN_WAIT, p, nullptr, 0, &r);
    }
    uint16_t read(std::vector<uint8_t>& out, uint16_t wanted = 250, Requester* r = nullptr) {
        // wanted must not exceed these 256 bytes.
        uint8_t buffer[256];
        RequestPacket rq;
        rq.command = REQ_READ;
        rq.requester = r != nullptr ? r : &owner;
        rq.transfer = buffer;
        rq.count = wanted;
        strategy(driver, rq);
        // count goes in as the number wanted and comes back as the number delivered. The bytes are
        // copied out whatever the status is, since a read can deliver data and report a failure
        // together.
        out.assign(buffer, buffer + rq.count);
        return rq.status;
    }

    // Open and in UART mode, with nothing in the input buffer.
    void openUart() {
        (void)open();
        (void)command(0x3F);
    }
    // MIDI IN bytes, returning once the interrupt handler has taken them all.
    void inject(const std::vector<uint8_t>& bytes) {
        mpu->receive(bytes.data(), bytes.size());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls the status port until the interface reports its input as empty, for ten seconds at
        // most.
        while ((mpu->in(driver.base + 1) & STATUS_INPUT_EMPTY) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The interface can already be empty while the handler is still storing the last byte, so
        // taking the lock once waits for that to finish.
        std::lock_guard<std::mutex> lk(driver.irqLock);  // the handler drains under this lock
    }
    std::vector<uint8_t> buffered() {
        std::lock_guard<std::mutex> lk(driver.irqLock);
        // A copy taken under the lock; unlike read(), it leaves the bytes in the driver's buffer.
        return std::vector<uint8_t>(driver.input, driver.input + driver.inputCount);
    }
    uint8_t mode() {
        std::lock_guard<std::mutex> lk(driver.irqLock);
        return driver.mode;
    }
    bool beeped(uint32_t frequency, uint32_t ms) {
        for (const BeepRequest& b : services.beeps()) {
            if (b.frequency == frequency && b.milliseconds == ms) return true;
        }
        return false;
    }
};

}  // namespace vrl
