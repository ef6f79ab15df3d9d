// The string table.
#include "resources/resources.h"

namespace vrl {

namespace {

// Finds a fixed text by its id in a constant table; loadString scans the entries and returns a
// copy of the first match, cut to the length asked for.
struct StringEntry {
    uint16_t id;
    const char* text;
};

const StringEntry strings[] = {
    {STR_WINDOW_CREATION_FAILED, "Window creation failed!"},
    {STR_WINDOW_POSITIONING_FAILED, "Window positioning failed!"},
    {STR_NO_HELP, "No help is available."},
    {STR_HELP_TERMINATED, "Help Terminated Due to Error"},
    {STR_HELP_ERROR_OCCURRED, "Help Error Occurred"},
    {STR_HELP_ERROR_TITLE, "Help Error"},
    {STR_CAPTION, "Vorlane/2"},
    {STR_SONG_EDITOR_CLASS, "Song Editor"},
    {STR_WINDOW_TITLE, "Vorlane/2 V3.03"},
};

}  // namespace

std::string loadString(uint16_t id, size_t maxLength) {
    for (const StringEntry& e : strings) {
        // maxLength counts characters without a terminator: STR_CAPTION with 4 gives "Vorl".
        if (e.id == id) return std::string(e.text).substr(0, maxLength);
    }
    return {};
}

}  // namespace vrl
