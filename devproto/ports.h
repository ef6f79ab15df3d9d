// The driver's MIDI ports as the program lists and chooses them (functions 0x2A and 0x2B).
// The answer of 0x2A is text, one port a line: "out NAME" (MIDI Out can connect to it), "in NAME"
// (MIDI In can take from it), "to NAME" / "from NAME" (connected now).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devproto/client.h"

namespace vrl {

struct PortList {
    std::vector<std::string> outputs;  // what MIDI Out can connect to
    std::vector<std::string> inputs;   // what MIDI In can take from
    std::vector<std::string> outTo;    // MIDI Out's connections
    std::vector<std::string> inFrom;   // MIDI In's connections
};

PortList parsePortList(const std::string& text);
[[nodiscard]] DeviceResult deviceListPorts(int32_t fd, PortList& list);
// Connects MIDI Out (output) or MIDI In to the port named, alone; an empty name disconnects.
[[nodiscard]] DeviceResult deviceConnectPort(int32_t fd, bool output, const std::string& name);
// True when the answer says the driver does not have the ports functions (an older driver).
bool portsUnknown(const DeviceResult& r);

}  // namespace vrl
