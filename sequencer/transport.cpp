// The transport operations behind the main window's buttons.
#include "sequencer/transport.h"

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/metronome_state.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/recording.h"
#include "sequencer/remote_control.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"

namespace vrl {

TransportState transport;

namespace {

// Joinable while started is set, even after the thread has run to its end; joinFastForward empties
// it for the next start.
ThreadHandle fastForwardHandle;

void fastForwardEntry(void*) { fastForward(); }

// The link carries out through the engine the commands no interface does.
const bool linkHooksSet = (setDeviceLinkHooks(softCommand), true);

}  // namespace

// The flag is kept twice, for the transport and for the link; setting it here keeps the two equal.
void setClosing(bool closing) {
    transport.closing = closing;
    devlink.closing = closing;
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
    // Derived from the song's flags, so these must already hold their new value when this runs.
    transport.externalControl = (song.songFlags & SONG_EXTERNAL_CONTROL) ? 1 : 0;
}

// Starts play from the idle state. The mode is set before the start command goes out, so it
// already reads MODE_PLAY when the interface begins, and is put back to idle if the link turns out
// to be gone.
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
    // With external control 2 no start command is sent from here; the button shows that play is
    // waiting.
    if (transport.externalControl == 2) {
        postButtonText(BUTTON_PLAY, "..waiting");
        return;
    }
    if (sendCommand(play.positioned ? MPU_PLAY_CONTINUE : MPU_PLAY_START, 0) == LINK_NOT_CONNECTED) {
        // No driver to play through: nothing started.
        transport.transportMode = MODE_IDLE;
        engineSink().box('E', EngineWindow::Main, LINK_LOST_TEXT);
        return;
    }
    postButtonState(BUTTON_PLAY, BUTTON_DOWN);
    engineNotify(EngineWindow::Main, UM_REDRAW, 0x14);
    engineNotify(EngineWindow::SongEditor, UM_EDITOR_MEASURE);
    // Left by fastForward when it was released early; 0 means nothing to restore. With start
    // measure 1 and a release at measure 9, play starts at 9 and the start measure returns to 1
    // here, after positionSong and the start command have used the temporary values.
    const uint16_t restore = transport.restoreStartMeasure;
    if (restore != 0) {
        play.startMeasure = restore;
        if (restore > 1) play.startChanged = true;
        play.positioned = false;
        transport.restoreStartMeasure = 0;
    }
}

// During a take this ends it, but not while the track is full, a count-off or standby is on or the
// metronome flag is set. Otherwise the first call pauses and the next continues. A paused song
// keeps MODE_PLAY and is told apart by stopRequest alone.
void togglePause() {
    const uint8_t mode = transport.transportMode;
    if (mode == MODE_RECORD || mode == MODE_OVERDUB) {
        if (!record.trackFull && record.countOff == 0 && transport.standbyState == 0 && !metronome.metronomeOn)
            endTake();
        return;
    }
    if (mode == MODE_PLAY && !play.stopRequest) {
        sendCommand(MPU_PLAY_STOP, 0);
        sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
        play.stopRequest = true;
        postButtonState(BUTTON_PLAY, BUTTON_UP);
        postButtonText(BUTTON_PLAY, " Play");
        postButtonState(BUTTON_PAUSE, PAUSE_DOWN);
        return;
    }
    // Waits at most 400 times 5 ms, 2 seconds. stopRequest stays set meanwhile, since clearing it
    // earlier could let the stopping thread miss it.
    if (play.stopRequest) {
        // Continue from where each track stands once the stopped play thread has ended.
        for (int i = 0; i < 400 && playThreadRunning(); ++i) sleepMilliseconds(5);
        play.stopRequest = false;
        play.errorShown = false;
        transport.transportMode = MODE_PLAY;
        postButtonState(BUTTON_PLAY, BUTTON_DOWN);
        postButtonState(BUTTON_PAUSE, PAUSE_UP);
        sendCommand(MPU_CLOCK_TO_HOST_ON, 0);
        sendCommand(MPU_PLAY_CONTINUE, 0);
    }
}

// Brings every engine thread to an end and returns the text to show. The text depends on the state
// at entry, so that is noted before the joins and stopTake can change it; a paused song counts as
// idle.
const char* stopForLostLink() {
    const uint8_t before = transport.transportMode;
    const bool take = before == MODE_RECORD || before == MODE_OVERDUB || transport.standbyState != 0;
    const bool playing = before == MODE_PLAY && !play.stopRequest;
    play.stopRequest = true;
    // Released before it is joined: otherwise the join would last until the fast forward reached
    // the song's last measure.
    releaseFastForward();
    joinFastForward();
    joinPlayThread();
    // Read again, because the threads just joined may have changed the mode.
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

// A fast forward that reached the song's end leaves its handle started, so it is joined before the
// handle is used again. The flag is set before the thread starts because its loop tests it at once
// and would end on false.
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

// Thread body: moves on one measure every 100 ms until the button is released or the last measure
// is reached.
void fastForward() {
    while (transport.fastForwarding && transport.currentMeasure < transport.songMeasures) {
        const uint16_t measure = uint16_t(transport.currentMeasure + 1);
        transport.currentMeasure = measure;
        // The target counts from 0 in quarters of a beat: measure 5 with 4 beats gives 4 * 4 * 4 =
        // 64.
        positionSong(int32_t(measure - 1) * song.beatsPerMeasure * 4);
        // positionSong derives the measure from the target; keep the one just reached.
        transport.currentMeasure = measure;
        sleepMilliseconds(100);
        engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
        engineNotify(EngineWindow::SongEditor, UM_EDITOR_MEASURE);
    }
    // Released before the end: play is requested from the measure reached, and the former start
    // measure is kept for startPlay to put back. Reaching the last measure starts nothing.
    if (!transport.fastForwarding && transport.currentMeasure < transport.songMeasures) {
        transport.restoreStartMeasure = play.startMeasure.load();
        play.startMeasure = transport.currentMeasure.load();
        play.startChanged = true;
        engineCommand(EngineWindow::Main, EngineCommand::Play);
    }
    postButtonState(BUTTON_FASTFWD, BUTTON_UP);
}

void notesOff() {
    sendCommand(MPU_ALL_NOTES_OFF, 0);
    endSoundingNotes();
    releaseSustain(true);
}

// Works only when idle, and asks only if the song was modified; any answer but yes leaves
// everything as it was. clearSong comes before resetInterface, which sends the tempo and flags the
// song then holds.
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
    engineCommand(EngineWindow::SongEditor, EngineCommand::PlayEnded);
    songModified = false;
    beep(270, 36);
}

// Sends the interface the current song and settings values, so both must be up to date before the
// call. The metronome, soft clock and stop flags are cleared along with the commands, to keep the
// engine's state in step with the interface.
void resetInterface() {
    sendTempo();
    metronome.metronomeOn = false;
    play.softClock = false;
    sendCommand(MPU_METRONOME_OFF, 0);
    sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    play.stopRequest = false;
    sendCommand((song.songFlags & SONG_EXTERNAL_CONTROL) ? MPU_REALTIME_ON : MPU_REALTIME_OFF, 0);
    sendCommand((settings.options & OPTION_MIDI_THRU) ? MPU_THRU_ON : MPU_THRU_OFF, 0);
    sendInputMode();
}

}  // namespace vrl
