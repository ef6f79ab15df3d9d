// The MIDI ports chosen in the program, kept for the next start: $XDG_CONFIG_HOME/vorlane/ports
// (else ~/.config/vorlane/ports), one line a side: "out jack NAME", "in alsa NAME", or "out jack"
// for a side connected to nothing.
#pragma once

#include <cstdint>
#include <string>

#include "driver/host/wire_spec.h"

namespace vrl {

// The file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string portChoicePath();
// The saved choice of each side whose wire the command line left to the default.
void loadPortChoice(const std::string& path, WireSpec& out, WireSpec& in);
// Replaces the side's line (kind Jack or Alsa; an empty name: connected to nothing), written whole
// under a new name first; 0 or the errno of the failure.
int32_t savePortChoice(const std::string& path, bool output, WireKind kind, const std::string& name);

}  // namespace vrl
