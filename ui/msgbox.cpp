/*
 * Delivers message boxes to an installable backend, or to standard error when there is none. The
 * formatting and range-check helpers build a text and hand it down to messageBox, which adds the
 * current title and calls titledMessageBox, where the kind is checked and the backend runs. One
 * mutex guards the backend and title that threads share, and it is held only while they are copied
 * or replaced.
 */
#include "ui/msgbox.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/beep.h"

namespace vrl {

namespace {

constexpr const char* BOX_TITLE = "Vorlane/2";

std::mutex backendMutex;
MessageBoxBackend currentBackend;
std::string currentTitle = BOX_TITLE;

// Without a window backend every box goes to standard error and is answered Yes or OK.
int standardErrorBox(char kind, Hwnd, const std::string&, const std::string& text) {
    std::fprintf(stderr, "%c: %s\n", kind, text.c_str());
    std::fflush(stderr);
    return kind == 'C' ? MB_RESULT_YES : MB_RESULT_OK;
}

}  // namespace

void setMessageBoxBackend(MessageBoxBackend backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    currentBackend = std::move(backend);
}

void setBoxTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(backendMutex);
    currentTitle = title;
}

std::string boxTitle() {
    std::lock_guard<std::mutex> lock(backendMutex);
    return currentTitle;
}

int messageBox(char kind, Hwnd owner, const char* text) { return titledMessageBox(kind, owner, boxTitle(), text); }

int titledMessageBox(char kind, Hwnd owner, const std::string& title, const char* text) {
    // An unknown kind returns 0, which is none of the MB_RESULT values, before any beep or box.
    if (kind != 'I' && kind != 'W' && kind != 'C' && kind != 'E') return 0;
    if (kind == 'C') beepAside(1100, 80);  // the window thread goes on while it sounds
    MessageBoxBackend backend;
    {
        // The copy lets the lock go before the box opens; the mutex is not recursive, so a backend
        // that called boxTitle under it would deadlock.
        std::lock_guard<std::mutex> lock(backendMutex);
        backend = currentBackend;
    }
    const std::string body = text != nullptr ? text : "";
    if (!backend) return standardErrorBox(kind, owner, title, body);
    return backend(kind, owner, title, body);
}

int messageBoxf(char kind, Hwnd owner, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters and the terminating zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return messageBox(kind, owner, text);
}

int rangeCheck(int32_t value, const char* name, int32_t low, int32_t high) {
    if (value >= low && value <= high) return 1;
    messageBoxf('E', HWND_DESKTOP, "%s must be in the range of %d to %d, please...", name != nullptr ? name : "",
                static_cast<int>(low), static_cast<int>(high));
    return 0;
}

}  // namespace vrl
