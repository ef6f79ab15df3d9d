// Connections to the driver: the opening thread's one owns the device, the others join it.
#include "devlink/link_connection.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "devlink/engine_sink.h"
#include "devproto/client.h"
#include "platform/device.h"
#include "devlink/link_hooks.h"

namespace vrl {

namespace {

std::mutex pathMutex;
std::string socketPath;                 // written only while no thread uses the link
std::atomic<uint32_t> generation{0};    // changes at every open and close
std::atomic<bool> linkOpen{false};

struct ThreadConnection {
    LinkConnection connection;
    ~ThreadConnection() { deviceDisconnect(connection.fd); }
};
thread_local ThreadConnection own;

}  // namespace

LinkConnection& threadConnection() {
    LinkConnection& c = own.connection;
    uint32_t g = generation.load();
    if (c.generation != g) {
        deviceDisconnect(c.fd);
        c.fd = -1;
        c.generation = g;
    }
    if (c.fd < 0 && linkOpen.load() && !devlink.simulated) {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(pathMutex);
            path = socketPath;
        }
        int32_t fd = deviceConnect(path.c_str());
        if (fd >= 0) c.fd = fd;
    }
    return c;
}

bool deviceLinkOpen() { return linkOpen.load(); }

void prepareLinkThread() {
    // One round trip: the driver's side of the connection runs before the caller's timing starts.
    // Its answer is the wire's lead now (a JACK period may have changed since the open).
    LinkConnection& c = threadConnection();
    int64_t leadNs = 0;
    if (c.fd >= 0 && deviceTimedOutput(c.fd, &leadNs).status == ST_DONE && devlink.timedOutput) devlink.outputLeadNs = leadNs;
}

uint32_t requestAnswer(const DeviceResult& r, bool read) {
    if (r.error != 0 || r.status == ST_BAD_COMMAND) {
        dropThreadConnection();
        noteLinkLost();
        return LINK_NOT_CONNECTED;
    }
    return programAnswer(r.status, read);
}

namespace {
std::atomic<std::thread::id> opener{};  // the thread of the last open (the program's window thread)
}  // namespace

void noteLinkLost() {
    if (!linkOpen.load() || devlink.simulated || devlink.closing || devlink.lost.exchange(true)) return;
    // The window that owns the link's boxes stops play and tells the user.
    engineNotify(EngineWindow::Main, UM_LINK_LOST);
}

std::string linkSocketPath() {
    std::lock_guard<std::mutex> lock(pathMutex);
    return socketPath;
}

void dropThreadConnection() {
    deviceDisconnect(own.connection.fd);
    own.connection.fd = -1;
}

bool onOpeningThread() { return opener.load() == std::this_thread::get_id(); }

int openDeviceLink(const std::string& path) {
    closeDeviceLink();
    opener = std::this_thread::get_id();
    std::string p = path.empty() ? driverSocketPath() : path;
    if (p.empty()) return DEVICE_ACCESS_DENIED;
    int32_t fd = deviceConnect(p.c_str());
    if (fd < 0) return fd == -EPERM ? DEVICE_ACCESS_DENIED : DEVICE_NOT_FOUND;
    DeviceResult r = deviceOpen(fd);
    if (r.error != 0) {
        deviceDisconnect(fd);
        return DEVICE_NOT_FOUND;
    }
    if (r.status & 0x8000) {
        int32_t owner = 0;
        if (r.status == ST_ALREADY_OPEN) (void)deviceOwner(fd, &owner);
        devlink.busyOwner = owner;
        deviceDisconnect(fd);
        return r.status == ST_ALREADY_OPEN ? DEVICE_SHARING_VIOLATION : int(r.status);
    }
    {
        std::lock_guard<std::mutex> lock(pathMutex);
        socketPath = p;
    }
    // A driver without timed output refuses the function; the program then sends as before.
    int64_t leadNs = 0;
    const DeviceResult timed = deviceTimedOutput(fd, &leadNs);
    devlink.timedOutput = timed.error == 0 && timed.status == ST_DONE;
    devlink.outputLeadNs = devlink.timedOutput ? leadNs : 0;
    // The deadline alone: done at once from a driver that takes steps.
    const DeviceResult steps = devlink.timedOutput ? deviceSendStepsAt(fd, 0, nullptr, 0) : DeviceResult{};
    devlink.timedSteps = devlink.timedOutput && steps.error == 0 && steps.status == ST_DONE;
    devlink.simulated = false;
    devlink.lost = false;
    uint32_t g = generation.fetch_add(1) + 1;
    own.connection.fd = fd;
    own.connection.generation = g;
    linkOpen = true;
    return 0;
}

void openSimulatedLink() {
    closeDeviceLink();
    devlink.timedOutput = false;
    devlink.outputLeadNs = 0;
    devlink.timedSteps = false;
    devlink.simulated = true;
    devlink.lost = false;
    generation.fetch_add(1);
    linkOpen = true;
}

void closeDeviceLink() {
    if (!linkOpen.exchange(false)) return;
    if (!devlink.simulated && !devlink.lost) {
        LinkConnection& c = own.connection;
        if (c.fd >= 0 && c.generation == generation.load()) {
            DeviceResult r = deviceClose(c.fd);
            (void)r;
        }
    }
    generation.fetch_add(1);
    dropThreadConnection();
}

}  // namespace vrl
