// Choosing and opening the MIDI wires of the emulated interface (--midi-out, --midi-in).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "driver/host/alsa_wire.h"
#include "driver/host/capture_wire.h"
#include "driver/host/emulated_mpu.h"
#include "driver/host/inject_wire.h"
#include "driver/host/jack_wire.h"
#include "driver/host/wire_spec.h"

namespace vrl {

// Parses alsa[:NAME], jack[:NAME], none, and capture:FILE (output) or inject:FIFO (input).
[[nodiscard]] bool parseWire(const std::string& text, bool output, WireSpec& desc);

struct Wires {
    CaptureWire capture;
    InjectWire inject;
    AlsaWire alsa;     // both ALSA ports, one sequencer client
    JackWire jack;     // both JACK ports, one client
    std::string note;  // where the wires were connected, for one line at start
    // The system each side's port is made in (Jack or Alsa; else None), for choosing ports.
    std::atomic<WireKind> outKind{WireKind::None};
    std::atomic<WireKind> inKind{WireKind::None};
    std::string choicePath;  // where a chosen port is kept; empty: not kept
    // Automatic wires with neither system there yet: a thread that looks for one.
    std::thread seeker;
    std::mutex seekLock;
    std::condition_variable seekWake;
    bool seekStop = false;
};

// The default wire: ALSA where /dev/snd/seq exists, else JACK where a server answers, else Auto
// (with a note for the user).
WireSpec defaultWire(std::string& note);

// Opens both wires and connects them to the interface; 0, or 1 with a message.
[[nodiscard]] int32_t openWires(Wires& wires, const WireSpec& out, const WireSpec& in, EmulatedMpu& mpu,
                                std::string& message);
// The lines of function 0x2A for the sides in ALSA or JACK.
std::string listWirePorts(Wires& wires);
// Connects a side to the named port (empty: to none) and keeps the choice; 0 when done.
int32_t chooseWirePort(Wires& wires, bool output, const std::string& name);
// Disconnects the interface from its wires and closes them (the capture is flushed).
void closeWires(Wires& wires, EmulatedMpu& mpu);

}  // namespace vrl
