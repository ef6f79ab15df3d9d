// The dialogs on the headless backend: simulated interface, scripted boxes, a scratch folder,
// recorder windows standing in for the main frame and client.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devlink/engine_sink.h"
#include "devlink/devlink.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "ui/app_windows.h"
#include "sequencer/playback.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl::test {

// What the interface was sent, in order: "cmd XX" for a command, "XX" for a byte, "|" for a flush.
inline std::vector<std::string> sentTokens() {
    // Reading uses the trace up: a second call returns only what was sent since the first. Lines
    // that match none of the three forms are left out of the result.
    std::vector<std::string> out;
    // The lambda captures nothing; the vector reaches it through ctx.
    takeTraceLines(
        [](const char* line, void* ctx) {
            auto* v = static_cast<std::vector<std::string>*>(ctx);
            unsigned x = 0, n = 0;
            if (line[0] == 0x03 && std::sscanf(line + 1, "Cmd %X", &x) == 1) {
                char t[16];
                std::snprintf(t, sizeof t, "cmd %02X", x);
                v->push_back(t);
            } else if (line[0] == 0x05 && std::sscanf(line + 1, "Put:%u Ndx:%u", &x, &n) == 2) {
                // The trace holds the byte in decimal and the token shows it in hex, so Put:176
                // becomes B0. Requiring both fields to parse keeps a partial line from yielding a
                // token.
                char t[8];
                std::snprintf(t, sizeof t, "%02X", x);
                v->push_back(t);
            } else if (std::strncmp(line, "Write", 5) == 0) {
                v->push_back("|");
            }
        },
        &out);
    return out;
}

// The separator goes in only once s holds text, so "cmd 89" and "|" give "cmd 89 |", and an empty
// list gives an empty string.
inline std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& t : v) s += (s.empty() ? "" : " ") + t;
    return s;
}

class DialogFixture : public ::testing::Test {
protected:
    // The track buffers are allocated once for the whole suite and shared by its tests. They are
    // freed first so that allocation does not start on top of buffers another suite left behind.
    static void SetUpTestSuite() {
        int32_t sizes[16];
        for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
        freeTrackBuffers();
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    }
    static void TearDownTestSuite() { freeTrackBuffers(); }

    void SetUp() override {
        char buf[4096];
        // Kept so that TearDown can leave the scratch folder before deleting it.
        oldDir = ::getcwd(buf, sizeof buf) ? buf : "/";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/vrl-dialogs-XXXXXX";
        dir = ::mkdtemp(tmpl);
        // From here on, relative file names in a test land in the scratch folder.
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        resetWindowLayer();
        clearAppWindows();
        backend = &installHeadlessBackend();
        backend->clearOps();
        backend->modalScript = nullptr;
        backend->helpPanels.clear();
        installScriptResponder();
        setBeepSound(false);
        setBeepWaits(false);
        registerResources();
        registerDialogTemplates();
        defaultSettings(settings);
        // Zeroed after the defaults are loaded, so that a test counts only its own changes.
        settingsChanged = 0;
        openSimulatedLink();
        // Tracing is switched off and emptied after the link is opened, so nothing from the
        // opening reaches a test's tokens.
        devlink.traceFlags = 0;
        devlink.traceOpen = false;
        clearTrace();
        transport.transportMode = MODE_IDLE;
        clearSong();
        // Set after clearSong, so the flag starts out false whatever clearing does to it.
        songModified = false;
        appWindows.main = createRecorderWindow(&mainMessages);
        appWindows.frame = createRecorderWindow(&frameMessages);
        // Messages queued while the windows were created are delivered first and then thrown away;
        // clearing without pumping would let them arrive during the test.
        pumpMessages();
        mainMessages.clear();
        clearScriptedBoxes();
    }

    void TearDown() override {
        devlink.traceFlags = 0;
        devlink.traceOpen = false;
        clearTrace();
        // The recorder windows hold pointers to the message vectors, so they go while this object
        // still exists.
        resetWindowLayer();
        clearAppWindows();
        [[maybe_unused]] int rc = ::chdir(oldDir.c_str());
        std::filesystem::remove_all(dir);
    }

    // Starts recording what the interface is sent.
    void watchSends() {
        clearTrace();
        devlink.traceOpen = true;
        devlink.traceFlags = TRACE_COMMANDS | TRACE_OUTGOING;
    }
    std::string sent() { return joined(sentTokens()); }

    // The redraw masks the main window was posted, in order.
    std::vector<uint32_t> redraws() {
        // Posted messages reach the recorder only when the queue is pumped.
        pumpMessages();
        std::vector<uint32_t> masks;
        for (const RecordedMessage& m : mainMessages)
            if (m.msg == UM_REDRAW) masks.push_back(uint32_t(m.mp1));
        return masks;
    }
    // Does not pump, unlike redraws: a command still waiting in the queue is not in the result.
    std::vector<uint16_t> mainCommands() {
        std::vector<uint16_t> ids;
        for (const RecordedMessage& m : mainMessages)
            if (m.msg == WM_COMMAND) ids.push_back(shortLow(m.mp1));
        return ids;
    }

    static void click(Hwnd dlg, uint16_t id) { userClick(windowFromId(dlg, id)); }
    static void edit(Hwnd dlg, uint16_t id, const std::string& text) { userEdit(windowFromId(dlg, id), text); }
    // Sends just the notification, with the control id and the code packed into one parameter; it
    // does not itself move the focus.
    static void focusLost(Hwnd dlg, uint16_t id) {
        send(dlg, WM_CONTROL, mpFromShorts(id, EN_KILLFOCUS), windowFromId(dlg, id));
    }
    static void focusGained(Hwnd dlg, uint16_t id) {
        send(dlg, WM_CONTROL, mpFromShorts(id, EN_SETFOCUS), windowFromId(dlg, id));
    }
    static std::vector<std::string> items(Hwnd dlg, uint16_t id) {
        Hwnd list = windowFromId(dlg, id);
        std::vector<std::string> out;
        for (int32_t i = 0; i < listCount(list); ++i) out.push_back(listItemText(list, i));
        return out;
    }
    // Gives an empty string when no box was shown, so a comparison with an expected text fails
    // instead of reading past an empty list.
    static std::string lastBoxText() {
        auto boxes = scriptedBoxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    std::string oldDir;
    std::string dir;
    // Not owned here; it points at the backend that SetUp installed.
    HeadlessBackend* backend = nullptr;
    std::vector<RecordedMessage> mainMessages;
    std::vector<RecordedMessage> frameMessages;
};

}  // namespace vrl::test
