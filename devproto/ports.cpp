/*
 * Lists and connects the driver's MIDI ports through the ioctl calls of the client. A listing
 * arrives as text and is sorted into four name lists; a connection request goes out as a side byte
 * followed by the name.
 */
#include "devproto/ports.h"

#include <cerrno>
#include <cstring>

namespace vrl {

PortList parsePortList(const std::string& text) {
    PortList list;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its newline.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find(' ');
        // Only the first space separates, so "out Synth A" yields the name "Synth A". Lines
        // without a name are skipped, as are unknown words below.
        if (space == std::string::npos || space + 1 >= line.size()) continue;
        const std::string word = line.substr(0, space), name = line.substr(space + 1);
        if (word == "out") list.outputs.push_back(name);
        else if (word == "in") list.inputs.push_back(name);
        else if (word == "to") list.outTo.push_back(name);
        else if (word == "from") list.inFrom.push_back(name);
    }
    return list;
}

DeviceResult deviceListPorts(int32_t fd, PortList& list) {
    // A full (empty) parameter block: an older driver then answers unknown function.
    std::vector<uint8_t> answer(MAX_ANSWER);
    const DeviceResult r = deviceIoctlAnswer(fd, FN_PORTS, ParameterPacket{}, nullptr, 0, answer.data(), MAX_ANSWER);
    // The text has no terminator, so r.count sets its length. A failure empties the list, leaving
    // no stale ports.
    list = r.error == 0 && r.status == ST_DONE
               ? parsePortList(std::string(reinterpret_cast<const char*>(answer.data()), r.count))
               : PortList{};
    return r;
}

DeviceResult deviceConnectPort(int32_t fd, bool output, const std::string& name) {
    // The side byte takes one place, so a name may have 16383 bytes; this also keeps the size
    // within uint16_t.
    if (name.size() + 1 > MAX_ANSWER) return DeviceResult{-EMSGSIZE, 0, 0};
    std::vector<uint8_t> data(1 + name.size());
    data[0] = output ? PORT_OUT : PORT_IN;
    std::memcpy(data.data() + 1, name.data(), name.size());
    return deviceIoctl(fd, IOCTL_CATEGORY, FN_PORT_CONNECT, ParameterPacket{}, data.data(), uint16_t(data.size()));
}

// A broken connection gives false, since it says nothing about what the driver supports.
bool portsUnknown(const DeviceResult& r) {
    return r.error == 0 && (r.status == ST_BAD_FUNCTION || r.status == ST_BAD_COMMAND);
}

}  // namespace vrl
