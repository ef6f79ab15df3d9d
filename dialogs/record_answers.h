// Answering Record Setup and Standby from a script as a user would: vrltool record, the recording
// tests and the record bench run the real dialogs through this.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/types.h"

namespace vrl {

struct RecordAnswers {
    int track = -1;         // 0 to 15; -1 keeps the dialog's choice
    int measures = -1;      // typed into Measures; -1 keeps the field
    int repeats = -1;       // typed into Repeats; -1 keeps the field
    int32_t channels = -1;  // bit n: channel n + 1 accepted; -1 keeps the boxes
    bool cancel = false;    // Cancel instead of Done
    bool startAtOnce = false;    // Start Recording as soon as Standby opens
    std::function<bool()> stop;  // Stop Recording once it holds (asked while Standby is open)
};

// Answers the modal dialog of template `id` (1500 or 1700; others are left alone) and returns when
// the dialog has ended (Standby: when the take is over). Window thread, as a modal script.
void answerRecordDialog(Hwnd dialog, uint16_t id, const RecordAnswers& answers);

}  // namespace vrl
