// Scripted message boxes for tests: every box is recorded, answers come from a queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/types.h"

namespace vrl {

struct ScriptedBox {
    char kind = 0;
    Hwnd owner = 0;
    std::string title;
    std::string text;
    int result = 0;
    bool scripted = false;  // answered from the queue (false: the default answer)
};

// Makes the responder the message box backend and empties its queue and record.
void installScriptResponder();
// Queues the answer for the next box (MB_RESULT_OK, _CANCEL, _YES, _NO).
void scriptAnswer(int result);
// Boxes shown since installation or the last clear, oldest first.
std::vector<ScriptedBox> scriptedBoxes();
void clearScriptedBoxes();
// Waits until at least n boxes were shown (boxes from other threads); false after timeoutMs.
bool waitForScriptedBoxes(size_t n, uint32_t timeoutMs);

}  // namespace vrl
