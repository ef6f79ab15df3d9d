// The message dispatcher: MPU host messages from the input stream or the play thread, and
// recorded events. Counts beats and measures, drives displays and metronome, stops and loops.
#include "sequencer/dispatcher.h"

#include <cstdio>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "platform/timer.h"
#include "sequencer/engine_box.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/track_store.h"
#include "sequencer/transport_state.h"
#include "settings/settings.h"

namespace vrl {

namespace {



// Ends a play; in any other mode the message has no effect. transportMode is not changed here: it
// turns idle when acknowledge sees the answer to MPU_CLOCK_TO_HOST_OFF.
void allEnd() {
    if (transport.transportMode != MODE_PLAY) return;
    transport.stopTime = timerCounter();
    play.stopRequest = false;
    sendCommand(MPU_PLAY_STOP, 0);
    sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    engineCommand(EngineWindow::SongEditor, EngineCommand::PlayEnded);
    // clock moves currentMeasure on with a measure's last beat, so after the last beat of measure
    // 8 it already says 9 and is set back to 8. Measure 1 is kept, so the count does not drop to 0
    // here.
    if (transport.currentMeasure != 1) transport.currentMeasure = uint16_t(transport.currentMeasure - 1);
    engineNotify(EngineWindow::Jumbo, UM_REFRESH);
    engineNotify(EngineWindow::Main, UM_REDRAW, 0x14);
    if (settings.options & OPTION_LOOP) {
        sleepPlayClock(900);
        engineCommand(EngineWindow::Main, EngineCommand::Play);
    } else {
        beep(75, 35);
    }
    // stopTime was taken on entry, so the pause before a loop's new start does not count.
    uint32_t elapsed = transport.stopTime - transport.startTime;
    char text[64];
    std::snprintf(text, sizeof text, "Play end: %02u.%-2.2u secs", elapsed / 1000, elapsed % 1000);
    traceLine(text);
}

void acknowledge() {
    const uint8_t last = devlink.lastCommand;
    if (devlink.traceFlags & TRACE_COMMANDS) {
        char text[32];
        std::snprintf(text, sizeof text, "ACK Cmd:%X", last);
        traceLine(text);
    }
    // The answer to a request command brings a data byte with it; it is read and dropped here so
    // that it is not taken for the next message.
    if (last >= MPU_REQUEST_FIRST && last <= MPU_REQUEST_LAST) (void)readInputByte();
    if (last == MPU_UART_MODE) settings.options.fetch_or(OPTION_UART_ACKNOWLEDGED);
    if (last == MPU_CLOCK_TO_HOST_OFF) {
        devlink.lastCommand = 0;
        releaseSustain(false);
        transport.transportMode = MODE_IDLE;
    }
    devlink.lastCommand = 0;
}

void clock(int mode);

// A data byte of a system message on the input stream; clock marks on the way are counted. A status
// byte in its place ends the message and is given back for the next one (false).
bool readDataByte(uint8_t& b) {
    for (;;) {
        b = readInputByte();
        if (b != 0xFD) break;
        clock(0);
    }
    if (b < 0x80) return true;
    unreadInputByte();
    return false;
}

void systemMessage() {
    postButtonText(BUTTON_PLAY, " Play");
    const uint8_t s = readInputByte();
    switch (s) {
    case 0xF2: {
        uint8_t low = 0;
        uint8_t high = 0;
        if (readDataByte(low) && readDataByte(high)) {
            // Stopped, the master positions every active track (a prepared play keeps its own).
            if (transport.transportMode == MODE_IDLE && play.playMask == 0) play.playMask = song.activeTracks;
            // Two data bytes of 7 bits each, the low one first: low 0x10 and high 0x02 give 16 +
            // 256 = 272.
            positionSong(int32_t(low) | (int32_t(high) << 7));
        }
        break;
    }
    case 0xFA:
        softCommand(0x0A);
        postButtonState(BUTTON_PLAY, BUTTON_DOWN);
        break;
    case 0xFB: {
        sendCommand(MPU_CLOCK_TO_HOST_ON, 0);
        // The program plays the tracks itself: stopped, Continue starts the play thread from where
        // the tracks stand.
        const bool start = transport.transportMode == MODE_IDLE && !playThreadRunning() && play.playMask != 0;
        if (start) prepareContinue();
        const uint16_t mask = play.playMask;
        if (mask != 0) {
            for (int t = play.leadTrack; t < TRACK_COUNT; ++t) {
                if (!(mask & (1u << t))) continue;
                cursor[t].source = SOURCE_TRACK;
                int rc = scanNext(t);
                if (rc != SCAN_OK) errorStop(t, rc);
            }
        }
        postButtonState(BUTTON_PLAY, BUTTON_DOWN);
        play.stopRequest = false;
        transport.transportMode = MODE_PLAY;
        if (start && !play.stopRequest) softCommand(0x0B);
        break;
    }
    case 0xFC:
        sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
        postButtonState(BUTTON_PLAY, BUTTON_UP);
        play.stopRequest = true;
        break;
    default:
        engineBoxf('E', EngineWindow::Main, "Unsupported System Message: $%X", s);
        break;
    }
}

// mode 1: the play thread's software clock.
void clock(int mode) {
    if (devlink.traceFlags & TRACE_CLOCK) {
        char text[16];
        std::snprintf(text, sizeof text, "%cClock", transport.beatPhase ? 2 : 1);
        traceLine(text);
    }
    const bool metronomeRuns = metronome.metronomeOn;
    // Chosen before beat and phase move on: beat 0 with the phase still false means that this
    // clock brings the first beat of a measure.
    if (metronomeRuns) chooseClickSound(transport.beat == 0 && !transport.beatPhase);
    // Two clocks make a beat. From a false phase the first clock turns it true and goes on to the
    // beat, the second turns it false and at most clicks the eighth, the third brings the next
    // beat.
    const bool phase = !transport.beatPhase;
    transport.beatPhase = phase;
    if (!phase) {
        if (metronomeRuns && metronome.eighthClick == 2) wakeClickThread();
        return;
    }
    if (record.countOff != 0 && transport.standbyState == 2) countOffBeat();
    if (metronome.metronomeOn) wakeClickThread();
    const bool lamp = !transport.beatLamp;
    transport.beatLamp = lamp;
    // When idle or in standby the lamp still blinks, with beat 0 sent along, but the song's beat
    // and measure stay where they are.
    if (transport.transportMode == MODE_IDLE || transport.standbyState != 0) {
        engineNotify(EngineWindow::Main, UM_DRAW_BEAT, 0, lamp);
        return;
    }
    const uint8_t beat = uint8_t(transport.beat + 1);
    transport.beat = beat;
    if (beat == 1) {
        // The test falls on a first beat, so endMeasure itself is not played: with 5, the last
        // beat of measure 4 moves currentMeasure to 5 and the next beat pauses or loops.
        if (transport.currentMeasure == transport.endMeasure) {
            if (mode == 1 && loopsInPlay()) {
                // The play thread goes on at the start measure on this very beat.
                play.loopRequest = true;
                transport.currentMeasure = play.startMeasure.load();
            } else {
                engineCommand(EngineWindow::Main, EngineCommand::Pause);
                if (settings.options & OPTION_LOOP) engineCommand(EngineWindow::Main, EngineCommand::Play);
            }
        }
        engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
        engineNotify(EngineWindow::ControlPanel, UM_MEASURE);
        engineNotify(EngineWindow::SongEditor, UM_EDITOR_MEASURE);
    }
    engineNotify(EngineWindow::Main, UM_DRAW_BEAT, beat, lamp);
    if (transport.transportMode != MODE_PLAY && recordLengthReached()) {
        transport.currentMeasure = uint16_t(transport.currentMeasure - 1);
        endTake();
    }
    // The last beat sets beat to 0, so that the next one counts as 1. Testing for "at least" also
    // closes the measure when the meter has become shorter meanwhile, such as beat 4 with three
    // beats per measure.
    if (beat >= song.beatsPerMeasure) {
        transport.beat = 0;
        transport.currentMeasure = uint16_t(transport.currentMeasure + 1);
    }
}

}  // namespace

// An event shorter than two bytes is a mark with its message in data1. Of recordEvent's results
// only 4 is acted on: it ends the recording.
void dispatchInput(const EventRecord& event) {
    if (event.length < 2) {
        dispatchMessage(event.data1, event.length);
    } else if (recordEvent(event) == 4) {
        recordEnded();
    }
}

void dispatchMessage(uint8_t message, int mode) {
    switch (message) {
    case 0xF8:
        recordTimingOverflow();
        break;
    case 0xFC:
        allEnd();
        break;
    case 0xFD:
        clock(mode);
        break;
    case 0xFE:
        acknowledge();
        break;
    case 0xF0:
        if (transport.transportMode == MODE_SYSEX) {
            // The capture is given dispatchMessage as its handler, so this function must bear
            // being entered again before it returns.
            captureSysEx(true, dispatchMessage);
        } else {
            captureSysEx(false, dispatchMessage);
        }
        break;
    case 0xFF:
        // 0xFF only announces a system message; systemMessage reads the status byte itself from
        // the input stream. So 0xFC here is the all end, but after 0xFF it is a Stop.
        systemMessage();
        break;
    default:
        engineBoxf('E', EngineWindow::Main, "MAIN- Unexpected input: $%X\n", message);
        break;
    }
}

}  // namespace vrl
