/*
 * Writes and reads the step list of a timed request. StepWriter appends to the caller's buffer,
 * StepReader walks a list without copying it, and validSteps runs a reader to the end. In both
 * classes a failure is final.
 */
#include "devproto/timed_steps.h"

#include <cstring>

#include "platform/byte_order.h"

namespace vrl {

void StepWriter::midi(const uint8_t* bytes, uint16_t count) {
    if (count == 0) return;
    // Subtracting from capacity_ cannot wrap, as size_ never exceeds it. After one step is
    // refused, later ones are too, even if they would fit, so the list has no gap in its middle.
    if (!ok_ || capacity_ - size_ < uint32_t{STEP_MIDI_HEAD} + count) {
        ok_ = false;
        return;
    }
    out_[size_] = STEP_MIDI;
    putLe16(out_ + size_ + 1, count);
    std::memcpy(out_ + size_ + STEP_MIDI_HEAD, bytes, count);
    size_ += STEP_MIDI_HEAD + count;
}

void StepWriter::command(uint8_t command, uint8_t data) {
    if (!ok_ || capacity_ - size_ < STEP_COMMAND_SIZE) {
        ok_ = false;
        return;
    }
    out_[size_] = STEP_COMMAND;
    out_[size_ + 1] = command;
    out_[size_ + 2] = data;
    size_ += STEP_COMMAND_SIZE;
}

bool StepReader::next(TimedStep& step) {
    if (failed_ || at_ == end_) return false;
    const auto rest = uint32_t(end_ - at_);
    step = TimedStep{};
    step.kind = at_[0];
    if (step.kind == STEP_MIDI && rest >= STEP_MIDI_HEAD) {
        step.count = getLe16(at_ + 1);
        if (rest - STEP_MIDI_HEAD >= step.count) {
            // Points into the caller's buffer, which must outlive the step.
            step.bytes = at_ + STEP_MIDI_HEAD;
            at_ += STEP_MIDI_HEAD + step.count;
            return true;
        }
    } else if (step.kind == STEP_COMMAND && rest >= STEP_COMMAND_SIZE && stepCommand(at_[1])) {
        step.command = at_[1];
        step.data = at_[2];
        at_ += STEP_COMMAND_SIZE;
        return true;
    }
    // Reached for a cut-off step, an unknown kind or a command that is not allowed; at_ stays on
    // the bad step.
    failed_ = true;
    return false;
}

bool validSteps(const uint8_t* steps, uint32_t size) {
    StepReader reader(steps, size);
    TimedStep step;
    while (reader.next(step)) {
    }
    // The loop also ends on a bad step, so failed() tells the two endings apart; an empty list is
    // valid.
    return !reader.failed();
}

}  // namespace vrl
