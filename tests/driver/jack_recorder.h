// A JACK client of the test's own that records the MIDI its input port receives, with frame times.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/driver/jack_rig.h"

namespace vrl::test {

// What the test's input port received, with frame times; written by the JACK process thread.
struct JackRecorder {
    // Fixed arrays keep the JACK thread from allocating memory. Once they are full, further events
    // are dropped without a sign.
    static constexpr int CAPACITY = 16384;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    uint32_t frame[CAPACITY] = {};
    uint8_t bytes[CAPACITY][3] = {};
    // Entries below count are complete: process fills them first and then stores count with
    // release. A reader should load it with acquire before it looks at frame or bytes.
    std::atomic<int> count{0};

    ~JackRecorder() {
        if (client != nullptr) jack_client_close(client);
    }
    static int process(jack_nframes_t frames, void* self) {
        auto& r = *static_cast<JackRecorder*>(self);
        void* buffer = jack_port_get_buffer(r.port, frames);
        const jack_nframes_t start = jack_last_frame_time(r.client);
        const uint32_t n = jack_midi_get_event_count(buffer);
        int at = r.count.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < n && at < CAPACITY; ++i) {
            jack_midi_event_t e;
            // Empty events and those longer than three bytes, such as most SysEx, are skipped and
            // take no entry.
            if (jack_midi_event_get(&e, buffer, i) != 0 || e.size == 0 || e.size > 3) continue;
            // e.time counts from the start of the cycle: a start of 2048 and an offset of 10 give
            // 2058.
            r.frame[at] = start + e.time;
            // Short messages are filled up with zeros and their length is not kept: C0 05 is
            // stored as C0 05 00.
            for (size_t k = 0; k < 3; ++k) r.bytes[at][k] = k < e.size ? e.buffer[k] : 0;
            ++at;
        }
        r.count.store(at, std::memory_order_release);
        return 0;
    }
    ::testing::AssertionResult open(JackServer& server) {
        client = server.connect("vrlrec");
        if (client == nullptr) return ::testing::AssertionFailure() << "the dummy JACK server did not answer";
        port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port == nullptr) return ::testing::AssertionFailure() << "no input port";
        jack_set_process_callback(client, process, this);
        if (jack_activate(client) != 0) return ::testing::AssertionFailure() << "not activated";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace vrl::test
