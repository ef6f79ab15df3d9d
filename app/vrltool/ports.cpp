// vrltool ports [connect out|in NAME | disconnect out|in] [--socket PATH]: the driver's MIDI ports,
// as the program's MIDI Ports dialog shows and sets them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/vrltool/commands.h"
#include "devproto/ports.h"
#include "platform/device.h"

namespace vrl {

namespace {

// Lists the driver's MIDI ports or changes one connection, with a single request per run.
// commandPorts sorts the arguments into words, checks them fully before it connects, sends the
// request and closes the connection before it looks at the result. The result is then tested from
// the most general failure to the most specific, and only a list is printed, by printSide once for
// each direction.
const char* const PORTS_USAGE = "usage: vrltool ports [connect out|in NAME | disconnect out|in] [--socket PATH]";

// The first connected port stands on the title's line and further ones are padded to line up below
// it: "MIDI Out" is 8 wide, plus two blanks. In the list of reachable ports a star marks those
// connected.
void printSide(const char* title, const std::vector<std::string>& connected, const std::vector<std::string>& reach) {
    std::printf("%s: %s\n", title, connected.empty() ? "not connected" : connected.front().c_str());
    for (size_t i = 1; i < connected.size(); ++i) std::printf("%*s  %s\n", int(std::strlen(title)), "", connected[i].c_str());
    for (const std::string& name : reach) {
        bool on = false;
        for (const std::string& c : connected) on = on || c == name;
        std::printf("  %s %s\n", on ? "*" : " ", name.c_str());
    }
}

}  // namespace

int commandPorts(int argc, char** argv) {
    std::string socketPath;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) socketPath = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] != '\0') return usageError(PORTS_USAGE);
        else words.push_back(argv[i]);
    }
    const bool list = words.empty();
    // The exact word counts also guarantee that words[1], and words[2] for connect, exist in the
    // checks below.
    const bool connect = !list && words[0] == "connect" && words.size() == 3;
    const bool disconnect = !list && words[0] == "disconnect" && words.size() == 2;
    if (!list && !connect && !disconnect) return usageError(PORTS_USAGE);
    if (!list && words[1] != "out" && words[1] != "in") return usageError(PORTS_USAGE);
    // An empty name is what disconnect sends, so connect must not pass one.
    if (connect && words[2].empty()) return usageError(PORTS_USAGE);

    const std::string path = socketPath.empty() ? driverSocketPath() : socketPath;
    // With no path at all no connection is tried, and the -1 leads to the same message.
    const int32_t fd = path.empty() ? -1 : deviceConnect(path.c_str());
    if (fd < 0) {
        toolMessage('E', path + ": cannot connect; is the vorlane driver running?");
        return EXIT_FAILED;
    }
    DeviceResult r;
    PortList ports;
    if (list) r = deviceListPorts(fd, ports);
    else r = deviceConnectPort(fd, words[1] == "out", connect ? words[2] : std::string());
    // Done before the result is examined, so no return below has to close it.
    deviceDisconnect(fd);
    // Tested first, so that a driver that does not know the request gets its own message instead
    // of a general one.
    if (portsUnknown(r)) {
        toolMessage('E', path + ": the vorlane driver is too old to list or choose MIDI ports");
        return EXIT_FAILED;
    }
    if (r.error != 0) {
        // r.error holds a negated errno value, so the sign is turned back for strerror.
        toolMessage('E', path + ": the driver did not answer: " + std::strerror(-r.error));
        return EXIT_FAILED;
    }
    if (r.status != ST_DONE) {
        const std::string side = words[1] == "out" ? "Out" : "In";
        if (connect) toolMessage('E', "no MIDI port \"" + words[2] + "\" for MIDI " + side + " (vrltool ports lists them)");
        else toolMessage('E', "MIDI " + side + " has no port to disconnect");
        return EXIT_FAILED;
    }
    if (list) {
        printSide("MIDI Out", ports.outTo, ports.outputs);
        printSide("MIDI In", ports.inFrom, ports.inputs);
    }
    return EXIT_DONE;
}

}  // namespace vrl
