// String table entries of the control panel, file manager and preferences; template lookup.
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "ui/menu.h"

namespace vrl {

namespace {

struct DialogString {
    uint16_t id;
    const char* text;
};

const DialogString dialogStrings[] = {
    {12, "Error selecting drive; returning to previous drive."},
    {15, "None"}, {16, "MX-8"}, {17, "SYNCMAN"}, {18, "DX7"}, {19, "TX816"}, {20, "HR-16"}, {21, "TX81Z"},
    {22, "SPX90"}, {23, "U220"},
    {24, "2/4"}, {25, "3/4"}, {26, "4/4"}, {27, "5/4"}, {28, "6/4"}, {29, "7/4"}, {30, "8/4"}, {31, "9/4"},
    {41, "OFF"}, {42, "1/4"}, {43, "1/6"}, {44, "1/8"}, {45, "1/12"}, {46, "1/16"}, {47, "1/24"}, {48, "1/32"},
    {50, "Default"}, {51, "White"}, {52, "Black"}, {53, "Background"}, {54, "Blue"}, {55, "Red"},
    {56, "Pink"}, {57, "Green"}, {58, "Cyan"}, {59, "Yellow"}, {60, "Neutral"}, {61, "Dark grey"},
    {62, "Dark blue"}, {63, "Dark red"}, {64, "Dark pink"}, {65, "Dark green"}, {66, "Dark cyan"},
    {67, "Brown"}, {68, "Pale gray"},
};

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
    if (const DialogTemplate* t = auxDialogTemplate(id)) return t;
    return previousLookup ? previousLookup(id) : nullptr;
}

}  // namespace

const DialogTemplate* auxDialogTemplate(uint16_t id) {
    switch (id) {
    case 1100: return &fileManagerTemplate();
    case 1200: return &controlPanelTemplate();
    case 1400:
    case 3400: return preferencesTemplate(id);
    case 1600:
    case 1800:
    case 1900:
    case 2000:
    case 3300:
    case 3500: return utilityTemplate(id);
    case 1300:
    case 1500:
    case 1700:
    case 3100: return recordDialogTemplate(id);
    case 2100:
    case 2400:
    case 2500:
    case 2600:
    case 2700:
    case 2800:
    case 2900:
    case 3000: return insertTemplate(id);
    case 2200:
    case 2300: return editorTemplate(id);
    default: return nullptr;
    }
}

const char* dialogStringText(uint16_t id) {
    for (const DialogString& s : dialogStrings) {
        if (s.id == id) return s.text;
    }
    return nullptr;
}

std::string dialogString(uint16_t id) {
    std::string s = loadString(id);
    if (!s.empty()) return s;
    const char* own = dialogStringText(id);
    return own ? own : "";
}

void registerDialogTemplates() {
    ResourceTables t = resourceTables();
    if (t.dialog == combinedLookup) return;
    previousLookup = t.dialog;
    previousHelp = t.helpPage;
    t.dialog = combinedLookup;
    t.helpPage = combinedHelp;
    setResourceTables(t);
}

}  // namespace vrl
