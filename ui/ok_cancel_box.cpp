// OK/Cancel box over the window backend, falling back to an error box.
#include "ui/ok_cancel_box.h"

#include <mutex>

#include "ui/msgbox.h"

namespace vrl {

namespace {

constexpr const char* BOX_TITLE = "Vorlane/2";

std::mutex backendMutex;
std::function<int(Hwnd, const std::string&)> current;
std::function<void(Hwnd, const std::string&, const std::string&)> fatal;

}  // namespace

void setOkCancelBackend(std::function<int(Hwnd owner, const std::string& text)> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    current = std::move(backend);
}

int okCancelBox(Hwnd owner, const char* text) {
    std::function<int(Hwnd, const std::string&)> backend;
    {
        // With a copy, the box can stay open without blocking setOkCancelBackend on another
        // thread.
        std::lock_guard<std::mutex> lock(backendMutex);
        backend = current;
    }
    // The fallback names its title because messageBox would take boxTitle, which can be empty
    // during start-up. A null text may pass through as it is: titledMessageBox turns it into an
    // empty string.
    int result = backend ? backend(owner, text ? text : "") : titledMessageBox('E', owner, BOX_TITLE, text);
    // Every answer but Cancel counts as OK, so a backend that returns MB_RESULT_YES (6) yields 1
    // here.
    return result == MB_RESULT_CANCEL ? MB_RESULT_CANCEL : MB_RESULT_OK;
}

void setFatalBoxBackend(std::function<void(Hwnd owner, const std::string& title, const std::string& text)> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    fatal = std::move(backend);
}

void fatalBox(Hwnd owner, const char* text) {
    std::function<void(Hwnd, const std::string&, const std::string&)> backend;
    {
        std::lock_guard<std::mutex> lock(backendMutex);
        backend = fatal;
    }
    // The fallback passes no title since messageBox reads boxTitle itself, and its answer is
    // dropped because the caller gets no result.
    if (backend)
        backend(owner, boxTitle(), text ? text : "");
    else
        (void)messageBox('E', owner, text);
}

}  // namespace vrl
