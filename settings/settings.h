// The settings record: 796 bytes in memory and as the whole of VRLNPM.INI, little-endian.
// The window thread writes it; the play, input and metronome threads read the atomic fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vrl {

constexpr int SETTINGS_SIZE = 796;
constexpr uint32_t SETTINGS_SIGNATURE = 17637;
constexpr const char* SETTINGS_FILE_NAME = "VRLNPM.INI";

// Offsets of the fields in the file.
constexpr int OFF_TRACK_SIZE = 0;
constexpr int OFF_REMOTE_EVENT = 64;
constexpr int OFF_REMOTE_TEXT = 73;
constexpr int OFF_RESERVED_127 = 127;
constexpr int OFF_REMOTE_FLAGS = 128;
constexpr int OFF_REMOTE_FUNCTION = 129;
constexpr int OFF_INPUT_CHANNELS = 130;
constexpr int OFF_INDEX_DISPLAY = 132;
constexpr int OFF_OPTIONS = 133;
constexpr int OFF_RESERVED_134 = 134;
constexpr int OFF_LEAD_IN = 135;
constexpr int OFF_EDITOR_FOREGROUND = 136;
constexpr int OFF_EDITOR_BACKGROUND = 140;
constexpr int OFF_EDITOR_MEASURE_LINE = 144;
constexpr int OFF_MAIN_FOREGROUND = 148;
constexpr int OFF_MAIN_BACKGROUND = 152;
constexpr int OFF_CLICK_NOTE = 156;
constexpr int OFF_CLICK_CHANNEL = 160;
constexpr int OFF_CLICK_DURATION = 164;
constexpr int OFF_RESERVED_168 = 168;
constexpr int OFF_JUMBO_POS = 288;
constexpr int OFF_MAIN_POS = 324;
constexpr int OFF_EDITOR_POS = 360;
constexpr int OFF_FONT_DIALOG = 396;
constexpr int OFF_FONT_ATTRIBUTES = 492;  // inside fontDialog
constexpr int OFF_FONT_METRICS = 564;
constexpr int OFF_SIGNATURE = 792;

constexpr int REMOTE_TEXT_SIZE = 18;
constexpr int RESERVED_168_SIZE = 120;
constexpr int WINDOW_POS_SIZE = 36;
constexpr int FONT_DIALOG_SIZE = 168;
constexpr int FONT_ATTRIBUTES_SIZE = 56;
constexpr int FONT_METRICS_SIZE = 228;

// options bits
constexpr uint8_t OPTION_MIDI_CLICK = 0x04;         // metronome on MIDI instead of the speaker
constexpr uint8_t OPTION_UART_ACKNOWLEDGED = 0x08;  // the interface acknowledged UART mode
constexpr uint8_t OPTION_GRID_LINES = 0x10;         // Song Editor grid lines
constexpr uint8_t OPTION_LOOP = 0x20;               // loop the selected sequence
constexpr uint8_t OPTION_MIDI_THRU = 0x40;
constexpr uint8_t OPTION_SHOW_META = 0x80;          // show meta texts while a MIDI file loads
// remoteFlags bits
constexpr uint8_t REMOTE_DISABLED = 0x40;

// The system's window-position block; only x, y, cx and cy are used, cx = 0: none saved.
struct WindowPosition {
    uint32_t flags = 0;
    int32_t cy = 0;
    int32_t cx = 0;
    int32_t y = 0;
    int32_t x = 0;
    uint32_t insertBehind = 0;
    uint32_t hwnd = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
};

// The font-attributes block at offset 96 of fontDialog (file offset 492).
struct FontAttributes {
    uint16_t recordLength = 0;  // 0: no display font chosen
    uint16_t selection = 0;
    uint32_t match = 0;
    char faceName[32] = {};
    uint16_t registry = 0;
    uint16_t codePage = 0;
    int32_t maxBaselineExt = 0;
    int32_t averageCharWidth = 0;
    uint16_t type = 0;
    uint16_t fontUse = 0;
};

