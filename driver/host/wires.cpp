#include "driver/host/wires.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vrl {

bool parseWire(const std::string& text, bool output, WireSpec& desc) {
    size_t colon = text.find(':');
    std::string kind = text.substr(0, colon);
    std::string argument = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    desc = WireSpec{};
    desc.argument = argument;
    if (kind == "alsa") desc.kind = WireKind::Alsa;
    else if (kind == "jack") desc.kind = WireKind::Jack;
    else if (kind == "none" && colon == std::string::npos) desc.kind = WireKind::None;
    else if (kind == "capture" && output && !argument.empty()) desc.kind = WireKind::Capture;
    else if (kind == "inject" && !output && !argument.empty()) desc.kind = WireKind::Inject;
    else return false;
    return true;
}

WireSpec defaultWire(std::string& note) {
    WireSpec desc;
    if (access("/dev/snd/seq", F_OK) == 0) {
        desc.kind = WireKind::Alsa;
    } else if (jackServerRunning()) {
        desc.kind = WireKind::Jack;
    } else {
        desc.kind = WireKind::None;
        note = "no ALSA sequencer and no JACK server: MIDI OUT and MIDI IN are not connected";
    }
    return desc;
}

int32_t openWires(Wires& wires, const WireSpec& out, const WireSpec& in, EmulatedMpu& mpu, std::string& message) {
    switch (out.kind) {
    case WireKind::Alsa:
        if (wires.alsa.openOut(out.argument, message) != 0) return 1;
        mpu.setOutput(&wires.alsa);
        break;
    case WireKind::Jack:
        if (wires.jack.openOut(out.argument, message) != 0) return 1;
        mpu.setOutput(&wires.jack);
        break;
    case WireKind::Capture:
        if (int32_t e = wires.capture.open(out.argument); e != 0) {
            message = "cannot write the capture file " + out.argument + ": " + std::strerror(e);
            return 1;
        }
        mpu.setOutput(&wires.capture);
        break;
    default:
        break;
    }
    switch (in.kind) {
    case WireKind::Alsa:
        if (wires.alsa.openIn(in.argument, mpu, message) != 0) {
            closeWires(wires, mpu);
            return 1;
        }
        break;
    case WireKind::Jack:
        if (wires.jack.openIn(in.argument, mpu, message) != 0) {
            closeWires(wires, mpu);
            return 1;
        }
        break;
    case WireKind::Inject:
        if (int32_t e = wires.inject.open(in.argument, mpu); e != 0) {
            message = "cannot use " + in.argument + " as the MIDI IN pipe: " +
                      (e == ENOTSUP ? std::string("it is not a named pipe") : std::string(std::strerror(e)));
            closeWires(wires, mpu);
            return 1;
        }
        break;
    default:
        break;
    }
    if (out.kind == WireKind::Jack || in.kind == WireKind::Jack) wires.note = wires.jack.connections();
    if (out.kind == WireKind::Alsa || in.kind == WireKind::Alsa) {
        wires.note += (wires.note.empty() ? "" : "; ") + wires.alsa.connections();
    }
    return 0;
}

void closeWires(Wires& wires, EmulatedMpu& mpu) {
    mpu.endInput();  // a wire waiting for room in the interface lets go
    wires.inject.close();
    mpu.setOutput(nullptr);
    wires.jack.close();
    wires.alsa.close();
    wires.capture.close();
}

}  // namespace vrl
