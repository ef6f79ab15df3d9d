// The transport operations behind the main window's buttons.
#include "sequencer/transport.h"

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "platform/beep.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/recording.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"

namespace vrl {

TransportState transport;

namespace {

ThreadHandle fastForwardHandle;

void fastForwardEntry(void*) { fastForward(); }

// The link carries out through the engine the commands no interface does.
const bool linkHooksSet = (setDeviceLinkHooks(softCommand), true);

}  // namespace

void setClosing(bool closing) {
    transport.closing = closing;
    devlink.closing = closing;
}

void postButtonState(uint16_t button, uint16_t state) {
    engineNotify(EngineWindow::Main, UM_BUTTON_STATE, button, state);
}

void postButtonText(uint16_t button, const char* text) {
    engineNotify(EngineWindow::Main, UM_BUTTON_TEXT, button, reinterpret_cast<uintptr_t>(text));
}

// The engine's share of resetPositions.
void resetEnginePositions() {
    for (int32_t& sum : play.measureSum) sum = 0;
    transport.currentMeasure = 1;
}

// The engine's share of clearSong: the transport's defaults.
void clearEngineState() {
    play.quantizeGrid = 0;
    setSoloMask(0);
    play.startMeasure = 1;
    play.positioned = false;
    play.startChanged = false;
    play.playMask = 0;
    play.timingCheckOff = 0;
    transport.endMeasure = 9999;
    transport.externalControl = (song.songFlags & SONG_EXTERNAL_CONTROL) ? 1 : 0;
}

int isBusy() {
    if (transport.transportMode != MODE_IDLE && !play.stopRequest) {
        engineSink().box('W', EngineWindow::Main, "Sorry, I can't do this right now...");
        return 8;
    }
    return 0;
}

void startPlay() {
    if (isBusy() != 0 || transport.standbyState != 0) return;
    if (song.activeTracks == 0) {
        engineSink().box('W', EngineWindow::Main, "No tracks are active");
        return;
    }
    positionSong(-1);
    if (preparePlay(MODE_PLAY) == 0) return;
    transport.transportMode = MODE_PLAY;
    transport.startTime = timerCounter();
    transport.beatPhase = false;
    transport.beat = 0;
    if (transport.externalControl == 2) {
        postButtonText(BUTTON_PLAY, "..waiting");
        return;
    }
    if (sendCommand(play.positioned ? 0x0B : 0x0A, 0) == LINK_NOT_CONNECTED) {
        // No driver to play through: nothing started.
        transport.transportMode = MODE_IDLE;
        engineSink().box('E', EngineWindow::Main, LINK_LOST_TEXT);
        return;
    }
    postButtonState(BUTTON_PLAY, BUTTON_DOWN);
    engineNotify(EngineWindow::Main, UM_REDRAW, 0x14);
    engineNotify(EngineWindow::SongEditor, UM_EDITOR_MEASURE);
    const uint16_t restore = transport.restoreStartMeasure;
    if (restore != 0) {
        play.startMeasure = restore;
        if (restore > 1) play.startChanged = true;
        play.positioned = false;
        transport.restoreStartMeasure = 0;
    }
}

void togglePause() {
    const uint8_t mode = transport.transportMode;
    if (mode == MODE_RECORD || mode == MODE_OVERDUB) {
        if (!record.trackFull && record.countOff == 0 && transport.standbyState == 0 && !metronome.metronomeOn)
            endTake();
        return;
    }
    if (mode == MODE_PLAY && !play.stopRequest) {
        sendCommand(0x05, 0);
        sendCommand(0x94, 0);
        play.stopRequest = true;
        postButtonState(BUTTON_PLAY, BUTTON_UP);
        postButtonText(BUTTON_PLAY, " Play");
        postButtonState(BUTTON_PAUSE, PAUSE_DOWN);
        return;
    }
    if (play.stopRequest) {
        // Continue from where each track stands once the stopped play thread has ended.
        for (int i = 0; i < 400 && playThreadRunning(); ++i) sleepMilliseconds(5);
        play.stopRequest = false;
        play.errorShown = false;
        transport.transportMode = MODE_PLAY;
        postButtonState(BUTTON_PLAY, BUTTON_DOWN);
        postButtonState(BUTTON_PAUSE, PAUSE_UP);
        sendCommand(0x95, 0);
        sendCommand(0x0B, 0);
    }
}

const char* stopForLostLink() {
    const uint8_t before = transport.transportMode;
    const bool take = before == MODE_RECORD || before == MODE_OVERDUB || transport.standbyState != 0;
    const bool playing = before == MODE_PLAY && !play.stopRequest;
    play.stopRequest = true;
    releaseFastForward();
    joinFastForward();
    joinPlayThread();
    const uint8_t mode = transport.transportMode;
    if (mode == MODE_RECORD || mode == MODE_OVERDUB || transport.standbyState != 0) stopTake();
    transport.transportMode = MODE_IDLE;
    play.stopRequest = false;
    postButtonState(BUTTON_PLAY, BUTTON_UP);
    postButtonText(BUTTON_PLAY, " Play");
    postButtonState(BUTTON_PAUSE, PAUSE_UP);
    postButtonState(BUTTON_FASTFWD, BUTTON_UP);
    engineNotify(EngineWindow::Main, UM_REDRAW, 0x14);
    return take ? LINK_LOST_RECORDING_TEXT : playing ? LINK_LOST_TEXT : LINK_LOST_IDLE_TEXT;
}

void startFastForward() {
    joinFastForward();
    transport.fastForwarding = true;
    postButtonState(BUTTON_FASTFWD, BUTTON_DOWN);
    if (startThread(fastForwardHandle, fastForwardEntry, nullptr, 16384) != THREAD_OK) {
        transport.fastForwarding = false;
        postButtonState(BUTTON_FASTFWD, BUTTON_UP);
    }
}

void releaseFastForward() { transport.fastForwarding = false; }

void joinFastForward() {
    if (fastForwardHandle.started) {
        joinThread(fastForwardHandle);
        fastForwardHandle = ThreadHandle{};
    }
}

void fastForward() {
    while (transport.fastForwarding && transport.currentMeasure < transport.songMeasures) {
        const uint16_t measure = uint16_t(transport.currentMeasure + 1);
        transport.currentMeasure = measure;
        positionSong(int32_t(measure - 1) * song.beatsPerMeasure * 4);
        // positionSong derives the measure from the target; keep the one just reached.
        transport.currentMeasure = measure;
        sleepMilliseconds(100);
        engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
        engineNotify(EngineWindow::SongEditor, UM_EDITOR_MEASURE);
    }
    if (!transport.fastForwarding && transport.currentMeasure < transport.songMeasures) {
        transport.restoreStartMeasure = play.startMeasure.load();
        play.startMeasure = transport.currentMeasure.load();
        play.startChanged = true;
        engineCommand(EngineWindow::Main, CMD_PLAY);
    }
    postButtonState(BUTTON_FASTFWD, BUTTON_UP);
}

void notesOff() {
    sendCommand(0xB9, 0);
    endSoundingNotes();
    releaseSustain(true);
}

void sysReset() {
    if (transport.transportMode != MODE_IDLE) return;
    if (songModified) {
        if (engineSink().box('C', EngineWindow::Main, "Clear and reset Vorlane/2?") != BOX_YES) return;
    }
    transport.transportMode = MODE_IDLE;
    record.lastRecordMode = 0;
    resetPositions(0);
    clearSong();
    resetInterface();
    engineSink().setTitle("Vorlane/2  (Untitled)");
    transport.songMeasures = 1;
    postButtonText(BUTTON_PLAY, " Play");
    engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_ALL);
    for (int t = 0; t < TRACK_COUNT; ++t) setTrackMeasures(t, 0);
    engineCommand(EngineWindow::SongEditor, CMD_EDITOR_PLAY_ENDED);
    songModified = false;
    beep(270, 36);
}

void resetInterface() {
    sendTempo();
    metronome.metronomeOn = false;
    play.softClock = false;
    sendCommand(0x84, 0);
    sendCommand(0x94, 0);
    play.stopRequest = false;
    sendCommand((song.songFlags & SONG_EXTERNAL_CONTROL) ? 0x91 : 0x90, 0);
    sendCommand((settings.options & OPTION_MIDI_THRU) ? 0x89 : 0x88, 0);
    sendInputMode();
}

void sendInputMode() {
    // A master's Song Position Pointer and Continue need the input while stopped, as remote keys do.
    const bool wanted = !(settings.remoteFlags & REMOTE_DISABLED) || (song.songFlags & SONG_EXTERNAL_CONTROL);
    sendCommand(wanted ? 0x8B : 0x8A, 0);
}

}  // namespace vrl