// Fields other threads read while the window thread may write them are atomics of their width.
struct SettingsRecord {
    int32_t trackSize[16] = {40000, 40000, 40000, 40000, 40000, 40000, 40000, 40000,
                             40000, 40000, 40000, 40000, 40000, 40000, 40000, 40000};
    std::atomic<uint8_t> remoteEvent[3][3] = {{0x90, 0x24, 0x40}, {0x90, 0x26, 0x40}, {0x90, 0x28, 0x40}};
    char remoteText[3][REMOTE_TEXT_SIZE] = {"C1/36 V:64", "D1/38 V:64", "E1/40 V:64"};
    uint8_t reserved127 = 70;
    std::atomic<uint8_t> remoteFlags{REMOTE_DISABLED};
    std::atomic<uint8_t> remoteFunction{0};
    std::atomic<uint8_t> inputChannels[2] = {0xFF, 0xFF};  // bit n: channel n+1, then n+9
    std::atomic<uint8_t> indexDisplay{1};
    std::atomic<uint8_t> options{OPTION_UART_ACKNOWLEDGED};
    uint8_t reserved134 = 0;
    std::atomic<uint8_t> leadIn{2};  // twice the lead-in measures
    int32_t editorForeground = -1;
    int32_t editorBackground = 0;
    int32_t editorMeasureLine = 2;
    int32_t mainForeground = -1;
    int32_t mainBackground = 0;
    std::atomic<uint32_t> clickNote{45};
    std::atomic<uint32_t> clickChannel{10};   // 1..16
    std::atomic<uint32_t> clickDuration{75};  // ms
    uint8_t reserved168[RESERVED_168_SIZE] = {};
    WindowPosition jumboPos;
    WindowPosition mainPos;
    WindowPosition editorPos;
    uint8_t fontDialog[FONT_DIALOG_SIZE] = {};
    uint8_t fontMetrics[FONT_METRICS_SIZE] = {};
    uint32_t signature = SETTINGS_SIGNATURE;
};

extern SettingsRecord settings;
// 0 unchanged, 1 changed since the last save, 2 the user chose to save them at exit.
extern std::atomic<uint8_t> settingsChanged;

// Record to file image and back, field by field.
void encodeSettings(const SettingsRecord& record, uint8_t image[SETTINGS_SIZE]);
void decodeSettings(const uint8_t image[SETTINGS_SIZE], SettingsRecord& record);
// Copies every field.
void copySettings(const SettingsRecord& from, SettingsRecord& to);
// The built-in defaults.
void defaultSettings(SettingsRecord& record);
// Track sizes outside the dialog's range 1000..999999 take the default 40000; true when one did.
bool repairTrackSizes(SettingsRecord& record);

FontAttributes fontAttributes(const SettingsRecord& record);
void setFontAttributes(SettingsRecord& record, const FontAttributes& attributes);
void encodeWindowPosition(const WindowPosition& pos, uint8_t out[WINDOW_POS_SIZE]);
WindowPosition decodeWindowPosition(const uint8_t in[WINDOW_POS_SIZE]);

// openSettings results
constexpr int SETTINGS_LOADED = 0;
constexpr int SETTINGS_CREATED = 1;      // the file did not exist; written with the defaults
constexpr int SETTINGS_INVALID = 2;      // wrong signature (a short file too)
constexpr int SETTINGS_OPEN_FAILED = 3;  // *systemRc holds the system's code

// Opens (or creates with the record as it stands) the settings file at path, reads it over the
// record and keeps it open in settingsFd. On CREATED the caller tells the user SETTINGS_CREATED_TEXT.
// A loaded record gets repairTrackSizes. Window thread, at start-up.
[[nodiscard]] int openSettings(const char* path, SettingsRecord& record, int* systemRc);
extern const char* const SETTINGS_CREATED_TEXT;
// The text of a fatal openSettings result ("" for LOADED and CREATED).
std::string settingsFailureText(int result, int systemRc);
// Writes the 796 bytes of the record at offset 0 of the open file; 0, or the system's code.
int saveSettings();
int saveSettingsTo(int fd, const SettingsRecord& record);
void closeSettings();

extern int settingsFd;  // the open VRLNPM.INI, -1 when none

}  // namespace vrl
