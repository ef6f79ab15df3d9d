// A Track Event Editor on the headless backend with the simulated interface (or the real driver):
// its track set from bytes, lines selected and buttons pressed as the user does, the insert dialogs
// answered by a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eventeditor/editor_state.h"
#include "eventeditor/event_list.h"
#include "eventeditor/insert_dialogs.h"
#include "eventeditor/step_play.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "tests/sequencer/engine_test_support.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace vrl::test {

using Bytes = std::vector<uint8_t>;

class InsertFixture : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerResources();
        registerDialogTemplates();
        installEditorExtensions();
        editorShared.stepPlay = false;
        editorShared.moveBanner = false;
        fastTempo();
    }

    void TearDown() override {
        installHeadlessBackend().modalScript = nullptr;
        closeAllEditors();
        pumpMessages();
        EngineTest::TearDown();
    }

    // Opens the editor of track t on its whole track.
    EditorState& open(int t, const Bytes& bytes) {
        setTrack(t, bytes);
        located.index[t] = 0;  // a whole track
        openTrackEditor(t, 0, 9999, appWindows.main);
        pumpMessages();
        EXPECT_NE(editors[t].window, 0u);
        return editors[t];
    }

    Hwnd item(const EditorState& e, uint16_t id) { return windowFromId(e.window, id); }

    void select(EditorState& e, int32_t line) {
        listDeselectAll(e.list);
        userSelect(e.list, line);
        pumpMessages();
    }

    // The line whose text starts with `prefix`; -1 when none.
    int32_t lineStarting(const EditorState& e, const std::string& prefix) {
        for (int32_t i = 0; i < listCount(e.list); ++i)
            if (listItemText(e.list, i).rfind(prefix, 0) == 0) return i;
        return -1;
    }

    std::vector<std::string> lines(const EditorState& e) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < listCount(e.list); ++i) out.push_back(listItemText(e.list, i));
        return out;
    }

    // Presses Insert..., chooses `button` in the chooser, and lets `fill` answer the dialog it opens
    // (fill presses Done or Cancel itself).
    void insert(EditorState& e, uint16_t button, std::function<void(Hwnd)> fill = nullptr) {
        HeadlessBackend& backend = installHeadlessBackend();
        backend.modalsRun.clear();
        backend.modalScript = [button, fill](Hwnd dlg, uint16_t id) {
            if (id == DLG_INSERT_CHOOSER) userClick(windowFromId(dlg, button));
            else if (fill) fill(dlg);
        };
        userClick(item(e, ID_EDIT_INSERT));
        backend.modalScript = nullptr;
        pumpMessages();
    }

    void save(EditorState& e) {
        userClick(item(e, ID_EDIT_SAVE));
        pumpMessages();
    }

    Bytes trackBytes(int t) {
        return Bytes(tracks.buffer[t], tracks.buffer[t] + song.usedLength[t]);
    }

    // Scans track t from its start to END OF TRACK; the scanner's result (0 when clean).
    int scanWhole(int t) {
        cursor[t].index = 0;
        cursor[t].source = SOURCE_TRACK;
        cursor[t].buffer = tracks.buffer[t];
        cursor[t].limit = song.usedLength[t];
        for (int n = 0; n < 100000; ++n) {
            const int rc = scanNext(t);
            if (rc != SCAN_OK) return rc;
            if (current[t].flags & EV_END_OF_TRACK) return cursor[t].index == song.usedLength[t] ? 0 : -2;
        }
        return -1;
    }

    // The track listed as vrltool lists it.
    std::vector<std::string> listed(int t) {
        EventList list;
        cursor[t].index = 0;
        EXPECT_EQ(buildEventList(t, 0, 0, 9999, list), 0);
        return list.lines;
    }
};

}  // namespace vrl::test
