/*
 * Builds the texts that tell the user where the two MIDI sides stand. describeSides() joins both
 * sides into one line on request, while the two report functions write a single event to stderr at
 * once.
 */
#include "driver/host/port_match.h"

#include <cstdio>

namespace vrl {

namespace {

std::string describe(const SideState& s, const char* name, const char* toFrom, const char* physical) {
    if (!s.open) return std::string();
    std::string text = std::string(name) + " ";
    // An existing connection is told first; match matters only while there is no peer, and an
    // empty one means the wait is for a physical port.
    if (!s.peer.empty()) return text + toFrom + " " + s.peer;
    if (!s.match.empty()) return text + "waits for a port containing \"" + s.match + "\"";
    return text + "not connected (no physical MIDI " + physical + " port)";
}

}  // namespace

std::string describeSides(const char* system, const SideState& out, const SideState& in) {
    std::string o = describe(out, "MIDI Out", "to", "playback");
    std::string i = describe(in, "MIDI In", "from", "capture");
    // A side that is not open gives an empty text, so the comma appears only between two open
    // sides.
    return std::string(system) + ": " + o + (o.empty() || i.empty() ? "" : ", ") + i;
}

void reportConnected(const char* system, bool output, const std::string& peer) {
    std::fprintf(stderr, "vorlane: %s: %s %s\n", system, output ? "MIDI Out connected to" : "MIDI In connected from",
                 peer.c_str());
}

void reportPeerGone(const char* system, bool output, const std::string& peer, const std::string& match) {
    const std::string awaited = !match.empty() ? "a port containing \"" + match + "\""
                                : output       ? std::string("a physical MIDI playback port")
                                               : std::string("a physical MIDI capture port");
    std::fprintf(stderr, "vorlane: %s: %s %s went away; waiting for %s\n", system,
                 output ? "MIDI Out's peer" : "MIDI In's peer", peer.c_str(), awaited.c_str());
}

}  // namespace vrl
