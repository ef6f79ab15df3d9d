/*
 * Stands in for the user: once installed, answerBox receives the boxes of messageBox, takes the
 * oldest queued answer or a default, and appends the box to a record. One mutex guards both queue
 * and record because boxes may come from other threads, and a condition variable wakes a test
 * waiting for them. Answers have to be queued after installation, which empties the queue.
 */
#include "ui/headless/script_responder.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "ui/msgbox.h"

namespace vrl {

namespace {

struct Responder {
    std::mutex mutex;
    std::condition_variable shown;
    std::deque<int> answers;
    std::vector<ScriptedBox> boxes;
};

Responder& responder() {
    static Responder r;
    return r;
}

// Unscripted boxes get Yes for a confirmation and OK otherwise, as a user going along would.
int answerBox(char kind, Hwnd owner, const std::string& title, const std::string& text) {
    Responder& r = responder();
    ScriptedBox box{kind, owner, title, text, kind == 'C' ? MB_RESULT_YES : MB_RESULT_OK, false};
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // A queued answer is used whatever the box's kind, so the queue must follow the order in
        // which boxes appear.
        if (!r.answers.empty()) {
            box.result = r.answers.front();
            box.scripted = true;
            r.answers.pop_front();
        }
        r.boxes.push_back(box);
    }
    r.shown.notify_all();
    return box.result;
}

}  // namespace

void installScriptResponder() {
    Responder& r = responder();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.answers.clear();
        r.boxes.clear();
    }
    setMessageBoxBackend(answerBox);
}

void scriptAnswer(int result) {
    Responder& r = responder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.answers.push_back(result);
}

std::vector<ScriptedBox> scriptedBoxes() {
    Responder& r = responder();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.boxes;
}

void clearScriptedBoxes() {
    Responder& r = responder();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.boxes.clear();
    r.answers.clear();
}

bool waitForScriptedBoxes(size_t n, uint32_t timeoutMs) {
    Responder& r = responder();
    std::unique_lock<std::mutex> lock(r.mutex);
    // The predicate counts boxes already recorded, so a box shown before the call is not missed.
    return r.shown.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.boxes.size() >= n; });
}

}  // namespace vrl
