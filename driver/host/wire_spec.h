// Which MIDI system a wire uses and what it connects to.
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

// Auto: the ALSA sequencer or the JACK server, whichever appears first.
enum class WireKind : uint8_t { Default, Alsa, Jack, Capture, Inject, None, Auto };

struct WireSpec {
    WireKind kind = WireKind::Default;
    std::string argument;  // NAME to match, or the FILE / FIFO path
    bool held = false;     // a port chosen to connect to nothing
};

}  // namespace vrl
