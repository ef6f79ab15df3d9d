// libFuzzer target: a stream of request frames taken apart as the driver socket does and carried
// out by the strategy routine on the emulated interface, on a clock that jumps to every deadline. A
// frame cut at the end of the input is a peer that went away: the owner's connection then ends and
// the device is closed.
#include <cstdint>
#include <cstdlib>

#include "devproto/frame.h"
#include "driver/driver.h"
#include "driver/host/emulated_mpu.h"
#include "driver/host/host_services.h"
#include "driver/host/socket_server.h"

namespace {

using namespace vrl;

struct NullWire final : MidiOutWire {
    void put(uint8_t) override {}
};

// Time jumps to each deadline asked for: a timed request or wait is due at once, whatever it says.
struct FakeClock final : DriverClock {
    int64_t nowNs = 0;
    int64_t now() override { return nowNs; }
    bool waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, int64_t deadlineNs) override {
        if (deadlineNs > nowNs) nowNs = deadlineNs;
        return false;
    }
};

struct Rig {
    HostServices services{false, false};
    NullWire wire;
    FakeClock clock;
    Driver driver;
    EmulatedMpu* mpu = nullptr;

    Rig() {
        driver.services = &services;
        driver.clock = &clock;
        RequestPacket init;
        init.command = REQ_INIT;
        init.arguments = "VORLANE.SYS";
        strategy(driver, init);
        mpu = new EmulatedMpu(driver.base, driver.irq, MpuFaults{});
        mpu->setOutput(&wire);
        driverSetup(driver, *mpu, services);
        RequestPacket complete;
        complete.command = REQ_INIT_COMPLETE;
        strategy(driver, complete);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;  // one driver for the run, as one driver process serves many owners
    Requester owner;
    owner.process = 100;
    uint8_t transfer[MAX_READ];
    size_t at = 0;
    while (size - at >= REQUEST_HEADER_SIZE) {
        const RequestHeader h = decodeRequest(data + at);
        const uint16_t n = requestDataLength(h);
        if (size - at - REQUEST_HEADER_SIZE < n) break;
        // A read of an empty buffer would block until MIDI IN brings a byte: end it at once. Waits and
        // timed requests run on the fake clock.
        owner.interrupted = h.command == REQ_READ;
        RequestPacket rq = requestFromFrame(h, data + at + REQUEST_HEADER_SIZE, n, owner, transfer);
        strategy(rig->driver, rq);
        if (rq.command == REQ_READ && rq.count > MAX_READ) std::abort();
        if ((rq.status & ST_DONE) == 0) std::abort();  // every request is answered with the done bit
        at += REQUEST_HEADER_SIZE + n;
    }
    owner.interrupted = false;
    if (isOwner(rig->driver, owner.process)) {
        RequestPacket close;
        close.command = REQ_CLOSE;
        close.requester = &owner;
        strategy(rig->driver, close);
        if (close.status != ST_DONE) std::abort();
    }
    return 0;
}
