/*
 * Cuts a MIDI byte stream into whole messages, keeping its state in the caller's MidiAssembler.
 * Channel and system common messages gather in a small array, System Exclusive in a vector until
 * 0xF7. The pointer handed out leads into that state, so the message must be used or copied before
 * the next byte is fed.
 */
#include "driver/host/midi_assembler.h"

namespace vrl {

namespace {

uint8_t lengthOf(uint8_t status) {
    if (status < 0xF0) {
        uint8_t type = status & 0xF0;
        return (type == 0xC0 || type == 0xD0) ? 2 : 3;
    }
    switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
    }
}

}  // namespace

void assemblerInit(MidiAssembler& a) {
    a = MidiAssembler{};
    a.sysEx.reserve(MAX_SYSEX);
}

size_t assemblerFeed(MidiAssembler& a, uint8_t byte, const uint8_t** out) {
    if (byte >= 0xF8) {
        a.realtime = byte;
        *out = &a.realtime;
        return 1;
    }
    if (a.inSysEx) {
        if (byte < 0x80 || byte == 0xF7) {
            if (a.sysEx.size() < MAX_SYSEX) a.sysEx.push_back(byte);
            if (byte != 0xF7) return 0;
            a.inSysEx = false;
            // The vector stops growing at MAX_SYSEX. If it is full and its last byte is not the
            // 0xF7 just fed, bytes were left out.
            if (a.sysEx.size() >= MAX_SYSEX && a.sysEx.back() != 0xF7) {
                ++a.droppedSysEx;
                return 0;
            }
            *out = a.sysEx.data();
            return a.sysEx.size();
        }
        a.inSysEx = false;  // a status byte ends an unterminated SysEx, which is dropped
        ++a.droppedSysEx;
    }
    if (byte == 0xF0) {
        a.inSysEx = true;
        a.sysEx.clear();
        a.sysEx.push_back(byte);
        a.status = 0;
        a.length = 0;
        return 0;
    }
    if (byte >= 0x80) {
        a.status = byte < 0xF0 ? byte : 0;  // system common cancels running status
        a.message[0] = byte;
        a.length = 1;
        a.needed = lengthOf(byte);
        if (byte == 0xF7) {
            a.length = 0;
            return 0;
        }
    } else {
        if (a.length == 0) {
            if (a.status == 0) return 0;  // a data byte without a status: dropped
            // Running status: 90 3C 64 3E 64 yields 90 3C 64 and then 90 3E 64.
            a.message[0] = a.status;
            a.length = 1;
            a.needed = lengthOf(a.status);
        }
        a.message[a.length++] = byte;
    }
    if (a.length < a.needed) return 0;
    *out = a.message;
    size_t n = a.length;
    a.length = 0;
    return n;
}

}  // namespace vrl
