// The engine's message boxes.
#include "sequencer/engine_box.h"

#include <cstdarg>
#include <cstdio>

#include "devlink/devlink.h"

namespace vrl {

namespace {

// Each thread has its own flag, false until that thread itself calls markInputThread.
thread_local bool isInputThread = false;

}  // namespace

void markInputThread() { isInputThread = true; }

bool onInputThread() { return isInputThread; }

void engineBox(char kind, EngineWindow owner, const char* text, bool lasting) {
    if (isInputThread) {
        showBoxAside(kind, owner, text, lasting);
    } else {
        (void)engineSink().box(kind, owner, text);
    }
}

// The text is cut to 127 characters. The box is never a lasting one: a lasting text has to go
// through engineBox directly.
void engineBoxf(char kind, EngineWindow owner, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    engineBox(kind, owner, text);
}

}  // namespace vrl
