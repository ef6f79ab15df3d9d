// --midi-out alsa / --midi-in alsa: one sequencer client "VORLANE" whose ports connect to a client of
// the test's own when its ports appear, and again when one goes and comes back. Needs /dev/snd/seq.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/host/alsa_wire.h"

namespace vrl {
namespace {

// Checks the ALSA wire against a live sequencer where the device node exists, and only its error
// texts where it does not; the time stamp and ledger tests need no sequencer. In the live test a
// second client creates ports, waitFor polls wire.connections() until the wire reports the link,
// and only then do bytes travel: out through wire.put to TestClient::next, in through noteFrom to
// the Collected sink. That order matters, because an event sent before the subscription exists
// reaches nobody.
bool haveSequencer() { return access("/dev/snd/seq", F_OK) == 0; }

// The lock lets receive run on another thread while the test polls take.
struct Collected final : MidiInSink {
    std::mutex lock;
    std::vector<uint8_t> bytes;
    void receive(const uint8_t* data, size_t count) override {
        std::lock_guard<std::mutex> lk(lock);
        bytes.insert(bytes.end(), data, data + count);
    }
    std::vector<uint8_t> take() {
        std::lock_guard<std::mutex> lk(lock);
        // Swaps in an empty vector under the lock, so each byte is handed out once and none is
        // lost between copying and clearing.
        return std::exchange(bytes, {});
    }
};

// A second sequencer client: the synth or device that appears after the driver.
struct TestClient {
    snd_seq_t* seq = nullptr;
    // The process id keeps the name unique, so that a test running at the same time does not match
    // these ports in its search by name.
    std::string name = "vrltest-" + std::to_string(getpid());
    TestClient() {
        // Opened non-blocking so that reading an event returns at once when there is none;
        // otherwise next() could not keep its deadline. On failure seq stays null, which the
        // destructor allows for.
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) seq = nullptr;
        if (seq != nullptr) snd_seq_set_client_name(seq, name.c_str());
    }
    ~TestClient() {
        if (seq != nullptr) snd_seq_close(seq);
    }
    int port(const char* portName, unsigned caps) {
        return snd_seq_create_simple_port(seq, portName, caps,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    // The next event at any port of ours, or nullptr after two seconds.
    snd_seq_event_t* next() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            snd_seq_event_t* event = nullptr;
            // The event lives in the sequencer handle's own buffer: the caller does not free it
            // and must read it before the next call of next().
            if (snd_seq_event_input(seq, &event) >= 0 && event != nullptr) return event;
            pollfd fds[4];
            const int n = snd_seq_poll_descriptors(seq, fds, 4, POLLIN);
            (void)poll(fds, nfds_t(n), 50);
        }
        return nullptr;
    }
    // Addressed to the subscribers of the port and sent directly, past any queue and the output
    // buffer, so no drain is needed. The channel is 1, counted from 0, and so the sink must see
    // the status byte 0x91.
    void noteFrom(int port) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_noteon(&event, 1, 0x40, 0x50);
        ASSERT_GE(snd_seq_event_output_direct(seq, &event), 0);
    }
};

