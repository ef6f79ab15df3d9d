// OK/Cancel box over the window backend, falling back to an error box.
#include "ui/ok_cancel_box.h"

#include <mutex>

#include "ui/msgbox.h"

namespace vrl {

namespace {

std::mutex backendMutex;
std::function<int(Hwnd, const std::string&)> current;

}  // namespace

void setOkCancelBackend(std::function<int(Hwnd owner, const std::string& text)> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    current = std::move(backend);
}

int okCancelBox(Hwnd owner, const char* text) {
    std::function<int(Hwnd, const std::string&)> backend;
    {
        std::lock_guard<std::mutex> lock(backendMutex);
        backend = current;
    }
    int result = backend ? backend(owner, text ? text : "") : messageBox('E', owner, text);
    return result == MB_RESULT_CANCEL ? MB_RESULT_CANCEL : MB_RESULT_OK;
}

}  // namespace vrl
