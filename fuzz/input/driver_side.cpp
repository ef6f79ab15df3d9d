/*
 * Builds one driver on an emulated interface and serves it on a Unix socket from a detached
 * thread. Everything hangs off one heap object that is never freed, and startDriverSide must run
 * first, because the other functions use its pointer without a check.
 */
#include "driver_side.h"

#include <sys/eventfd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "driver/host/emulated_mpu.h"
#include "driver/host/host_services.h"
#include "driver/host/socket_server.h"

namespace vrl::fuzz {

namespace {

struct NullWire final : MidiOutWire {
    void put(uint8_t) override {}
};

struct DriverSide {
    HostServices services{false, false};
    NullWire wire;
    Driver driver;
    EmulatedMpu* mpu = nullptr;
    SocketServer* server = nullptr;
    int stopFd = eventfd(0, EFD_CLOEXEC);
};
DriverSide* side = nullptr;

}  // namespace

std::string startDriverSide() {
    side = new DriverSide;
    Driver& d = side->driver;
    d.services = &side->services;
    RequestPacket init;
    init.command = REQ_INIT;
    init.arguments = "VORLANE.SYS";
    // The request has to run before the interface is built, which takes its base and irq from the
    // driver.
    strategy(d, init);
    side->mpu = new EmulatedMpu(d.base, d.irq, MpuFaults{});
    side->mpu->setOutput(&side->wire);
    driverSetup(d, *side->mpu, side->services);
    RequestPacket complete;
    complete.command = REQ_INIT_COMPLETE;
    strategy(d, complete);
    char dir[] = "/tmp/vrl-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    const std::string socket = std::string(dir) + "/VORLANE$";
    side->server = new SocketServer(d);
    std::string message;
    // Listening starts before the thread does, so the returned path can be connected to at once.
    if (side->server->listen(socket, message) != 0) std::abort();
    std::thread([] { side->server->run(side->stopFd); }).detach();
    return socket;
}

void midiIn(const uint8_t* bytes, size_t count) { side->mpu->receive(bytes, count); }

bool driverIdle() {
    // The interface is looked at before the buffer; in the other order, a byte moving between the
    // two looks would be missed.
    if ((side->mpu->in(uint16_t(side->driver.base + 1)) & STATUS_INPUT_EMPTY) == 0) return false;
    std::lock_guard<std::mutex> lk(side->driver.irqLock);
    return side->driver.inputCount == 0;
}

void clockMark() {
    std::lock_guard<std::mutex> lk(side->driver.irqLock);
    storeInput(side->driver, 0xFD);
    side->driver.inputArrived.notify_all();
}

}  // namespace vrl::fuzz
