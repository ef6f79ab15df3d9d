/*
 * Opens, lists, switches and closes the MIDI wires of the emulated interface. A text becomes a
 * WireSpec, openWires opens the output before the input and attaches them to the EmulatedMpu, and
 * closeWires undoes it. When a side is Auto, a background thread polls for the ALSA sequencer or a
 * JACK server and opens the automatic sides later, so outKind and inKind are atomics that can
 * change after openWires has returned. Listing and choosing ports go by those two kinds.
 * closeWires must run before wires or mpu is destroyed, because the thread holds references to
 * both.
 */
#include "driver/host/wires.h"

#include "driver/host/port_choice.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vrl {

bool parseWire(const std::string& text, bool output, WireSpec& desc) {
    // Only the first colon splits, so "capture:/tmp/a:b" gives the argument "/tmp/a:b". Without a
    // colon the whole text is the kind; "alsa:" and "alsa" parse alike, while "none:" is refused.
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
        desc.kind = WireKind::Auto;
        // Set only in this case; otherwise the caller's note is left as it was.
        note = "no ALSA sequencer and no JACK server yet: MIDI OUT and MIDI IN wait for one";
    }
    return desc;
}

namespace {

constexpr auto SEEK_POLL = std::chrono::milliseconds(500);

bool alsaSequencerThere() { return access("/dev/snd/seq", F_OK) == 0; }

// Until stopped, or until the ALSA sequencer or a JACK server is there: then the automatic sides
// take it, with one line saying so.
void seek(Wires& wires, bool out, bool in, EmulatedMpu& mpu) {
    // Held except while wait_for sleeps, so a closeWires that arrives during an opening waits
    // until that opening is done.
    std::unique_lock<std::mutex> lk(wires.seekLock);
    while (!wires.seekStop) {
        // The predicate makes a stop end the wait at once; otherwise the systems are looked for
        // every 500 ms, first after one full interval.
        wires.seekWake.wait_for(lk, SEEK_POLL, [&] { return wires.seekStop; });
        if (wires.seekStop) return;
        const bool alsa = alsaSequencerThere();
        if (!alsa && !jackServerRunning()) continue;
        std::string message;
        Wires& w = wires;
        int32_t rc = 0;
        if (alsa) {
            // rc stays 0 when the output is not automatic, so the input is still tried; a failed
            // output skips it.
            if (out && (rc = w.alsa.openOut("", message)) == 0) mpu.setOutput(&w.alsa);
            if (rc == 0 && in) rc = w.alsa.openIn("", mpu, message);
        } else {
            if (out && (rc = w.jack.openOut("", message)) == 0) mpu.setOutput(&w.jack);
            if (rc == 0 && in) rc = w.jack.openIn("", mpu, message);
        }
        // Published only after every automatic side has opened; until then chooseWirePort returns
        // 1 for such a side.
        if (rc == 0 && out) w.outKind = alsa ? WireKind::Alsa : WireKind::Jack;
        if (rc == 0 && in) w.inKind = alsa ? WireKind::Alsa : WireKind::Jack;
        if (rc != 0) {
            std::fprintf(stderr, "vorlane: %s\n", message.c_str());
        } else {
            const std::string sides = alsa ? w.alsa.connections() : w.jack.connections();
            const size_t colon = sides.find(": ");
            std::fprintf(stderr, "vorlane: %s: %s; %s\n", alsa ? "ALSA" : "JACK",
                         alsa ? "the sequencer is there" : "a server answers", sides.c_str() + colon + 2);
        }
        return;
    }
}

}  // namespace

// None, Default and Auto open nothing in the two switches; Auto is left to the thread started
// further down.
int32_t openWires(Wires& wires, const WireSpec& out, const WireSpec& in, EmulatedMpu& mpu, std::string& message) {
    switch (out.kind) {
    case WireKind::Alsa:
        if (wires.alsa.openOut(out.argument, message, out.held) != 0) return 1;
        mpu.setOutput(&wires.alsa);
        break;
    case WireKind::Jack:
        if (wires.jack.openOut(out.argument, message, out.held) != 0) return 1;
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
        if (wires.alsa.openIn(in.argument, mpu, message, in.held) != 0) {
            // The output may already be open and attached, so a failed input has to undo it as
            // well.
            closeWires(wires, mpu);
            return 1;
        }
        break;
    case WireKind::Jack:
        if (wires.jack.openIn(in.argument, mpu, message, in.held) != 0) {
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
    if (out.kind == WireKind::Alsa || out.kind == WireKind::Jack) wires.outKind = out.kind;
    if (in.kind == WireKind::Alsa || in.kind == WireKind::Jack) wires.inKind = in.kind;
    if (out.kind == WireKind::Auto || in.kind == WireKind::Auto) {
        // Reset before the thread exists, since an earlier closeWires leaves it true and seek
        // would return immediately.
        wires.seekStop = false;
        const bool autoOut = out.kind == WireKind::Auto, autoIn = in.kind == WireKind::Auto;
        wires.seeker = std::thread([&wires, autoOut, autoIn, &mpu] { seek(wires, autoOut, autoIn, mpu); });
    }
    if (out.kind == WireKind::Jack || in.kind == WireKind::Jack) wires.note = wires.jack.connections();
    if (out.kind == WireKind::Alsa || in.kind == WireKind::Alsa) {
        // With one side in each system the note holds both, JACK first, joined by "; ".
        wires.note += (wires.note.empty() ? "" : "; ") + wires.alsa.connections();
    }
    return 0;
}

std::string listWirePorts(Wires& wires) {
    // One read of each kind keeps both tests consistent while the seeking thread may be changing
    // them. Two sides in the same system are listed once.
    const WireKind out = wires.outKind, in = wires.inKind;
    std::string text;
    if (out == WireKind::Jack || in == WireKind::Jack) text += wires.jack.listPorts();
    if (out == WireKind::Alsa || in == WireKind::Alsa) text += wires.alsa.listPorts();
    return text;
}

int32_t chooseWirePort(Wires& wires, bool output, const std::string& name) {
    const WireKind kind = output ? wires.outKind.load() : wires.inKind.load();
    // Stays 1 for a side in neither system, such as a capture file, and nothing is saved.
    int32_t rc = 1;
    if (kind == WireKind::Jack) rc = wires.jack.choose(output, name);
    else if (kind == WireKind::Alsa) rc = wires.alsa.choose(output, name);
    if (rc != 0) return rc;
    if (!wires.choicePath.empty()) {
        // The port has already been switched here, so a failed save is only reported and the call
        // still returns 0.
        if (const int32_t e = savePortChoice(wires.choicePath, output, kind, name); e != 0)
            std::fprintf(stderr, "vorlane: cannot keep the chosen port in %s: %s\n", wires.choicePath.c_str(), std::strerror(e));
    }
    return 0;
}

void closeWires(Wires& wires, EmulatedMpu& mpu) {
    // The seeking thread goes first: it could otherwise open a wire or set an output after the
    // steps below. The lock is released before the join because the thread needs it to wake and
    // see seekStop.
    if (wires.seeker.joinable()) {
        {
            std::lock_guard<std::mutex> lk(wires.seekLock);
            wires.seekStop = true;
        }
        wires.seekWake.notify_all();
        wires.seeker.join();
    }
    mpu.endInput();  // a wire waiting for room in the interface lets go
    wires.inject.close();
    // Detached before the wires close, so the interface no longer points at a closed one.
    mpu.setOutput(nullptr);
    wires.jack.close();
    wires.alsa.close();
    wires.capture.close();
}

}  // namespace vrl
