// The chooser and the insert dialogs of the Track Event Editor.
#include "eventeditor/insert_dialogs.h"

#include <algorithm>

#include "eventeditor/block_ops.h"
#include "eventeditor/event_line.h"
#include "eventeditor/step_play.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window_ops.h"

namespace vrl {

namespace {

// What insertRun returns both when playing forbids the insertion and when insertRecords fails.
constexpr int INSERT_FAILED = 8;

// The open insert dialog's state (one modal dialog at a time).
struct InsertDialogState {
    // Set from the dialogBox parameter in WM_INITDLG by the chooser and again by the insert
    // dialog; editorOf depends on it.
    int track = 0;
};
InsertDialogState dialogState;

struct SpinSetup {
    uint16_t id;
    int32_t low, high;
};

// Each spin gets its limits and the value 0, shown as the lower limit where 0 lies outside.
void setupSpins(Hwnd hwnd, std::initializer_list<SpinSetup> spins) {
    for (const SpinSetup& s : spins) {
        Hwnd spin = windowFromId(hwnd, s.id);
        spinSetLimits(spin, s.low, s.high);
        // Limits of 1 to 254 start at 1, 128 to 239 at 128, and -36 to 36 at 0.
        spinSetValue(spin, 0 < s.low ? s.low : 0 > s.high ? s.high : 0);
    }
}

int32_t spin(Hwnd hwnd, uint16_t id) { return spinValue(windowFromId(hwnd, id)); }
bool checked(Hwnd hwnd, uint16_t id) { return queryCheck(hwnd, id) != 0; }

EditorState& editorOf() { return editors[dialogState.track]; }

// Generic Event: the boxes say what the event is; the spins that do not apply are disabled.
void genericBoxesChanged(Hwnd hwnd, uint16_t clicked) {
    const bool mark = checked(hwnd, ID_GENERIC_MARK);
    // Only a click on the mark box resets data byte 1, so the other boxes leave an entered value
    // alone. A mark starts at 0xF8, which the list shows as NO-OP.
    if (clicked == ID_GENERIC_MARK) {
        Hwnd data1 = windowFromId(hwnd, ID_INSERT_SPIN3);
        spinSetLimits(data1, mark ? 0xF0 : 0, mark ? 0xFE : 0x7F);
        spinSetValue(data1, mark ? 0xF8 : 0);
    }
    enableItem(hwnd, ID_GENERIC_RUNNING, !mark);
    enableItem(hwnd, ID_GENERIC_TWO_DATA, !mark);
    // The status applies only to an event that is neither a mark nor in running status; the second
    // data byte below needs its own box checked.
    enableItem(hwnd, ID_INSERT_SPIN2, !mark && !checked(hwnd, ID_GENERIC_RUNNING));
    enableItem(hwnd, ID_INSERT_SPIN4, !mark && checked(hwnd, ID_GENERIC_TWO_DATA));
}

void commandTypeChosen(Hwnd hwnd, uint16_t id) {
    enableItem(hwnd, ID_COMMAND_DONE, true);
    // All four spins go off first, so a change of type leaves none of the former type's enabled.
    // The loop needs the four ids to be consecutive.
    for (uint16_t s = ID_INSERT_SPIN1; s <= ID_INSERT_SPIN4; ++s) enableItem(hwnd, s, false);
    switch (id) {
    case ID_COMMAND_MPU:
        enableItem(hwnd, ID_INSERT_SPIN1, true);
        enableItem(hwnd, ID_INSERT_SPIN2, true);
        break;
    case ID_COMMAND_TRANSPOSE:
        enableItem(hwnd, ID_INSERT_SPIN3, true);
        break;
    // The velocity adjustment, the last of the three types that E3MsgProc passes on.
    default:
        enableItem(hwnd, ID_INSERT_SPIN4, true);
        break;
    }
}

void initDialog(Hwnd hwnd, uint16_t kind) {
    switch (kind) {
    case DLG_INSERT_TRANSFER:
        setTextLimit(windowFromId(hwnd, ID_TRANSFER_TARGET), 6);
        setupSpins(hwnd, {{ID_INSERT_SPIN1, 1, 254}});
        break;
    case DLG_INSERT_REST: setupSpins(hwnd, {{ID_INSERT_SPIN1, 1, 254}}); break;
    case DLG_INSERT_PROGRAM: setupSpins(hwnd, {{ID_INSERT_SPIN1, 0, 127}, {ID_INSERT_SPIN2, 1, 16}}); break;
    case DLG_INSERT_GENERIC:
        setupSpins(hwnd, {{ID_INSERT_SPIN1, 0, 240}, {ID_INSERT_SPIN2, 128, 239}, {ID_INSERT_SPIN3, 0, 127},
                          {ID_INSERT_SPIN4, 0, 127}});
        setCheck(hwnd, ID_GENERIC_TWO_DATA, 1);
        // Called after the box is checked, because it reads that box to enable data byte 2. The 0
        // stands for no click and keeps the limits set above.
        genericBoxesChanged(hwnd, 0);
        break;
    case DLG_INSERT_TEXT:
        setTextLimit(windowFromId(hwnd, ID_TEXT_ENTRY), int32_t(TRACK_TEXT_MAX));
        setCheck(hwnd, ID_TEXT_CUE, 1);
        break;
    case DLG_INSERT_COMMAND:
        setupSpins(hwnd, {{ID_INSERT_SPIN1, 0, 255}, {ID_INSERT_SPIN2, 0, 255}, {ID_INSERT_SPIN3, -36, 36},
                          {ID_INSERT_SPIN4, -15, 50}});
        for (uint16_t s = ID_INSERT_SPIN1; s <= ID_INSERT_SPIN4; ++s) enableItem(hwnd, s, false);
        // No type is chosen yet; commandTypeChosen enables the button with the first choice.
        enableItem(hwnd, ID_COMMAND_DONE, false);
        break;
    // Five digits are enough for the highest start index, 65535.
    case DLG_INSERT_INITIATE: setTextLimit(windowFromId(hwnd, ID_INITIATE_TARGET), 5); break;
    default: break;
    }
}

// Reads a decimal field into value, checked against low to high with "Target index"; an empty
// field is `empty` when that is not negative.
bool targetField(Hwnd hwnd, uint16_t id, int32_t low, int32_t high, int32_t empty, int32_t& value) {
    if (empty >= 0 && itemText(hwnd, id).empty()) {
        value = empty;
        return true;
    }
    // Turning unreadable text into low - 1 lets the one range check below refuse it like any
    // number that is too small.
    if (!itemInt(hwnd, id, value)) value = low - 1;  // no number: out of range
    return rangeCheck(value, "Target index", low, high) != 0;
}

// Builds the dialog's run from its fields; false when the dialog stays open (the message was shown)
// or is to close without inserting (`close` set).
bool buildRun(Hwnd hwnd, uint16_t kind, InsertRun& run, bool& close) {
    EditorState& e = editorOf();
    close = false;
    switch (kind) {
    case DLG_INSERT_TRANSFER: {
        // The transfer may only go back: its target lies between the lowest reachable index and
        // the place where the transfer itself will stand. The -1 below means that an empty field
        // has no default.
        const uint32_t at = insertionIndex(e);
        int32_t target = 0;
        if (!targetField(hwnd, ID_TRANSFER_TARGET, int32_t(transferLowestTarget(at)), int32_t(at), -1, target))
            return false;
        run = transferRun(at, uint32_t(target), uint8_t(spin(hwnd, ID_INSERT_SPIN1)));
        return true;
    }
    case DLG_INSERT_REST:
        run = restRun(song.timebase, song.beatsPerMeasure, spin(hwnd, ID_INSERT_SPIN1));
        return true;
    case DLG_INSERT_PROGRAM:
        run = programChangeRun(uint8_t(spin(hwnd, ID_INSERT_SPIN1)), spin(hwnd, ID_INSERT_SPIN2));
        return true;
    case DLG_INSERT_GENERIC: {
        GenericFields f;
        f.timing = spin(hwnd, ID_INSERT_SPIN1);
        f.status = uint8_t(spin(hwnd, ID_INSERT_SPIN2));
        f.data1 = uint8_t(spin(hwnd, ID_INSERT_SPIN3));
        f.data2 = uint8_t(spin(hwnd, ID_INSERT_SPIN4));
        // A mark gets fixed flags. The running-status and two-data boxes may still be checked
        // while disabled, so they are not read here.
        if (checked(hwnd, ID_GENERIC_MARK)) {
            f.flags = EV_MARK | EV_RUNNING_STATUS;
        } else {
            f.flags = uint8_t((checked(hwnd, ID_GENERIC_RUNNING) ? EV_RUNNING_STATUS : 0) |
                              (checked(hwnd, ID_GENERIC_TWO_DATA) ? EV_TWO_DATA : 0));
        }
        // genericRun judges the fields against the status in force at the insertion point. Only
        // the timing error closes the dialog; the others leave it open so that the fields can be
        // corrected.
        switch (genericRun(f, statusInForce(e), run)) {
        case GENERIC_OK: return true;
        case GENERIC_TIMING_240:
            messageBox('E', hwnd, "Timing of 240 permitted only for Overflow MPU Mark");
            close = true;
            return false;
        case GENERIC_DATA_BYTES: {
            // In running status the spin's value does not count, so the message names the status
            // in force. A program change, 192, takes one data byte, for example.
            const uint8_t status = (f.flags & EV_RUNNING_STATUS) ? statusInForce(e) : f.status;
            const int n = dataBytesOf(status);
            messageBoxf('E', hwnd, "Status %u takes %d data byte%s; please set \"Two data bytes\" to match",
                        unsigned(status), n, n == 1 ? "" : "s");
            return false;
        }
        case GENERIC_NO_STATUS:
            messageBox('E', hwnd, "Running Status needs a channel event before the insertion point");
            return false;
        default:
            messageBox('E', hwnd, "An MPU Mark is 248 (NO-OP; NULL TIME with Timing 240) or 249 (END MEASURE)");
            return false;
        }
    }
    case DLG_INSERT_TEXT:
        run = trackTextRun(checked(hwnd, ID_TEXT_PLAIN) ? TEXT_META_PLAIN : TEXT_META_CUE_POINT,
                           itemText(hwnd, ID_TEXT_ENTRY));
        return true;
    case DLG_INSERT_COMMAND: {
        // With neither adjustment chosen the MPU command is taken.
        const uint8_t sel = checked(hwnd, ID_COMMAND_TRANSPOSE) ? SELECT_TRANSPOSE
                            : checked(hwnd, ID_COMMAND_VELOCITY) ? SELECT_VELOCITY
                                                                 : SELECT_MPU_COMMAND;
        // Both ranges, -36 to 36 and -15 to 50, fit the signed byte that the amount is cast to
        // below.
        const int32_t amount = sel == SELECT_TRANSPOSE ? spin(hwnd, ID_INSERT_SPIN3) : spin(hwnd, ID_INSERT_SPIN4);
        run = trackCommandRun(sel, uint8_t(spin(hwnd, ID_INSERT_SPIN1)), uint8_t(spin(hwnd, ID_INSERT_SPIN2)),
                              int8_t(amount));
        return true;
    }
    case DLG_INSERT_INITIATE: {
        int32_t start = 0;
        // An empty field means a start at 0. The upper limit keeps the cast to 16 bits below from
        // losing anything.
        if (!targetField(hwnd, ID_INITIATE_TARGET, 0, 0xFFFF, 0, start)) return false;
        uint16_t map = 0;
        // One bit per track, the first track lowest: boxes 1 and 3 give 5. The box ids have to
        // follow each other in track order.
        for (int t = 0; t < TRACK_COUNT; ++t)
            if (checked(hwnd, uint16_t(ID_INITIATE_TRACK1 + t))) map = uint16_t(map | (1u << t));
        run = trackInitRun(map, uint16_t(start));
        return true;
    }
    default: return false;
    }
}

void done(Hwnd hwnd, uint16_t kind) {
    InsertRun run;
    bool close = false;
    // When the input was refused without close, the dialog stays open with its fields as they are.
    if (!buildRun(hwnd, kind, run, close)) {
        if (close) dismissDialog(hwnd, ID_INSERT_CANCEL);
        return;
    }
    // A failed insertion was reported by insertRecords; the dialog closes either way.
    (void)insertRun(editorOf(), run);
    dismissDialog(hwnd, DID_OK);
}

// The id is compared only with the Done button of the dialog's own kind.
bool isDoneButton(uint16_t kind, uint16_t id) {
    switch (kind) {
    case DLG_INSERT_TRANSFER: return id == ID_TRANSFER_DONE;
    case DLG_INSERT_REST: return id == ID_REST_DONE;
    case DLG_INSERT_PROGRAM: return id == ID_PROGRAM_DONE;
    case DLG_INSERT_GENERIC: return id == ID_GENERIC_DONE;
    case DLG_INSERT_TEXT: return id == ID_TEXT_DONE;
    case DLG_INSERT_COMMAND: return id == ID_COMMAND_DONE;
    case DLG_INSERT_INITIATE: return id == ID_INITIATE_DONE;
    default: return false;
    }
}

}  // namespace

// Gives 0 for Close, Cancel and unknown ids, and openInsertDialog then opens no second dialog.
uint16_t insertDialogOf(uint16_t chooserButton) {
    switch (chooserButton) {
    case ID_CHOOSE_PROGRAM: return DLG_INSERT_PROGRAM;
    case ID_CHOOSE_TEXT: return DLG_INSERT_TEXT;
    case ID_CHOOSE_GENERIC: return DLG_INSERT_GENERIC;
    case ID_CHOOSE_TRANSFER: return DLG_INSERT_TRANSFER;
    case ID_CHOOSE_REST: return DLG_INSERT_REST;
    case ID_CHOOSE_INITIATE: return DLG_INSERT_INITIATE;
    case ID_CHOOSE_COMMAND: return DLG_INSERT_COMMAND;
    default: return 0;
    }
}

// The index just behind the selected line, where the new event will stand. With the section at
// 100, 20 bytes before the line and 4 in it, the result is 124. A separator or header line adds 0.
uint32_t insertionIndex(const EditorState& e) {
    const int32_t at = e.firstSelected;
    int32_t offset = recordOffset(e, at);
    if (at >= 0 && at < int32_t(e.events.size())) offset += recordBytes(e.events[size_t(at)]);
    return uint32_t(e.sectionStart + offset);
}

uint8_t statusInForce(const EditorState& e) {
    // Starts at the selected line itself, since the insertion goes after it. The min covers a
    // selection past the end; an empty buffer starts at -1 and goes straight to entryStatus.
    for (int32_t i = std::min(e.firstSelected, int32_t(e.events.size()) - 1); i >= 0; --i) {
        const EventRecord& r = e.events[size_t(i)];
        // These lines say nothing about the channel status, so the search goes on above them.
        if (r.flags & (SEPARATOR_LINE | HEADER_LINE | EV_MARK | EV_META | EV_TRACK_COMMAND)) continue;
        return r.status;
    }
    return e.entryStatus;  // the status in force where the section starts
}

int insertRun(EditorState& e, InsertRun& run) {
    // openInsertDialog made the same check, but that was before the dialogs were open.
    if (refuseWhilePlaying(e.track, e.window)) return INSERT_FAILED;
    uint32_t copy = 0;
    if (!run.metaData.empty()) {
        // One copy serves every meta record of the run; the loop below gives each of them its
        // handle.
        copy = metaCopyCreate(run.metaData.data(), int32_t(run.metaData.size()));
        for (EventRecord& r : run.records)
            if (r.flags & EV_META) r.reserved0 = copy;
    }
    e.selectedBytes = run.bytes;
    // Holds for this one call only. It is cleared right after, whatever the result, so that a
    // later insertion corrects its transfers again.
    editorShared.skipNextTransferAdjust = run.skipTransferAdjust;
    const int rc = insertRecords(e, run.records.data(), int32_t(run.records.size()));
    editorShared.skipNextTransferAdjust = false;
    // Comes before the result is tested, so the copy's first reference is given up after a failure
    // too.
    if (copy) metaCopyRelease(copy);  // the inserted record holds its own reference
    if (rc != 0) return INSERT_FAILED;
    // Reached only when the records went in; a refused or failed insertion does not mark the
    // editor as changed.
    e.dirty = true;
    return 0;
}

// Runs two modal dialogs in turn: the chooser returns the id of its button, insertDialogOf maps
// that to a dialog, and this dialog does the insertion itself when Done is pressed.
void openInsertDialog(int track) {
    if (track < 0 || track >= TRACK_COUNT || !editors[track].window) return;
    EditorState& e = editors[track];
    if (refuseWhilePlaying(track, e.window)) return;
    // Only a block of several lines is refused here, because the insertion point is taken from a
    // single line.
    if (e.selectedCount > 1) {
        messageBox('W', e.window, "Please select only one item to insert after");
        return;
    }
    const uint32_t chosen = dialogBox(HWND_DESKTOP, e.window, E1MsgProc, DLG_INSERT_CHOOSER, MParam(track));
    // Tested on the full result, before it is cut to 16 bits for the lookup.
    if (chosen == DID_ERROR) return;
    if (const uint16_t kind = insertDialogOf(uint16_t(chosen)); kind != 0)
        (void)dialogBox(HWND_DESKTOP, e.window, E3MsgProc, kind, MParam(track));
}

MResult E1MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        // mp2 carries the track number that openInsertDialog gave to dialogBox.
        dialogState.track = int(mp2);
        centreWindow(hwnd, editors[dialogState.track].window);
        return 0;
    case WM_COMMAND: {
        const uint16_t id = shortLow(mp1);
        if (id == ID_CHOOSE_HELP) {
            uiBackend().showHelp(DLG_INSERT_CHOOSER);
            return 0;
        }
        // The chooser ends with the pressed button's id as its result. The range test needs the
        // ids from ID_CHOOSE_PROGRAM to ID_CHOOSE_COMMAND to stay together.
        if ((id >= ID_CHOOSE_PROGRAM && id <= ID_CHOOSE_COMMAND) || id == ID_CHOOSE_CLOSE || id == DID_CANCEL) {
            dismissDialog(hwnd, id);
            return 0;
        }
        // Other commands end here and are not handed to defDlgProc; the chooser stays open.
        return 0;
    }
    default: return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

// One procedure serves all the insert dialogs; the template id tells which one it is handling.
MResult E3MsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    const uint16_t kind = dialogTemplateId(hwnd);
    switch (msg) {
    case WM_INITDLG:
        dialogState.track = int(mp2);
        centreWindow(hwnd, editors[dialogState.track].window);
        initDialog(hwnd, kind);
        return 0;
    case WM_CONTROL: {
        const uint16_t id = shortLow(mp1);
        // Other notifications, such as those of a spin or an entry field, need no action, as the
        // fields are read when Done is pressed.
        if (shortHigh(mp1) != BN_CLICKED) return 0;
        if (kind == DLG_INSERT_GENERIC && (id == ID_GENERIC_MARK || id == ID_GENERIC_RUNNING || id == ID_GENERIC_TWO_DATA))
            genericBoxesChanged(hwnd, id);
        else if (kind == DLG_INSERT_COMMAND && id >= ID_COMMAND_MPU && id <= ID_COMMAND_VELOCITY)
            commandTypeChosen(hwnd, id);
        return 0;
    }
    case WM_COMMAND: {
        const uint16_t id = shortLow(mp1);
        // Both ways to cancel end the dialog with the same result, and nothing is inserted.
        if (id == ID_INSERT_CANCEL || id == DID_CANCEL) dismissDialog(hwnd, ID_INSERT_CANCEL);
        else if (isDoneButton(kind, id)) done(hwnd, kind);
        return 0;
    }
    default: return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

// Until this has run the hooks are null, which the editor takes as "not available yet", so it
// belongs in the start-up before an editor uses them.
void installEditorExtensions() {
    editorHooks.openInsertDialog = openInsertDialog;
    editorHooks.playBlock = playBlock;
    editorHooks.stopBlock = stopBlock;
    editorHooks.stepRelease = stepRelease;
    editorHooks.waitBlockEnd = waitBlockEnd;
}

}  // namespace vrl
