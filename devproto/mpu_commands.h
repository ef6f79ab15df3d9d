// The MPU-401 commands the program sends (function 1, or a step of a timed request).
#pragma once

#include <cstdint>

namespace vrl {

// Start and stop: play, recording and the MIDI start/stop/continue they send.
constexpr uint8_t MPU_PLAY_STOP = 0x05;          // play stops (MIDI stop)
constexpr uint8_t MPU_PLAY_START = 0x0A;         // play starts (MIDI start)
constexpr uint8_t MPU_PLAY_CONTINUE = 0x0B;      // play starts after positioning (MIDI continue)
constexpr uint8_t MPU_RECORD_CANCEL = 0x10;      // recording stops before it rolled
constexpr uint8_t MPU_RECORD_STOP = 0x11;
constexpr uint8_t MPU_OVERDUB_STOP = 0x15;       // recording and play stop
constexpr uint8_t MPU_RECORD_STANDBY = 0x20;
constexpr uint8_t MPU_RECORD_START = 0x22;
constexpr uint8_t MPU_OVERDUB_START = 0x2A;      // recording and play start

// Interface state.
constexpr uint8_t MPU_CLEAR = 0x33;              // back to the state after open, MIDI thru kept
constexpr uint8_t MPU_UART_MODE = 0x3F;
constexpr uint8_t MPU_INTERNAL_CLOCK = 0x80;
constexpr uint8_t MPU_EXTERNAL_CLOCK = 0x82;     // the beat from MIDI clocks at MIDI IN
constexpr uint8_t MPU_METRONOME_ON = 0x83;
constexpr uint8_t MPU_METRONOME_OFF = 0x84;
constexpr uint8_t MPU_METRONOME_ACCENTED = 0x85;
constexpr uint8_t MPU_FILTER_ALL = 0x86;
constexpr uint8_t MPU_FILTER_NONE = 0x87;
constexpr uint8_t MPU_THRU_OFF = 0x88;
constexpr uint8_t MPU_THRU_ON = 0x89;
constexpr uint8_t MPU_STOPPED_INPUT_OFF = 0x8A;  // MIDI IN passed to the program while stopped
constexpr uint8_t MPU_STOPPED_INPUT_ON = 0x8B;
constexpr uint8_t MPU_REALTIME_OFF = 0x90;       // system real-time messages in and out
constexpr uint8_t MPU_REALTIME_ON = 0x91;
constexpr uint8_t MPU_CLOCK_TO_HOST_OFF = 0x94;
constexpr uint8_t MPU_CLOCK_TO_HOST_ON = 0x95;
constexpr uint8_t MPU_SYSEX_OFF = 0x96;          // System Exclusive to the program
constexpr uint8_t MPU_SYSEX_ON = 0x97;
constexpr uint8_t MPU_REQUEST_FIRST = 0xA0;      // 0xA0 to 0xAF: requests, answered with a data byte
constexpr uint8_t MPU_REQUEST_LAST = 0xAF;
constexpr uint8_t MPU_ALL_NOTES_OFF = 0xB9;

// The message that follows goes out as it is.
constexpr uint8_t MPU_SEND_MESSAGE = 0xD1;          // a program change of the utility dialog
constexpr uint8_t MPU_SEND_CHANNEL_MESSAGE = 0xD7;  // the program's own channel messages
constexpr uint8_t MPU_SEND_SYSTEM_MESSAGE = 0xDF;

// Commands with a data byte.
constexpr uint8_t MPU_SET_TEMPO = 0xE0;          // data: beats a minute; timebase and meter travel along
constexpr uint8_t MPU_ACTIVE_TRACKS = 0xEC;
constexpr uint8_t MPU_CHANNELS_LOW = 0xEE;       // input channels 1 to 8
constexpr uint8_t MPU_CHANNELS_HIGH = 0xEF;      // input channels 9 to 16

constexpr uint8_t MPU_RESET = 0xFF;

}  // namespace vrl
