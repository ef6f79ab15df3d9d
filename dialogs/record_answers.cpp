// Record Setup and Standby answered from a script.
#include "dialogs/record_answers.h"

#include <string>

#include "dialogs/record_setup.h"
#include "platform/timer.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Drives the two record dialogs through their own controls with simulated clicks and edits, so the
// dialogs' normal handlers do the work; the template id picks the setup or the standby script.
void press(Hwnd dialog, uint16_t id) { userClick(windowFromId(dialog, id)); }

void answerSetup(Hwnd dialog, const RecordAnswers& a) {
    if (a.measures >= 0) userEdit(windowFromId(dialog, RS_MEASURES), std::to_string(a.measures));
    if (a.repeats >= 0) userEdit(windowFromId(dialog, RS_REPEATS), std::to_string(a.repeats));
    if (a.track >= 0 && a.track < 16) press(dialog, uint16_t(RS_TRACK_FIRST + a.track));
    if (a.channels >= 0) {
        for (int n = 0; n < 16; ++n) {
            const uint16_t box = uint16_t(RS_CHANNEL_FIRST + n);
            const bool want = (a.channels >> n) & 1;
            // A click toggles the box, so only boxes in the wrong state are pressed: channels = 5
            // (bits 0 and 2) leaves channels 1 and 3 on.
            if ((queryCheck(dialog, box) != 0) != want) press(dialog, box);
        }
    }
    press(dialog, a.cancel ? RS_CANCEL : RS_DONE);
}

void answerStandby(Hwnd dialog, const RecordAnswers& a) {
    if (a.startAtOnce) press(dialog, SB_START);
    bool stopped = false;
    while (isWindow(dialog) && isWindowVisible(dialog)) {
        // Asked once per round between timers and messages. After it holds, SB_STOP is pressed a
        // single time and the loop goes on until the dialog is gone or hidden.
        if (!stopped && a.stop && a.stop()) {
            stopped = true;
            press(dialog, SB_STOP);
            continue;
        }
        fireDueTimers();
        if (pumpMessages() == 0) sleepMilliseconds(2);
    }
}

}  // namespace

void answerRecordDialog(Hwnd dialog, uint16_t id, const RecordAnswers& answers) {
    if (id == DLG_RECORD_SETUP) answerSetup(dialog, answers);
    if (id == DLG_STANDBY) answerStandby(dialog, answers);
}

}  // namespace vrl
