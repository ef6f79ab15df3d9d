// MIDI IN from JACK faster than the program reads: the wire keeps what the interface has no room
// for and hands it over in later cycles, so dumps arrive whole.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "devproto/client.h"
#include "jack_rig.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

// A JACK client that writes `perCycle` dumps a cycle once `go` is set.
struct DumpSender {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<Bytes> dumps;
    int perCycle = 8;
    std::atomic<bool> go{false};
    // Index of the first dump not yet written. The JACK thread alone moves it on; the test reads
    // it to learn when all dumps have been handed over.
    std::atomic<size_t> next{0};

    static int process(jack_nframes_t frames, void* self) {
        auto* s = static_cast<DumpSender*>(self);
        void* buffer = jack_port_get_buffer(s->port, frames);
        jack_midi_clear_buffer(buffer);
        // The buffer is cleared even while idle, since JACK wants a MIDI output buffer cleared in
        // each cycle before anything is written to it.
        if (!s->go.load()) return 0;
        for (int k = 0; k < s->perCycle && s->next.load() < s->dumps.size(); ++k) {
            const Bytes& d = s->dumps[s->next.load()];
            // Each event goes at frame 0, which keeps the times in the order JACK requires. A
            // write that finds no room leaves next where it is, so the same dump is tried first in
            // the next cycle. With room for all, 30 dumps go out as 8, 8, 8 and 6.
            if (jack_midi_event_write(buffer, 0, d.data(), d.size()) != 0) break;
            s->next.fetch_add(1);
        }
        return 0;
    }
    bool open(test::JackServer& server) {
        client = server.connect("vrlsend");
        if (client == nullptr) return false;
        port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, process, this);
        // A failed port registration leaves the client inactive, so process never runs with a null
        // port.
        return port != nullptr && jack_activate(client) == 0;
    }
    ~DumpSender() {
        if (client != nullptr) jack_client_close(client);
    }
};

TEST(JackInput, DumpsFasterThanTheReaderArriveWhole) {
    std::string jackd;
    if (!test::findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    jack_set_error_function(test::quietJack);
    jack_set_info_function(test::quietJack);
    test::JackServer server(jackd, "1024");
    // Declared after the server, so its client is closed before the server is stopped.
    auto sender = std::make_unique<DumpSender>();
    Bytes all;
    for (int n = 0; n < 30; ++n) {
        Bytes m{0xF0, 0x43, 0x00, 0x09};
        // Index 4 to 998 gives 995 data bytes, 1000 with the four before and the 0xF7 after. The
        // mask keeps them below 0x80, as SysEx data must be. The first is 12 in dump 0 and 25 in
        // dump 1, so a lost or swapped dump shows in the comparison.
        for (size_t i = 4; i + 1 < 1000; ++i) m.push_back(uint8_t((i * 3 + size_t(n) * 13) & 0x7F));
        m.push_back(0xF7);
        all.insert(all.end(), m.begin(), m.end());
        sender->dumps.push_back(m);
    }
    ASSERT_TRUE(sender->open(server));
    test::VorlaneProcess driver;
    ASSERT_TRUE(test::startOn(server, driver, {"--midi-out", "none", "--midi-in", "jack:vrlsend:out"}))
        << driver.file("stderr");
    // Whatever is written before the connection exists reaches nobody, so go must wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return jack_port_connected(sender->port) > 0; })) << driver.file("stderr");
    const int32_t fd = deviceConnect(driver.socket.c_str());
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    // Thirty kilobytes in four cycles, while nobody reads: far more than the interface holds.
    sender->go = true;
    ASSERT_TRUE(test::waitUntil([&] { return sender->next.load() == sender->dumps.size(); }));
    // next counts what was written to the port, not what the driver took in; the pause lets the
    // dumps pile up there before the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The reads run in a thread of their own, so that the test can put a limit on them if bytes
    // are missing.
    auto reader = std::async(std::launch::async, [&] {
        Bytes got;
        uint8_t buf[250];
        while (got.size() < all.size()) {
            const DeviceResult r = deviceRead(fd, buf, 250);
            if (r.status != ST_DONE) break;
            got.insert(got.end(), buf, buf + r.count);
        }
        return got;
    });
    // Shutting the socket down ends a read that is blocked on it; otherwise get() below would wait
    // without end.
    if (reader.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) ::shutdown(fd, SHUT_RDWR);
    const Bytes got = reader.get();
    EXPECT_EQ(got.size(), all.size());
    EXPECT_TRUE(got == all) << "the dumps arrived changed";
    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

}  // namespace
}  // namespace vrl
