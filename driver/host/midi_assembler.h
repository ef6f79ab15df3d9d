// Turns the MIDI OUT byte stream into whole messages for message-based MIDI systems (ALSA, JACK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrl {

struct MidiAssembler {
    uint8_t status = 0;          // running status in force, 0 when none
    uint8_t message[3] = {};
    uint8_t length = 0;          // bytes of message held
    uint8_t needed = 0;          // bytes a complete message has
    uint8_t realtime = 0;        // the real-time byte handed out last
    bool inSysEx = false;
    std::vector<uint8_t> sysEx;  // reserved once; a longer SysEx is dropped
    uint32_t droppedSysEx = 0;
};

constexpr size_t MAX_SYSEX = 65536;

void assemblerInit(MidiAssembler& a);
// Feeds one byte; when a message is complete, *out points to it and its length is returned, else 0.
// Real-time bytes come out at once, even inside another message.
size_t assemblerFeed(MidiAssembler& a, uint8_t byte, const uint8_t** out);

}  // namespace vrl
