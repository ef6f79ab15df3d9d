/*
 * Connects the driver's MIDI OUT and MIDI IN to ALSA or JACK through RtMidi. Both open() methods
 * create an RtMidi object and pass it to openPort(), which makes a virtual port or connects to a
 * matching one. Output then runs from put() through the assembler to sendMessage(), input from
 * RtMidi's callback through onInput() to the sink. A failed open() leaves port_ empty, and close()
 * empties it too.
 */
#include "driver/host/rtmidi_wire.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <vector>

// RtMidi reports failures by throwing RtMidiError; this file is the boundary that turns them into
// result codes and messages.

namespace vrl {

namespace {

RtMidi::Api apiOf(MidiSystem system) { return system == MidiSystem::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }
const char* nameOf(MidiSystem system) { return system == MidiSystem::Alsa ? "ALSA" : "JACK"; }

void quietJack(const char*) {}

// With an error callback RtMidi does not throw for its errors; the callback notes them (and
// keeps warnings quiet) so that opening can tell whether the port was made.
void noteError(RtMidiError::Type type, const std::string&, void* failed) {
    // Warnings are not counted as failures. A null context means that nobody is waiting for the
    // outcome.
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING && failed != nullptr) {
        static_cast<std::atomic<bool>*>(failed)->store(true);
    }
}

// Opens `port` virtual, or connected to the first port whose name contains match.
template <typename Port>
int32_t openPort(Port& port, MidiSystem system, const std::string& match, const char* ourName, std::string& message) {
    std::atomic<bool> failed{false};
    port.setErrorCallback(noteError, &failed);
    if (match.empty()) {
        port.openVirtualPort(ourName);
    } else {
        unsigned count = port.getPortCount();
        // The value count stands for "not found": with 3 ports and a match at index 1 the loop
        // stops with found at 1, and without a match found stays 3.
        unsigned found = count;
        for (unsigned i = 0; i < count && found == count; ++i) {
            if (port.getPortName(i).find(match) != std::string::npos) found = i;
        }
        if (found == count) {
            message = std::string("no ") + nameOf(system) + " MIDI port name contains \"" + match + "\"";
            return 1;
        }
        port.openPort(found, ourName);
    }
    // failed ends with this call, so a port that stays open gets a null context instead, and
    // noteError() ignores its later errors.
    port.setErrorCallback(noteError, nullptr);
    if (failed.load()) {
        message = std::string("the ") + nameOf(system) + " port \"" + ourName + "\" could not be made";
        return 1;
    }
    return 0;
}

// RtMidi passes back the context given to setCallback(), here the sink.
void onInput(double, std::vector<unsigned char>* bytes, void* context) {
    if (bytes == nullptr || bytes->empty()) return;
    static_cast<MidiInSink*>(context)->receive(bytes->data(), bytes->size());
}

}  // namespace

bool jackServerRunning() {
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("vorlane-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

RtMidiOutWire::RtMidiOutWire() { assemblerInit(assembler_); }
RtMidiOutWire::~RtMidiOutWire() { close(); }

int32_t RtMidiOutWire::open(MidiSystem system, const std::string& match, std::string& message) {
    if (system == MidiSystem::Jack) {
        // Set before the RtMidi object exists, since creating it may already make JACK print
        // messages.
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    }
    try {
        // No error callback is set at this point, so a failure in the constructor is thrown and
        // ends in the catch below, while openPort() reports its errors through message.
        port_ = std::make_unique<RtMidiOut>(apiOf(system), "VORLANE");
        if (openPort(*port_, system, match, "VORLANE MIDI Out", message) != 0) {
            port_.reset();
            return 1;
        }
    } catch (const RtMidiError& e) {
        message = std::string(nameOf(system)) + " MIDI output: " + e.getMessage();
        port_.reset();
        return 1;
    }
    return 0;
}

void RtMidiOutWire::put(uint8_t byte) {
    const uint8_t* msg = nullptr;
    size_t n = assemblerFeed(assembler_, byte, &msg);
    // The byte has been fed to the assembler even if there is no port, so running status stays
    // right.
    if (n == 0 || !port_) return;
    try {
        port_->sendMessage(msg, n);
    } catch (const RtMidiError&) {
        // A message the MIDI system refused is lost; the interface goes on.
    }
}

void RtMidiOutWire::close() {
    try {
        port_.reset();
    } catch (const RtMidiError&) {
    }
}

RtMidiInWire::RtMidiInWire() = default;
RtMidiInWire::~RtMidiInWire() { close(); }

int32_t RtMidiInWire::open(MidiSystem system, const std::string& match, MidiInSink& sink, std::string& message) {
    if (system == MidiSystem::Jack) {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    }
    sink_ = &sink;
    try {
        port_ = std::make_unique<RtMidiIn>(apiOf(system), "VORLANE", 1024);
        // RtMidi by default withholds System Exclusive, timing and active sensing messages; this
        // lets all three through to the sink.
        port_->ignoreTypes(false, false, false);
        // The callback is in place before the port opens, so the first messages go to the sink and
        // not into RtMidi's own queue.
        port_->setCallback(onInput, sink_);
        if (openPort(*port_, system, match, "VORLANE MIDI In", message) != 0) {
            port_.reset();
            return 1;
        }
    } catch (const RtMidiError& e) {
        message = std::string(nameOf(system)) + " MIDI input: " + e.getMessage();
        port_.reset();
        return 1;
    }
    return 0;
}

void RtMidiInWire::close() {
    try {
        port_.reset();
    } catch (const RtMidiError&) {
    }
}

}  // namespace vrl
