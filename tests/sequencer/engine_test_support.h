// Shared set-up for the engine tests: track buffers, a song, the link (simulated or the real
// driver), a record of every buffer sent with its time, and a window that records notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "platform/beep.h"
#include "platform/timer.h"
#include "ui/app_windows.h"
#include "sequencer/dispatcher.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/scanner.h"
#include "sequencer/song_image.h"
#include "sequencer/song_change.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/window.h"

namespace vrl::test {

struct SentBuffer {
    std::vector<uint8_t> bytes;
    int64_t timeNs;
};

struct SendRecord {
    std::mutex mutex;
    std::vector<SentBuffer> buffers;
};

inline void recordSend(const uint8_t* bytes, uint32_t count, void* context) {
    auto* r = static_cast<SendRecord*>(context);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->buffers.push_back({std::vector<uint8_t>(bytes, bytes + count), monotonicNanoseconds()});
}

// A play clock that moves only when the test moves it (setPlayClock(&SteppedClock::clock)).
struct SteppedClock {
    static inline std::atomic<int64_t> nowNs{0};
    static int64_t now() { return nowNs.load(); }
    static bool waitUntil(int64_t deadlineNs, const std::atomic<bool>* stop) {
        for (;;) {
            if (stop && stop->load()) return false;
            if (nowNs.load() >= deadlineNs) return true;
            sleepMilliseconds(1);
        }
    }
    static void advance(int64_t ns) { nowNs.fetch_add(ns); }
    static constexpr PlayClock clock{now, waitUntil};
};

// A play clock whose waits end at once at their deadline: the play runs in virtual time, free of
// the machine's load (setPlayClock(&JumpClock::clock); setSendObserver(JumpClock::recordSend, &sent)).
struct JumpClock {
    static inline std::atomic<int64_t> nowNs{0};
    static int64_t now() { return nowNs.load(); }
    static bool waitUntil(int64_t deadlineNs, const std::atomic<bool>* stop) {
        if (stop && stop->load()) return false;
        int64_t t = nowNs.load();
        while (t < deadlineNs && !nowNs.compare_exchange_weak(t, deadlineNs)) {
        }
        return true;
    }
    // recordSend, stamped with the virtual time.
    static void recordSend(const uint8_t* bytes, uint32_t count, void* context) {
        auto* r = static_cast<SendRecord*>(context);
        std::lock_guard<std::mutex> lock(r->mutex);
        r->buffers.push_back({std::vector<uint8_t>(bytes, bytes + count), now()});
    }
    static constexpr PlayClock clock{now, waitUntil};
};

// One MIDI message as it went out, with the time of the buffer that carried it.
struct SentMessage {
    std::vector<uint8_t> bytes;
    int64_t timeNs;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        installHeadlessBackend();
        resetWindowLayer();
        initWindowThread();
        installScriptResponder();
        setBeepSound(false);
        setBeepWaits(false);
        clearRecordedBeeps();
        // Other tests of the folder may have freed or resized the buffers.
        bool allocated = true;
        for (int t = 0; t < TRACK_COUNT; ++t)
            if (tracks.buffer[t] == nullptr || tracks.size[t] < 4000) allocated = false;
        if (!allocated) {
            int32_t sizes[16];
            for (int32_t& s : sizes) s = 4000;
            ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        }
        clearAppWindows();
        appWindows.main = createRecorderWindow(&notes);
        transport.transportMode = MODE_IDLE;
        setClosing(false);
        transport.standbyState = 0;
        transport.restoreStartMeasure = 0;
        settings.options = OPTION_UART_ACKNOWLEDGED;
        devlink.traceFlags = 0;
        devlink.traceOpen = false;
        clearTrace();
        openLink();
        clearSong();
        setSongFlags(0);  // a clear keeps external control: a test that failed with it on leaves it
        transport.externalControl = 0;
        resetPositions(0);  // every track read from its start, wherever an earlier test's play left it
        songModified = false;
        play.stopRequest = false;
        play.errorShown = false;
        play.softClock = false;
        setSendObserver(recordSend, &sent);
    }

