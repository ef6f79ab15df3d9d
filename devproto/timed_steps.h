// The steps of a timed request (function 0x28) after its deadline, each led by its kind:
//   STEP_MIDI, a 16-bit little-endian count, then that many bytes as function 2 takes them;
//   STEP_COMMAND, an MPU command and its data byte, as function 1 carries them out.
// Every run of MIDI bytes is counted, so no MIDI byte is ever read as a step.
#pragma once

#include <cstdint>

#include "devproto/mpu_commands.h"

namespace vrl {

constexpr uint8_t STEP_MIDI = 0x01;
constexpr uint8_t STEP_COMMAND = 0x02;
constexpr uint16_t STEP_MIDI_HEAD = 3;
constexpr uint16_t STEP_COMMAND_SIZE = 3;

// The commands a step may carry: state changes that answer at once and send nothing (the clear, the
// tempo, clock source, thru, input and real-time switches), so that they cannot hold up the bytes
// after them. Stops, starts, resets, handshakes and the clock timer's commands are sent on their own.
constexpr bool stepCommand(uint8_t command) {
    switch (command) {
    case MPU_CLEAR: case MPU_SET_TEMPO: case MPU_INTERNAL_CLOCK: case MPU_EXTERNAL_CLOCK:
    case MPU_METRONOME_ON: case MPU_METRONOME_ACCENTED: case MPU_THRU_OFF: case MPU_THRU_ON:
    case MPU_STOPPED_INPUT_OFF: case MPU_STOPPED_INPUT_ON: case MPU_REALTIME_OFF: case MPU_REALTIME_ON:
        return true;
    default:
        return false;
    }
}

struct TimedStep {
    uint8_t kind = 0;
    uint8_t command = 0;
    uint8_t data = 0;
    const uint8_t* bytes = nullptr;
    uint16_t count = 0;
};

// Appends steps to a buffer of `capacity` bytes; ok() turns false once one did not fit.
class StepWriter {
public:
    StepWriter(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
    void midi(const uint8_t* bytes, uint16_t count);
    void command(uint8_t command, uint8_t data);
    [[nodiscard]] uint32_t size() const { return size_; }
    [[nodiscard]] bool ok() const { return ok_; }

private:
    uint8_t* out_;
    uint32_t capacity_;
    uint32_t size_ = 0;
    bool ok_ = true;
};

// Reads steps back in order; valid() is false when they are cut short, of an unknown kind, or
// carry a command that no step may carry.
class StepReader {
public:
    StepReader(const uint8_t* steps, uint32_t size) : at_(steps), end_(steps + size) {}
    [[nodiscard]] bool next(TimedStep& step);
    [[nodiscard]] bool failed() const { return failed_; }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool failed_ = false;
};

// True when every step is well formed.
[[nodiscard]] bool validSteps(const uint8_t* steps, uint32_t size);

}  // namespace vrl