// The link is made in the background, so the text is polled for up to five seconds. The text must
// belong to the awaited state alone, or an older state ends the wait too early.
bool waitFor(AlsaWire& wire, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (wire.connections().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void sendBytes(AlsaWire& wire, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) wire.put(b);
}

std::vector<std::string> portsOf(snd_seq_t* seq, int client) {
    std::vector<std::string> names;
    snd_seq_port_info_t* port;
    snd_seq_port_info_alloca(&port);
    snd_seq_port_info_set_client(port, client);
    // Starting from -1 makes the query begin with the client's first port.
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(port);
        // Lists only ports that others can subscribe to. The names are sorted below so that the
        // result does not depend on the order of creation.
        if ((caps & (SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE)) != 0) {
            names.push_back(snd_seq_port_info_get_name(port));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AlsaWire, WithoutASequencerOpeningFailsClearly) {
    if (haveSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    AlsaWire wire;
    std::string message;
    EXPECT_EQ(wire.openOut("", message), 1);
    EXPECT_NE(message.find("ALSA: the sequencer is not available"), std::string::npos) << message;
    Collected sink;
    // Emptied so that the second text has to come from openIn and cannot be left over from
    // openOut.
    message.clear();
    EXPECT_EQ(wire.openIn("synth", sink, message), 1);
    EXPECT_NE(message.find("ALSA: the sequencer is not available"), std::string::npos) << message;
    wire.put(0x90);  // a closed wire drops bytes
}

// alsa:NAME with no such port yet: both ports wait, connect when the test's ports appear, carry MIDI
// both ways, and connect again when the playback port goes and comes back (a device replugged).
TEST(AlsaWire, PortsThatAppearLaterAreConnectedThen) {
    if (!haveSequencer()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
    TestClient synth;
    ASSERT_NE(synth.seq, nullptr);
    AlsaWire wire;
    Collected sink;
    std::string message;
    // Having no matching port yet is not an error: the call returns 0 and the wire waits.
    ASSERT_EQ(wire.openOut(synth.name, message), 0) << message;
    ASSERT_EQ(wire.openIn(synth.name, sink, message), 0) << message;
    EXPECT_EQ(wire.connections(), "ALSA: MIDI Out waits for a port containing \"" + synth.name +
                                      "\", MIDI In waits for a port containing \"" + synth.name + "\"");

    // The directions are those of the synth: MIDI Out needs a port that can be written to, MIDI In
    // one that can be read from.
    const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    int lateIn = synth.port("late-in", writable);
    const int lateOut = synth.port("late-out", readable);
    ASSERT_GE(lateIn, 0);
    ASSERT_GE(lateOut, 0);
    ASSERT_TRUE(waitFor(wire, "MIDI Out to " + synth.name + ":late-in")) << wire.connections();
    ASSERT_TRUE(waitFor(wire, "MIDI In from " + synth.name + ":late-out")) << wire.connections();

    sendBytes(wire, {0x90, 0x3C, 0x40});
    snd_seq_event_t* event = synth.next();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(event->data.note.channel, 0);
    EXPECT_EQ(event->data.note.note, 0x3C);
    EXPECT_EQ(event->data.note.velocity, 0x40);
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    // The source address of the received event leads to the wire's client, whose number the test
    // could not know beforehand.
    ASSERT_EQ(snd_seq_get_any_client_info(synth.seq, event->source.client, info), 0);
    EXPECT_STREQ(snd_seq_client_info_get_name(info), "VORLANE");
    EXPECT_EQ(portsOf(synth.seq, event->source.client),
              (std::vector<std::string>{"VORLANE MIDI In", "VORLANE MIDI Out"}))
        << "one client with both ports";

    // A System Exclusive message arrives whole.
    const std::vector<uint8_t> sysex{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    sendBytes(wire, sysex);
    event = synth.next();
    ASSERT_NE(event, nullptr);
    // Must hold before the next lines: only an event with variable data has a valid ext pointer
    // and length.
    ASSERT_EQ(event->type, SND_SEQ_EVENT_SYSEX);
    const auto* at = static_cast<const uint8_t*>(event->data.ext.ptr);
    EXPECT_EQ(std::vector<uint8_t>(at, at + event->data.ext.len), sysex);

    synth.noteFrom(lateOut);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<uint8_t> in;
    // The three bytes may come in pieces, so they are gathered over several takes until all are
    // there or two seconds have passed.
    while (in.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        const std::vector<uint8_t> more = sink.take();
        in.insert(in.end(), more.begin(), more.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(in, (std::vector<uint8_t>{0x91, 0x40, 0x50}));

    // The playback port goes and comes back.
    ASSERT_EQ(snd_seq_delete_simple_port(synth.seq, lateIn), 0);
    // The loss has to be seen first. Without this wait the old "MIDI Out to" text could still
    // stand, and the wait for the new connection would succeed before there is one.
    ASSERT_TRUE(waitFor(wire, "MIDI Out waits for a port containing")) << wire.connections();
    lateIn = synth.port("late-in", writable);
    ASSERT_GE(lateIn, 0);
    ASSERT_TRUE(waitFor(wire, "MIDI Out to " + synth.name + ":late-in")) << wire.connections();
    sendBytes(wire, {0x80, 0x3C, 0x00});
    event = synth.next();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, SND_SEQ_EVENT_NOTEOFF);
    EXPECT_EQ(event->data.note.note, 0x3C);
    // sink is declared after wire and so is destroyed before it; the wire is closed while sink
    // still exists.
    wire.close();
}

}  // namespace
}  // namespace vrl

namespace vrl {
namespace {

// What runs without /dev/snd/seq: the stamps of timed messages, and what a drop ends.
TEST(AlsaTimedOutput, DeadlinesBecomeQueueTimes) {
    // A queue time is the deadline less the queue's start, split into seconds and nanoseconds:
    // 2500000001 - 1000000000 = 1500000001, which is 1 s and 500000001 ns. A negative difference
    // becomes 0.
    const struct {
        int64_t deadline, zero;
        unsigned sec, nsec;
    } cases[] = {
        {5000000000, 2000000000, 3, 0},
        {2500000001, 1000000000, 1, 500000001},
        {1000, 2000, 0, 0},  // before the queue started: at once
    };
    for (const auto& c : cases) {
        const snd_seq_real_time_t t = queueTimeOf(c.deadline, c.zero);
        EXPECT_EQ(t.tv_sec, c.sec);
        EXPECT_EQ(t.tv_nsec, c.nsec);
    }
}

TEST(AlsaTimedOutput, ADropEndsWhatADroppedMessageWouldHaveEnded) {
    using Bytes = std::vector<uint8_t>;
    struct Handed {
        Bytes bytes;
        int64_t deadline;  // 0: at once
    };
    // With the drop at 20, a message due at 10 has sounded and one due at 50 is forgotten. In the
    // first case note 60 is on and has lost its note off, so the drop supplies 80 3C 40 and
    // returns 50. If the note on is forgotten as well, nothing needs ending; if nothing is
    // forgotten, the result is 0.
    const struct {
        const char* name;
        std::vector<Handed> handed;
        int64_t dropAt;
        Bytes ended;
        int64_t droppedFrom;  // the earliest deadline forgotten
    } cases[] = {
        {"a note off not yet due", {{{0x90, 60, 100}, 10}, {{0x80, 60, 64}, 50}}, 20, {0x80, 60, 0x40}, 50},
        {"a note off by velocity 0", {{{0x91, 61, 100}, 10}, {{0x91, 61, 0}, 50}}, 20, {0x81, 61, 0x40}, 50},
        {"a note on not yet due never sounded", {{{0x90, 62, 100}, 50}, {{0x80, 62, 64}, 60}}, 20, {}, 50},
        {"what sounded before the drop", {{{0x90, 63, 100}, 10}, {{0x80, 63, 64}, 15}}, 20, {}, 0},
        {"a sustain off", {{{0xB2, 64, 127}, 0}, {{0xB2, 64, 0}, 50}}, 20, {0xB2, 64, 0}, 50},
        {"untimed messages sound at once", {{{0x90, 65, 100}, 0}, {{0x80, 65, 64}, 0}}, 20, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimedLedger ledger;
        int64_t now = 0;
        // The time of handing over runs 0, 1, ahead of the timed deadlines, so whether a message
        // has sounded is decided at the drop.
        for (const Handed& h : c.handed) ledger.handed(h.bytes.data(), uint32_t(h.bytes.size()), h.deadline, now++);
        Bytes ended;
        // The ledger makes these messages itself, three bytes each. The note offs carry velocity
        // 0x40 even where the forgotten one was a note on with velocity 0.
        EXPECT_EQ(ledger.drop(c.dropAt, [&](const uint8_t* off) { ended.insert(ended.end(), off, off + 3); }),
                  c.droppedFrom);
        EXPECT_EQ(ended, c.ended);
        EXPECT_FALSE(anySounding(ledger.sounded())) << "nothing left on";
        ended.clear();
        // This drop comes at 120, later than every deadline in the table, so a message still kept
        // in the ledger would now count as sounded and show up here.
        EXPECT_EQ(ledger.drop(c.dropAt + 100, [&](const uint8_t* off) { ended.insert(ended.end(), off, off + 3); }), 0);
        EXPECT_TRUE(ended.empty()) << "a second drop finds nothing";
    }
}

}  // namespace
}  // namespace vrl