    void TearDown() override {
        play.stopRequest = true;
        joinPlayThread();
        setPlayClock(nullptr);
        setSendObserver(nullptr, nullptr);
        closeDeviceLink();
        clearAppWindows();
        resetWindowLayer();
    }

    virtual void openLink() { openSimulatedLink(); }

    // Tempo 250 at timebase 120: 2 ms per tick.
    void fastTempo(uint8_t tempo = 250, uint16_t timebase = 120) {
        setSongTempo(tempo);
        setTimebase(timebase);
    }

    // The play from here on runs in virtual time (JumpClock): the times sent are the ideal ones.
    void useVirtualTime() {
        setPlayClock(&JumpClock::clock);
        setSendObserver(JumpClock::recordSend, &sent);
    }

    void setTrack(int t, const std::vector<uint8_t>& bytes) {
        ASSERT_LE(bytes.size(), size_t(tracks.size[t]));
        std::copy(bytes.begin(), bytes.end(), tracks.buffer[t]);
        song.usedLength[t] = int32_t(bytes.size());
        trackChanged(t);
    }

    // Plays the song as the Play button does and waits until the transport is idle again.
    bool playToEnd(uint32_t timeoutMs = 20000) {
        startPlay();
        return waitIdle(timeoutMs);
    }

    bool waitIdle(uint32_t timeoutMs = 20000) {
        uint32_t start = timerCounter();
        while (timerCounter() - start < timeoutMs) {
            pumpMessages();
            if (!playThreadRunning() && transport.transportMode == MODE_IDLE) {
                joinPlayThread();
                pumpMessages();
                return true;
            }
            sleepMilliseconds(2);
        }
        return false;
    }

    // Messages sent, split at status bytes; marks (F8 F9 FC) and the final all-notes-off are kept.
    std::vector<SentMessage> messages() {
        std::lock_guard<std::mutex> lock(sent.mutex);
        std::vector<SentMessage> out;
        for (const SentBuffer& b : sent.buffers) {
            for (uint8_t byte : b.bytes) {
                if (byte >= 0x80 || out.empty()) out.push_back({{}, b.timeNs});
                out.back().bytes.push_back(byte);
            }
        }
        return out;
    }

    // Channel messages only (no marks, no all-notes-off controller 0x7B, and not the note offs of
    // the release that follows it).
    std::vector<SentMessage> channelMessages() {
        std::vector<SentMessage> out;
        bool release = false;
        for (SentMessage& m : messages()) {
            uint8_t s = m.bytes[0];
            if (s >= 0xF0) continue;
            if ((s & 0xF0) == 0xB0 && m.bytes.size() >= 2 && m.bytes[1] == 0x7B) {
                release = true;
                continue;
            }
            if (release && isRelease(m.bytes)) continue;
            release = false;
            out.push_back(m);
        }
        return out;
    }

    // Note offs at velocity 64 in running status.
    static bool isRelease(const std::vector<uint8_t>& m) {
        if ((m[0] & 0xF0) != 0x80 || m.size() < 3 || m.size() % 2 == 0) return false;
        for (size_t i = 2; i < m.size(); i += 2)
            if (m[i] != 0x40) return false;
        return true;
    }

    std::vector<ScriptedBox> boxes() { return scriptedBoxes(); }

    size_t countNotes(uint32_t msg, MParam mp1) {
        pumpMessages();
        size_t n = 0;
        for (const RecordedMessage& m : notes)
            if (m.msg == msg && m.mp1 == mp1) ++n;
        return n;
    }

    SendRecord sent;
    std::vector<RecordedMessage> notes;
};

inline double msBetween(const SentMessage& a, const SentMessage& b) { return double(b.timeNs - a.timeNs) / 1e6; }

}  // namespace vrl::test
