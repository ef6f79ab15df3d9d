// The steps of a SysEx send and reception, which the Bulk Dump dialog and vrltool both take.
// Window thread; errors are boxed to the Bulk Dump window (EngineWindow::Sysex).
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

// The dump requests a reception can begin with, in their list's order ("None" first).
constexpr int SYSEX_REQUEST_COUNT = 9;
constexpr int SYSEX_REQUEST_TX816 = 4;

// True when track t begins with a SysEx message (a track a send takes).
bool trackHoldsSysEx(int t);
// Sends the whole SysEx messages of track t, 5 ms apart (an unfinished one is left out); a
// failed send is boxed ("SEND_SYSX Error  RC:%X"), a lost driver ends the send (the link reports
// it). Returns the bytes sent.
uint32_t sendSysExTrack(int t);
// Starts a reception into track t: the track's index cell turns red and the interface passes SysEx.
void startSysExReception(int t);
// Sends dump request `request` of the list (None and unknown ones send nothing).
void sendDumpRequest(int request);
// The Bulk Dump window's title for a UM_SYSEX_STATUS notification (mp1, mp2); empty for another.
std::string sysexStatusTitle(uintptr_t status, uintptr_t bytes);

}  // namespace vrl
