// The driver process's command line: vorlane [IRQ [PORT]] [--midi-out W] [--midi-in W]
// [--socket PATH] [--fault no-ack|output-stuck].
#pragma once

#include <cstdint>
#include <string>

#include "driver/host/emulated_mpu.h"
#include "driver/host/wires.h"

namespace vrl {

struct HostOptions {
    std::string deviceText = "vorlane";  // the DEVICE= text: program name, IRQ, port
    WireSpec out;
    WireSpec in;
    std::string socketPath;              // empty: the default path
    MpuFaults faults;
    bool help = false;                   // --help: print VORLANE_HELP and end
    bool version = false;                // --version: print the version and end
};

extern const char* const VORLANE_USAGE;
// What every argument and option does (vorlane --help).
extern const char* const VORLANE_HELP;

// 0, or 1 with a message for a wrong command line.
[[nodiscard]] int32_t parseCommandLine(int argc, const char* const* argv, HostOptions& options, std::string& message);

}  // namespace vrl
