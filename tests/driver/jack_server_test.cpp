// JACK servers that come and go under a running driver: it says so once, keeps serving its socket,
// and comes back with its ports connected by the same rule; a driver started before any server
// takes the server when it starts.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devproto/client.h"
#include "tests/driver/jack_rig.h"
#include "tests/support/vorlane_process.h"

namespace vrl {
namespace {

using test::JackServer;
using test::waitUntil;

// A client of the test's own with one input port; counts the note ons that arrive.
struct Ear {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<int> notes{0};
    ~Ear() { close(); }
    // May be called again, as the destructor does after an explicit close: the null client marks
    // it as done. The port belongs to the client and must not be used afterwards.
    void close() {
        if (client != nullptr) jack_client_close(client);
        client = nullptr;
    }
    static int process(jack_nframes_t frames, void* self) {
        auto& e = *static_cast<Ear*>(self);
        void* buffer = jack_port_get_buffer(e.port, frames);
        const uint32_t n = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            // A note on with velocity 0 means note off in MIDI, so it isn't counted. The mask
            // accepts any channel.
            if (jack_midi_event_get(&ev, buffer, i) == 0 && ev.size == 3 && (ev.buffer[0] & 0xF0) == 0x90 && ev.buffer[2] > 0)
                e.notes.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }
    bool open(JackServer& server) {
        client = server.connect("vrlear");
        if (client == nullptr) return false;
        port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, process, this);
        // The callback is set before activation, because cycles may start at once and JACK refuses
        // to change it on an active client.
        return port != nullptr && jack_activate(client) == 0;
    }
};

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Sends notes until `wanted` have arrived at the ear; the number that arrived.
int sendNotes(int32_t fd, Ear& ear, int wanted) {
    // Notes of earlier plays are in the counter already, so only the difference counts.
    const int before = ear.notes.load();
    // At most 200 sends 20 ms apart, about four seconds, since a fresh connection may not carry
    // data yet. A note still on its way can arrive after the check, so the result may exceed
    // wanted and callers compare with GE.
    for (int i = 0; i < 200 && ear.notes.load() - before < wanted; ++i) {
        // A note on and the note off for the same key, 60 to 71 in turn; the ear counts one for
        // each pair. A failed send returns -1, which fails the callers' comparison.
        const uint8_t note[] = {0x90, uint8_t(60 + i % 12), 0x40, 0x80, uint8_t(60 + i % 12), 0x40};
        if (deviceSend(fd, FN_SEND_MIDI, note, sizeof note).status != ST_DONE) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ear.notes.load() - before;
}

TEST(JackServerComesAndGoes, TheDriverWaitsSaysSoOnceAndComesBackConnected) {
    std::string jackd;
    if (!test::findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    jack_set_error_function(test::quietJack);
    jack_set_info_function(test::quietJack);
    JackServer server(jackd, "256");
    auto ear = std::make_unique<Ear>();
    ASSERT_TRUE(ear->open(server));
    test::VorlaneProcess driver;
    ASSERT_TRUE(test::startOn(server, driver, {"--midi-out", "jack:vrlear:in", "--midi-in", "none"})) << driver.file("stderr");
    ASSERT_TRUE(waitUntil([&] { return jack_port_connected(ear->port) > 0; })) << driver.file("stderr");
    const int32_t fd = deviceConnect(driver.socket.c_str());
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    EXPECT_GE(sendNotes(fd, *ear, 3), 3);

    // The peer goes away and comes back: one line each.
    ear->close();
    const std::string gone = "vorlane: JACK: MIDI Out's peer vrlear:in went away; waiting for a port containing \"vrlear:in\"\n";
    EXPECT_TRUE(waitUntil([&] { return driver.file("stderr").find(gone) != std::string::npos; })) << driver.file("stderr");
    // The old ear was closed above, so the name vrlear is free again and the driver can find the
    // same port name. The new ear's counter starts at 0.
    ear = std::make_unique<Ear>();
    ASSERT_TRUE(ear->open(server));
    EXPECT_TRUE(waitUntil([&] { return jack_port_connected(ear->port) > 0; })) << driver.file("stderr");
    EXPECT_GE(sendNotes(fd, *ear, 3), 3);
    // The ear has been connected twice by now, yet one line is expected: the connection made at
    // the driver's start is not reported in these words.
    EXPECT_EQ(count(driver.file("stderr"), "vorlane: JACK: MIDI Out connected to vrlear:in\n"), 1u) << driver.file("stderr");

    // The server dies: said once; the socket keeps serving.
    ear.reset();
    server.stop(SIGKILL);
    const std::string away = "vorlane: JACK: the server went away; waiting for it\n";
    EXPECT_TRUE(waitUntil([&] { return driver.file("stderr").find(away) != std::string::npos; })) << driver.file("stderr");
    const uint8_t note[] = {0x90, 0x40, 0x40, 0x80, 0x40, 0x40};
    // With no server running, the request must still be answered as done; whether the note goes
    // anywhere is not checked.
    EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, note, sizeof note).status, ST_DONE);
    // Time for a repeated message to show up, as the line has been seen once already.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(count(driver.file("stderr"), away), 1u) << driver.file("stderr");

    // A server of the same name again: the client, its port and the connection come back.
    server.start();
    ear = std::make_unique<Ear>();
    ASSERT_TRUE(ear->open(server));
    EXPECT_TRUE(waitUntil([&] { return jack_port_connected(ear->port) > 0; })) << driver.file("stderr");
    // The test makes no connection itself: the driver has to apply its jack:vrlear:in choice
    // again.
    EXPECT_TRUE(jack_port_connected_to(ear->port, "VORLANE:VORLANE MIDI Out"));
    EXPECT_NE(driver.file("stderr").find("vorlane: JACK: the server is back;"), std::string::npos) << driver.file("stderr");
    EXPECT_GE(sendNotes(fd, *ear, 3), 3) << "the second play arrives";
    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

TEST(JackServerComesAndGoes, ADriverStartedBeforeAnyServerTakesItWhenItStarts) {
    std::string jackd;
    if (!test::findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "an ALSA sequencer is there: the automatic wires take it";
    jack_set_error_function(test::quietJack);
    jack_set_info_function(test::quietJack);
    // With later set, the constructor only picks a name and starts no jackd. startOn needs that
    // name to tell the driver which server to wait for.
    JackServer server(jackd, "256", true);
    test::VorlaneProcess driver;
    ASSERT_TRUE(test::startOn(server, driver, {})) << driver.file("stderr");
    EXPECT_NE(driver.file("stderr").find("no ALSA sequencer and no JACK server yet: MIDI OUT and MIDI IN wait for one"),
              std::string::npos)
        << driver.file("stderr");
    server.start();
    auto ear = std::make_unique<Ear>();
    // No wait is needed after start(), since connect polls until jackd answers or 30 seconds have
    // passed.
    ASSERT_TRUE(ear->open(server));
    ASSERT_TRUE(waitUntil([&] {
        const char** ours = jack_get_ports(ear->client, "^VORLANE:", JACK_DEFAULT_MIDI_TYPE, 0);
        // The list ends with a null pointer and is itself null when nothing matches, so ours[1]
        // may be read only after ours[0] proved non-null.
        const bool both = ours != nullptr && ours[0] != nullptr && ours[1] != nullptr;
        if (ours != nullptr) jack_free(ours);
        return both;
    })) << driver.file("stderr");
    // The driver was started without options and so has no port name to look for; the test makes
    // the connection itself.
    ASSERT_EQ(jack_connect(ear->client, "VORLANE:VORLANE MIDI Out", "vrlear:in"), 0);
    const int32_t fd = deviceConnect(driver.socket.c_str());
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    EXPECT_GE(sendNotes(fd, *ear, 3), 3);
    // A first server is announced in other words than a returning one, which the test above
    // expects as "the server is back;".
    EXPECT_NE(driver.file("stderr").find("vorlane: JACK: a server answers;"), std::string::npos) << driver.file("stderr");
    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

}  // namespace
}  // namespace vrl
