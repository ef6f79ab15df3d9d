// Message boxes and range checks, the one road of every message to the user.
// Callable from any thread; the caller blocks until the box is answered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/types.h"

namespace vrl {

constexpr int MB_RESULT_OK = 1;
constexpr int MB_RESULT_CANCEL = 2;
constexpr int MB_RESULT_YES = 6;
constexpr int MB_RESULT_NO = 7;

// kind: 'I' information, 'W' warning, 'C' confirmation (Yes/No/Cancel, beeps first), 'E' error.
int messageBox(char kind, Hwnd owner, const char* text);
// messageBox under the given title instead of the program's caption.
int titledMessageBox(char kind, Hwnd owner, const std::string& title, const char* text);
// The title of the boxes: the program's caption. "Vorlane/2" until set; start-up empties it until
// it has loaded the caption.
void setBoxTitle(const std::string& title);
std::string boxTitle();

// printf-style convenience over messageBox.
int messageBoxf(char kind, Hwnd owner, const char* format, ...) __attribute__((format(printf, 3, 4)));

// 1 when low <= value <= high; otherwise an error box "<name> must be in the range ..." and 0.
int rangeCheck(int32_t value, const char* name, int32_t low, int32_t high);

// The backend that shows a box (Qt, a test script, vrltool's standard error) and returns the button.
using MessageBoxBackend = std::function<int(char kind, Hwnd owner, const std::string& title, const std::string& text)>;
void setMessageBoxBackend(MessageBoxBackend backend);

}  // namespace vrl
