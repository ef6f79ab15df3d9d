// alsa[:NAME] and jack[:NAME] — MIDI OUT and MIDI IN as the ports "VORLANE MIDI Out" and
// "VORLANE MIDI In" through RtMidi, connected to the first port whose name contains NAME.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/host/midi_assembler.h"
#include "driver/host/midi_wire.h"

class RtMidiOut;
class RtMidiIn;

namespace vrl {

enum class MidiSystem : uint8_t { Alsa, Jack };

// True when a JACK server answers (never starts one).
bool jackServerRunning();

class RtMidiOutWire final : public MidiOutWire {
public:
    RtMidiOutWire();
    ~RtMidiOutWire() override;
    RtMidiOutWire(const RtMidiOutWire&) = delete;
    RtMidiOutWire& operator=(const RtMidiOutWire&) = delete;

    // 0 on success; otherwise 1 and a message.
    [[nodiscard]] int32_t open(MidiSystem system, const std::string& match, std::string& message);
    // Assembles whole messages and hands each to the MIDI system.
    void put(uint8_t byte) override;
    void close();

private:
    std::unique_ptr<RtMidiOut> port_;
    MidiAssembler assembler_;
};

class RtMidiInWire {
public:
    RtMidiInWire();
    ~RtMidiInWire();
    RtMidiInWire(const RtMidiInWire&) = delete;
    RtMidiInWire& operator=(const RtMidiInWire&) = delete;

    [[nodiscard]] int32_t open(MidiSystem system, const std::string& match, MidiInSink& sink, std::string& message);
    void close();

private:
    std::unique_ptr<RtMidiIn> port_;
    MidiInSink* sink_ = nullptr;
};

}  // namespace vrl
