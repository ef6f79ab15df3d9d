// vorlane: the user-space driver process of the MPU-401 interface, serving VORLANE$ on a socket.
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "driver/driver.h"
#include "driver/host/command_line.h"
#include "driver/host/emulated_mpu.h"
#include "driver/host/host_services.h"
#include "driver/host/port_choice.h"
#include "driver/host/socket_server.h"
#include "driver/host/wires.h"
#include "platform/device.h"

using namespace vrl;

namespace {

void complain(const std::string& text) { std::fprintf(stderr, "vorlane: %s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string message;
    if (parseCommandLine(argc, argv, options, message) != 0) {
        complain(message);
        std::fputs(VORLANE_USAGE, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(VORLANE_HELP, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vorlane %s\n", VRL_VERSION);
        return 0;
    }

    // Every thread started from here on leaves SIGTERM and SIGINT to the signalfd below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        complain("cannot take the stop signals");
        return 1;
    }

    // "installed" is said once the socket listens and the wires are open; a start that fails says
    // what and where, with no success line before it.
    HostServices services;
    services.holdBootMessages();
    Driver driver;
    driver.services = &services;
    RequestPacket init;
    init.command = REQ_INIT;
    init.arguments = options.deviceText.c_str();
    strategy(driver, init);
    if (init.status != ST_DONE) {
        services.releaseBootMessages(true);
        return 1;
    }

    std::string socketPath = options.socketPath;
    if (socketPath.empty()) {
        std::string dir;
        if (runtimeDirectory(dir) != DEVICE_OK) {
            complain("the runtime directory " + dir + " is not private to this user (it must be a folder of yours "
                     "with mode 0700); give --socket PATH");
            return 1;
        }
        socketPath = dir + "/VORLANE$";
    }

    EmulatedMpu mpu(driver.base, driver.irq, options.faults);
    driverSetup(driver, mpu, services);
    RequestPacket complete;
    complete.command = REQ_INIT_COMPLETE;
    strategy(driver, complete);

    int rc = 0;
    Wires wires;
    {
        SocketServer server(driver);
        const int32_t listened = server.listen(socketPath, message);
        if (listened != 0) {
            // A second start while a driver serves the socket is not a failure: that one serves.
            complain(message);
            rc = listened == LISTEN_SERVED ? 0 : 1;
        } else {
            std::string note;
            // Sides the command line leaves to the default take the ports last chosen in the program.
            wires.choicePath = portChoicePath();
            loadPortChoice(wires.choicePath, options.out, options.in);
            if (options.out.kind == WireKind::Default) options.out = defaultWire(note);
            if (options.in.kind == WireKind::Default) options.in = defaultWire(note);
            if (openWires(wires, options.out, options.in, mpu, message) != 0) {
                complain(message);
                rc = 1;
            } else {
                services.releaseBootMessages(true);
                services.setWires(&wires);
                if (!note.empty()) complain(note);
                if (!wires.note.empty()) complain(wires.note);
                server.run(stopFd);
                services.setWires(nullptr);
            }
        }
    }
    closeWires(wires, mpu);
    if (wires.capture.lost() > 0) {
        complain("the capture file lost " + std::to_string(wires.capture.lost()) + " bytes");
    }
    close(stopFd);
    // Everything of ours is closed and flushed; the platform's service threads end with the process.
    std::fflush(nullptr);
    _exit(rc);
}
