// The click: eight per 4/4 measure with eighth clicks, the first of each measure different; and the
// click thread's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "dialogs/record_setup.h"
#include "platform/beep.h"
#include "sequencer/metronome.h"
#include "sequencer/recording.h"
#include "sequencer/song_reset.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "take_fixture.h"
#include "ui/window.h"

namespace vrl {
namespace {

using MetronomeTest = TakeFixture;

// Pitches (speaker) or velocities (MIDI) of the clicks, in order; a speaker click lasts `ms`.
std::vector<uint32_t> clicks(bool midi, const std::vector<uint8_t>& out, uint32_t ms = 75) {
    std::vector<uint32_t> seen;
    if (midi) {
        for (size_t i = 0; i + 2 < out.size(); ++i) {
            if (out[i] == 0x99 && out[i + 1] == 0x2D) seen.push_back(out[i + 2]);
        }
    } else {
        for (const BeepRecord& b : recordedBeeps()) {
            if (b.ms == ms) seen.push_back(b.frequency);
        }
    }
    return seen;
}

TEST_F(MetronomeTest, EighthClicksGiveEightPerMeasureTheFirstAccented) {
    struct Case {
        const char* name;
        bool midi;
        uint32_t first, other, armed;
    } cases[] = {{"MIDI note", true, 127, 85, 60}, {"speaker", false, 600, 450, 350}};
    useInjectedBeats();
    settings.clickDuration = 1;
    metronome.eighthClick = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.options = c.midi ? uint8_t(settings.options | OPTION_MIDI_CLICK)
                                  : uint8_t(settings.options & ~OPTION_MIDI_CLICK);
        clearRecordedBeeps();
        setMetronome(true);
        auto clickCount = [&] { return clicks(c.midi, c.midi ? captured() : std::vector<uint8_t>{}, 1).size(); };
        // One half beat, and its click heard before the next.
        auto halfBeatClicked = [&] {
            const size_t before = clickCount();
            halfBeats(1);
            return waitFor([&] { return clickCount() > before; });
        };
        runTake(MODE_RECORD, 0, 2, 0, [&](Hwnd standby) {
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(halfBeatClicked()) << "armed click " << i;
            post(standby, WM_COMMAND, SB_START);
            ASSERT_TRUE(waitFor([] { return transport.standbyState.load() == 0; }));
            // Two measures end the take by themselves.
            for (int i = 0; i < 24 && transport.transportMode.load() != MODE_IDLE; ++i)
                ASSERT_TRUE(halfBeatClicked()) << "click " << i;
            EXPECT_TRUE(waitFor([] { return transport.transportMode.load() == MODE_IDLE; }));
        });
        setMetronome(false);
        joinClickThread();
        EXPECT_FALSE(clickThreadRunning());
        const std::vector<uint32_t> seen = clicks(c.midi, captured(), 1);
        // Armed clicks, then measures of one accented click and seven others.
        size_t k = 0;
        while (k < seen.size() && seen[k] == c.armed) ++k;
        EXPECT_GT(k, 0u) << "no armed clicks";
        while (k < seen.size() && seen[k] != c.first) ++k;  // an off-beat before the first beat
        ASSERT_LT(k + 8, seen.size());
        EXPECT_EQ(seen[k], c.first);
        for (size_t i = 1; i < 8; ++i) EXPECT_EQ(seen[k + i], c.other) << "click " << i;
        EXPECT_EQ(seen[k + 8], c.first);
    }
}

// A take switches the click on at its start, counts off with it and stops it at its end, also when the
// click was off before; clicks arrive on the MIDI wire for standby, count-off and take, none after.
TEST_F(MetronomeTest, ATakeClicksThroughStandbyCountOffAndTakeAndStopsTheClick) {
    useInjectedBeats();
    settings.clickDuration = 1;
    settings.leadIn = 2;  // one bar: 4 + 1 beats
    settings.options = uint8_t(settings.options | OPTION_MIDI_CLICK);
    ASSERT_FALSE(metronome.metronomeOn.load());
    auto clickCount = [&] { return clicks(true, captured(), 1).size(); };
    auto beatClicked = [&] {
        const size_t before = clickCount();
        halfBeats(2);
        return waitFor([&] { return clickCount() > before; });
    };
    bool onInStandby = false;
    int countOffBeats = 0;
    runTake(MODE_RECORD, 0, 1, 0, [&](Hwnd standby) {
        onInStandby = metronome.metronomeOn;
        ASSERT_TRUE(beatClicked()) << "no click in standby";
        post(standby, WM_COMMAND, SB_START);
        ASSERT_TRUE(waitFor([] { return transport.standbyState.load() == 2; })) << "no count-off";
        while (transport.standbyState.load() == 2 && countOffBeats < 12) {
            ASSERT_TRUE(beatClicked()) << "count-off beat " << countOffBeats;
            ++countOffBeats;
        }
        for (int i = 0; i < 8 && transport.transportMode.load() != MODE_IDLE; ++i) ASSERT_TRUE(beatClicked());
        EXPECT_TRUE(waitFor([] { return transport.transportMode.load() == MODE_IDLE; }));
    });
    EXPECT_TRUE(onInStandby);
    EXPECT_EQ(countOffBeats, 5);
    EXPECT_TRUE(waitFor([] { return !clickThreadRunning(); }, 5000)) << "the take's end left the click on";
    EXPECT_FALSE(metronome.metronomeOn.load());
    const size_t after = clickCount();
    halfBeats(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(clickCount(), after) << "clicks after the take";
    const std::vector<uint32_t> seen = clicks(true, captured(), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 60u) << "the armed click";
    EXPECT_NE(std::find(seen.begin(), seen.end(), 127u), seen.end()) << "no first beat of the take";
}

TEST_F(MetronomeTest, MidiClickIsANoteOnAndItsNoteOffAfterTheDuration) {
    settings.options = uint8_t(settings.options | OPTION_MIDI_CLICK);
    setMetronome(true);
    EXPECT_TRUE(clickThreadRunning());
    wakeClickThread();
    EXPECT_TRUE(waitFor([&] {
        const std::vector<uint8_t> out = captured();
        for (size_t i = 0; i + 5 < out.size(); ++i) {
            if (out[i] == 0x99 && out[i + 1] == 0x2D && out[i + 3] == 0x89 && out[i + 4] == 0x2D) return true;
        }
        return false;
    }));
    setMetronome(false);
    joinClickThread();
    EXPECT_FALSE(clickThreadRunning());
}

TEST_F(MetronomeTest, StoppingWhileIdleLeavesNoClickThread) {
    for (int i = 0; i < 3; ++i) {
        setMetronome(true);
        EXPECT_TRUE(metronome.metronomeOn.load());
        setMetronome(false);
        EXPECT_FALSE(metronome.metronomeOn.load());
        // The wake-up of 0x84 ends the thread after its last click.
        EXPECT_TRUE(waitFor([] { return !clickThreadRunning(); }, 5000));
        joinClickThread();
    }
}

TEST_F(MetronomeTest, TheProgramsExitEndsARunningClickThreadWithoutAClick) {
    settings.options = uint8_t(settings.options & ~OPTION_MIDI_CLICK);
    setMetronome(true);
    ASSERT_TRUE(clickThreadRunning());
    clearRecordedBeeps();
    // The main window's close: the closing flag, then the wake-up; the metronome is still on.
    setClosing(true);
    wakeClickThread();
    EXPECT_TRUE(waitFor([] { return !clickThreadRunning(); }, 10000)) << "the click thread still waits";
    EXPECT_TRUE(clicks(false, {}).empty());
    metronome.metronomeOn = false;
    joinClickThread();
}

}  // namespace
}  // namespace vrl
