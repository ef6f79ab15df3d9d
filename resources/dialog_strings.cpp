// String table entries of the control panel, file manager and preferences; template lookup.
#include <iterator>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "ui/menu.h"

namespace vrl {

namespace {

// Strings of consecutive ids from `first`, up to the first null.
struct DialogStrings {
    // The text at index k belongs to id `first` + k, so the order of a run's texts fixes their
    // ids.
    uint16_t first;
    // Slots without a text are null and end the run; the colours already fill 19 of the 20.
    const char* texts[20];
};

const DialogStrings dialogStrings[] = {
    {STR_DRIVE_ERROR, {"Error selecting drive; returning to previous drive."}},
    {STR_SYSEX_REQUEST_FIRST, {"None", "MX-8", "SYNCMAN", "DX7", "TX816", "HR-16", "TX81Z", "SPX90", "U220"}},
    {STR_METER_FIRST, {"2/4", "3/4", "4/4", "5/4", "6/4", "7/4", "8/4", "9/4"}},
    {STR_QUANTIZE_FIRST, {"OFF", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32"}},
    {STR_COLOUR_FIRST,
     {"Default", "White", "Black", "Background", "Blue", "Red", "Pink", "Green", "Cyan", "Yellow", "Neutral",
      "Dark grey", "Dark blue", "Dark red", "Dark pink", "Dark green", "Dark cyan", "Brown", "Pale gray"}},
};

// The lookup that was installed before registration; null until then, or when the tables had none.
const DialogTemplate* (*previousLookup)(uint16_t) = nullptr;
std::string (*previousHelp)(uint16_t) = nullptr;

// The resources' help pages, then those of the dialogs.
std::string combinedHelp(uint16_t panel) {
    std::string page = previousHelp ? previousHelp(panel) : std::string();
    if (page.empty()) {
        if (const char* dialogPage = dialogHelpPage(panel)) page = dialogPage;
    }
    return page;
}

const DialogTemplate* combinedLookup(uint16_t id) {
    // The templates here win over the earlier tables if both know an id.
    if (const DialogTemplate* t = auxDialogTemplate(id)) return t;
    return previousLookup ? previousLookup(id) : nullptr;
}

}  // namespace

const DialogTemplate* auxDialogTemplate(uint16_t id) {
    switch (id) {
    case DLG_FILE_MANAGER: return &fileManagerTemplate();
    case DLG_CONTROL_PANEL: return &controlPanelTemplate();
    case DLG_PREFERENCES:
    case DLG_COLOURS: return preferencesTemplate(id);
    case DLG_PROGRAM_CHANGE:
    case DLG_TRACK_CHANNEL:
    case DLG_TRACK_NAME:
    case DLG_TRACE:
    case DLG_TRACK_SIZE:
    case DLG_PORTS: return utilityTemplate(id);
    case DLG_SYSEX:
    case DLG_RECORD_SETUP:
    case DLG_STANDBY:
    case DLG_REMOTE: return recordDialogTemplate(id);
    case DLG_INSERT_CHOOSER:
    case DLG_INSERT_TRANSFER:
    case DLG_INSERT_REST:
    case DLG_INSERT_PROGRAM:
    case DLG_INSERT_GENERIC:
    case DLG_INSERT_TEXT:
    case DLG_INSERT_COMMAND:
    case DLG_INSERT_INITIATE: return insertTemplate(id);
    case DLG_TRACK_EDITOR:
    case DLG_CLIPBOARD: return editorTemplate(id);
    default: return nullptr;
    }
}

const char* dialogStringText(uint16_t id) {
    for (const DialogStrings& s : dialogStrings) {
        // Signed, so that an id below `first` gives a negative k and is skipped.
        // STR_QUANTIZE_FIRST + 2 gives k = 2, the text "1/6".
        const int k = int(id) - int(s.first);
        if (k < 0 || k >= int(std::size(s.texts))) continue;
        // Walks up from the start instead of reading slot k at once, so that a text behind a null
        // is never returned.
        int i = 0;
        while (i < k && s.texts[i] != nullptr) ++i;
        // Past the end of a short run the search goes on, since a later run may hold the id: the
        // meters have 8 texts, but k up to 19 gets here.
        if (i == k && s.texts[k] != nullptr) return s.texts[k];
    }
    return nullptr;
}

std::string dialogString(uint16_t id) {
    std::string s = loadString(id);
    if (!s.empty()) return s;
    const char* own = dialogStringText(id);
    // A std::string must not be built from null, so an unknown id gives an empty string.
    return own ? own : "";
}

void registerDialogTemplates() {
    ResourceTables t = resourceTables();
    // A second call would save combinedLookup as its own predecessor, and an unknown id would then
    // recurse without end.
    if (t.dialog == combinedLookup) return;
    previousLookup = t.dialog;
    previousHelp = t.helpPage;
    t.dialog = combinedLookup;
    t.helpPage = combinedHelp;
    // The changes were made in a local copy and take effect here; the other fields go back as they
    // were read.
    setResourceTables(t);
}

}  // namespace vrl
