// The rule both MIDI systems' wires follow: which port a side connects to, and the lines that say so.
#pragma once

#include <string>

namespace vrl {

// A port fits when its full name contains match (any port fits an empty match).
inline bool portFits(const std::string& name, const std::string& match) {
    return match.empty() || name.find(match) != std::string::npos;
}

struct SideState {
    bool open = false;
    std::string match;  // empty: the first physical port
    std::string peer;   // the port connected to, empty while none
};

// "SYSTEM: MIDI Out to PEER, MIDI In waits for a port containing "NAME"" and the like.
std::string describeSides(const char* system, const SideState& out, const SideState& in);
// "vorlane: SYSTEM: MIDI Out connected to PEER" on stderr, when a port that appeared later was connected.
void reportConnected(const char* system, bool output, const std::string& peer);
// "vorlane: SYSTEM: MIDI Out's peer PEER went away; waiting for ..." on stderr.
void reportPeerGone(const char* system, bool output, const std::string& peer, const std::string& match);

}  // namespace vrl
