/*
 * Shows which ports the driver's MIDI Out and MIDI In are connected to and lets the user change
 * that, over short-lived connections opened for one request and closed again. The dialog keeps no
 * state of its own: opening it, the refresh button and the connect and disconnect buttons end in
 * the same routine, which asks the driver for its ports and rebuilds both sides. What is shown is
 * therefore what the driver reports, not what was requested. Failures appear in the dialog's
 * message line.
 */
#include "dialogs/ports_dialog.h"

#include <string>

#include "devlink/devlink.h"
#include "devproto/ports.h"
#include "platform/device.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace vrl {

namespace {

const char* const TOO_OLD_TEXT = "The vorlane driver is too old to show or choose MIDI ports; start a newer one.";

// The driver's socket, for a connection of the dialog's own; empty when simulated.
std::string driverPath() {
    // The empty path marks the simulated interface; refresh and choose test for it before they
    // connect.
    if (devlink.simulated) return {};
    const std::string path = linkSocketPath();
    return path.empty() ? driverSocketPath() : path;
}

void fill(Hwnd dlg, uint16_t stateId, uint16_t listId, const char* side, const std::vector<std::string>& connected,
          const std::vector<std::string>& reach) {
    std::string state = std::string(side) + ": ";
    if (connected.empty()) state += "not connected";
    // With A and B connected, the MIDI Out line reads "MIDI Out: connected to A, B".
    for (size_t i = 0; i < connected.size(); ++i) state += (i ? ", " : "connected to ") + connected[i];
    setItemText(dlg, stateId, state);
    Hwnd list = windowFromId(dlg, listId);
    listDeleteAll(list);
    for (const std::string& name : reach) {
        const int32_t at = listInsert(list, LIT_END, name);
        // A connected port that is missing from reach still shows in the state line, but has no
        // entry to select.
        for (const std::string& c : connected)
            if (c == name) listSelect(list, at, true);
    }
}

// The message is shown only if this query succeeds; otherwise the failure text replaces it.
void refresh(Hwnd dlg, const std::string& message = {}) {
    const std::string path = driverPath();
    PortList ports;
    std::string text = message;
    if (path.empty()) {
        text = "The interface is simulated: there is no driver whose ports could be shown.";
    } else {
        const int32_t fd = deviceConnect(path.c_str());
        // A failed connect is turned into a result carrying the negative value, so the checks
        // below cover it together with a failed request.
        const DeviceResult r = fd >= 0 ? deviceListPorts(fd, ports) : DeviceResult{fd, 0, 0};
        deviceDisconnect(fd);
        if (portsUnknown(r)) text = TOO_OLD_TEXT;
        else if (r.error != 0 || r.status != ST_DONE) text = "The vorlane driver does not answer at " + path + ".";
    }
    // Without a driver to ask, the lists are still empty here, so both sides read "not connected"
    // and old entries vanish.
    fill(dlg, PD_OUT_STATE, PD_OUT_LIST, "MIDI Out", ports.outTo, ports.outputs);
    fill(dlg, PD_IN_STATE, PD_IN_LIST, "MIDI In", ports.inFrom, ports.inputs);
    setItemText(dlg, PD_MESSAGE, text);
}

// Connects a side to the selected port, or to none.
void choose(Hwnd dlg, bool output, bool connect) {
    // Stays empty for a disconnect: the empty name asks for no port.
    std::string name;
    if (connect) {
        Hwnd list = windowFromId(dlg, output ? PD_OUT_LIST : PD_IN_LIST);
        const int32_t at = listSelection(list);
        if (at < 0) {
            refresh(dlg, std::string("Select a port in the ") + (output ? "MIDI Out" : "MIDI In") + " list first.");
            return;
        }
        name = listItemText(list, at);
    }
    const std::string path = driverPath();
    if (path.empty()) return refresh(dlg);
    const int32_t fd = deviceConnect(path.c_str());
    const DeviceResult r = fd >= 0 ? deviceConnectPort(fd, output, name) : DeviceResult{fd, 0, 0};
    deviceDisconnect(fd);
    std::string message;
    if (portsUnknown(r)) message = TOO_OLD_TEXT;
    else if (r.error != 0) message = "The vorlane driver does not answer at " + path + ".";
    else if (r.status != ST_DONE) message = "The port " + name + " is not there any more.";
    // The first connection is closed by now; refresh opens another one to read back the result.
    refresh(dlg, message);
}

}  // namespace

void runPortsDialog(Hwnd owner) { (void)dialogBox(HWND_DESKTOP, owner, PORTSMsgProc, DLG_PORTS, DLG_PORTS); }

MResult PORTSMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        refresh(hwnd);
        return 0;
    case WM_COMMAND:
        switch (shortLow(mp1)) {
        case PD_OUT_CONNECT: choose(hwnd, true, true); break;
        case PD_OUT_DISCONNECT: choose(hwnd, true, false); break;
        case PD_IN_CONNECT: choose(hwnd, false, true); break;
        case PD_IN_DISCONNECT: choose(hwnd, false, false); break;
        case PD_REFRESH: refresh(hwnd); break;
        case PD_CLOSE:
        // There is nothing to undo on Esc, because each connect or disconnect has taken effect at
        // once.
        case DID_CANCEL: dismissDialog(hwnd, PD_CLOSE); break;
        default: break;
        }
        return 0;
    default:
        return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl
