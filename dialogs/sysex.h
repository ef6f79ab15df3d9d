// SysEx Bulk Dump/Restore (dialog 1300): stores the System Exclusive dumps of an instrument in a
// track and sends such a track back.
#pragma once

#include <cstdint>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "sequencer/sysex_transfer.h"
#include "ui/types.h"

namespace vrl {

// Opens the dialog, or brings the open one to the front (main window command 4050, key b).
void openSysExDialog();
// Loads the dialog modeless with `owner` (also for vrltool, which drives it as a user would).
Hwnd loadSysExDialog(Hwnd owner);

MResult SYSEXMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl
