// --midi-out jack: a note sent through the driver arrives at a JACK MIDI port of the test, on a
// dummy JACK server of the test's own.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devproto/client.h"
#include "driver/host/jack_wire.h"
#include "tests/driver/jack_rig.h"
#include "tests/support/vorlane_process.h"

#if defined(__SANITIZE_THREAD__)
// libjack's lock-free ring buffers are not instrumented; their reads and writes look like races.
extern "C" const char* __tsan_default_suppressions() { return "race:libjack.so.0\nrace:jack_ringbuffer_*\n"; }
#endif

namespace vrl {
namespace {

using test::findJackd;
using test::JackServer;
using test::startOn;

void quiet(const char*) {}

// Events the test's input port received; written by the JACK process thread.
struct Received {
    static constexpr int CAPACITY = 256;
    uint8_t bytes[CAPACITY][3] = {};
    uint8_t sizes[CAPACITY] = {};
    int cycle[CAPACITY] = {};  // the JACK cycle it came in
    std::atomic<int> count{0};
    std::atomic<int> cycles{0};
    jack_port_t* port = nullptr;
};

int process(jack_nframes_t frames, void* arg) {
    Received& r = *static_cast<Received*>(arg);
    const int cycle = r.cycles.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(r.port, frames);
    uint32_t n = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < n; ++i) {
        jack_midi_event_t ev;
        if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
        int at = r.count.load(std::memory_order_relaxed);
        if (at >= Received::CAPACITY) break;
        r.sizes[at] = static_cast<uint8_t>(ev.size < 3 ? ev.size : 3);
        r.cycle[at] = cycle;
        for (size_t k = 0; k < r.sizes[at]; ++k) r.bytes[at][k] = ev.buffer[k];
        r.count.store(at + 1, std::memory_order_release);
    }
    return 0;
}

// The test's client with an input port connected to the driver's output, which it waits for.
struct Listener {
    jack_client_t* client = nullptr;
    Received received;
    ~Listener() {
        if (client != nullptr) jack_client_close(client);
    }
    ::testing::AssertionResult open(JackServer& server) {
        client = server.connect("vrltest");
        if (client == nullptr) return ::testing::AssertionFailure() << "the dummy JACK server did not answer";
        received.port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (received.port == nullptr) return ::testing::AssertionFailure() << "no input port";
        jack_set_process_callback(client, process, &received);
        if (jack_activate(client) != 0) return ::testing::AssertionFailure() << "not activated";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult connectFromDriver() {
        std::string source;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (source.empty() && std::chrono::steady_clock::now() < deadline) {
            const char** ports = jack_get_ports(client, "VORLANE MIDI Out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
            if (ports != nullptr && ports[0] != nullptr) source = ports[0];
            if (ports != nullptr) jack_free(ports);
            if (source.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (source.empty()) return ::testing::AssertionFailure() << "the driver's JACK port did not appear";
        if (jack_connect(client, source.c_str(), jack_port_name(received.port)) != 0)
            return ::testing::AssertionFailure() << "not connected";
        return ::testing::AssertionSuccess();
    }
};

TEST(JackWire, NoteArrivesAtAJackPort) {
    std::string jackd;
    if (!findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    JackServer server(jackd);
    Listener listener;
    ASSERT_TRUE(listener.open(server));
    Received& received = listener.received;
    test::VorlaneProcess driver;
    ASSERT_TRUE(startOn(server, driver, {"--midi-out", "jack", "--midi-in", "none"})) << driver.file("stderr");
    ASSERT_TRUE(listener.connectFromDriver());

    int32_t fd = deviceConnect(driver.socket.c_str());
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    const uint8_t note[] = {0x90, 0x3C, 0x40, 0x3C, 0x00};
    const uint8_t first[] = {0x90, 0x3C, 0x40};
    const uint8_t second[] = {0x90, 0x3C, 0x00};  // the running-status message arrives complete
    // The first received event that begins a note; -1 while none has come with the event after it.
    // The two messages of one send may fall into two JACK cycles, and a new connection may begin to
    // carry data between them: what arrives first can be the second message of an earlier send.
    auto wholeNote = [&] {
        const int n = received.count.load(std::memory_order_acquire);
        for (int i = 0; i + 1 < n; ++i)
            if (received.sizes[i] == 3 && std::memcmp(received.bytes[i], first, 3) == 0) return i;
        return -1;
    };
    // A new connection may take a few JACK cycles to carry data: send until the note gets through.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wholeNote() < 0 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, note, 5).status, ST_DONE);
        for (int i = 0; i < 25 && wholeNote() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int at = wholeNote();
    ASSERT_GE(at, 0) << "two whole messages; received " << received.count.load() << ", cycles " << received.cycles.load()
        << ", connected " << jack_port_connected(received.port) << "\n" << driver.file("stderr");
    EXPECT_LE(at, 1) << "only the second message of a send may come before a whole one";
    EXPECT_EQ(received.sizes[at + 1], 3);
    EXPECT_EQ(std::memcmp(received.bytes[at + 1], second, 3), 0);

    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

// The messages of one run (one request's bytes) go out in one JACK cycle, however long the run took.
TEST(JackWire, ARunsMessagesGoOutInOneCycle) {
    std::string jackd;
    if (!findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    JackServer server(jackd, "64");  // 1.3 ms cycles
    Listener listener;
    ASSERT_TRUE(listener.open(server));
    Received& received = listener.received;
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    JackWire wire;
    std::string message;
    const int32_t opened = wire.openOut("vrltest:in", message);
    unsetenv("JACK_DEFAULT_SERVER");
    ASSERT_EQ(opened, 0) << message;
    auto put = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) wire.put(b);
    };
    auto waitFor = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.count.load(std::memory_order_acquire) < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return received.count.load(std::memory_order_acquire) >= count;
    };
    // A new connection may take a few cycles to carry data.
    for (int i = 0; i < 400 && received.count.load(std::memory_order_acquire) == 0; ++i) {
        put({0x90, 0x30, 0x01});
        wire.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(waitFor(1)) << "nothing arrived";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int from = received.count.load(std::memory_order_acquire);
    for (int round = 0; round < 3; ++round) {
        const int at = from + 3 * round;
        put({0x90, 0x3C, 0x40});
        // Several cycles pass before the run's last messages are put.
        const int cycles = received.cycles.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.cycles.load() < cycles + 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(received.cycles.load(), cycles + 3) << "the JACK server stopped its cycles";
        put({0x3E, 0x40, 0x80, 0x3C, 0x00});
        wire.flush();
        ASSERT_TRUE(waitFor(at + 3)) << "round " << round;
        EXPECT_EQ(received.cycle[at + 1], received.cycle[at]) << "round " << round;
        EXPECT_EQ(received.cycle[at + 2], received.cycle[at]) << "round " << round;
        EXPECT_EQ(received.bytes[at + 1][1], 0x3E) << "running status is sent whole";
    }
    wire.close();
}

// The test's client for the late ports: what arrives at its input, and a note to send from its output.
struct LatePorts {
    Received received;
    jack_port_t* out = nullptr;
    std::atomic<int> toSend{0};
};

int lateProcess(jack_nframes_t frames, void* arg) {
    auto& p = *static_cast<LatePorts*>(arg);
    (void)process(frames, &p.received);
    void* buffer = jack_port_get_buffer(p.out, frames);
    jack_midi_clear_buffer(buffer);
    if (p.toSend.load(std::memory_order_acquire) > 0) {
        const jack_midi_data_t note[] = {0x91, 0x40, 0x50};
        if (jack_midi_event_write(buffer, 0, note, 3) == 0) p.toSend.fetch_sub(1, std::memory_order_acq_rel);
    }
    return 0;
}

// jack:NAME with no such port yet: one client "VORLANE" with both ports waits, says so in one line,
// and connects each port when a fitting port appears (a synth started after the driver).
TEST(JackWire, PortsThatAppearLaterAreConnectedThen) {
    std::string jackd;
    if (!findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    JackServer server(jackd);
    jack_client_t* client = server.connect("vrltest");
    ASSERT_NE(client, nullptr) << "the dummy JACK server did not answer";
    struct Closer {
        jack_client_t* c;
        ~Closer() { jack_client_close(c); }
    } closer{client};

    test::VorlaneProcess driver;
    ASSERT_TRUE(startOn(server, driver, {"--midi-out", "jack:late", "--midi-in", "jack:late"})) << driver.file("stderr");
    EXPECT_NE(driver.file("stderr").find(
                  "vorlane: JACK: MIDI Out waits for a port containing \"late\", MIDI In waits for a port containing "
                  "\"late\"\n"),
              std::string::npos)
        << driver.file("stderr");

    const char** ours = jack_get_ports(client, "^VORLANE:", JACK_DEFAULT_MIDI_TYPE, 0);
    std::vector<std::string> names;
    for (const char** p = ours; p != nullptr && *p != nullptr; ++p) names.push_back(*p);
    if (ours != nullptr) jack_free(ours);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VORLANE:VORLANE MIDI In", "VORLANE:VORLANE MIDI Out"}))
        << "one client with both ports";

    // Now the synth's ports appear.
    LatePorts late;
    late.received.port = jack_port_register(client, "late-in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    late.out = jack_port_register(client, "late-out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_NE(late.received.port, nullptr);
    ASSERT_NE(late.out, nullptr);
    jack_set_process_callback(client, lateProcess, &late);
    ASSERT_EQ(jack_activate(client), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((jack_port_connected(late.received.port) == 0 || jack_port_connected(late.out) == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(jack_port_connected_to(late.received.port, "VORLANE:VORLANE MIDI Out")) << driver.file("stderr");
    EXPECT_TRUE(jack_port_connected_to(late.out, "VORLANE:VORLANE MIDI In")) << driver.file("stderr");

    // Both ways carry MIDI: a note out through the driver, a note in read from it.
    int32_t fd = deviceConnect(driver.socket.c_str());
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    (void)deviceCommand(fd, 0x8B);  // MIDI data to the host
    const uint8_t note[] = {0x90, 0x3C, 0x40};
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (late.received.count.load(std::memory_order_acquire) < 1 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, note, 3).status, ST_DONE);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(late.received.count.load(std::memory_order_acquire), 1);
    EXPECT_EQ(std::memcmp(late.received.bytes[0], note, 3), 0);
    late.toSend = 1;
    uint8_t in[250];
    const DeviceResult r = deviceRead(fd, in, sizeof in);
    ASSERT_GE(r.count, 3) << std::hex << r.status;
    EXPECT_EQ(std::vector<uint8_t>(in, in + 3), (std::vector<uint8_t>{0x91, 0x40, 0x50}));
    EXPECT_NE(driver.file("stderr").find("vorlane: JACK: MIDI Out connected to vrltest:late-in\n"), std::string::npos)
        << driver.file("stderr");
    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

}  // namespace
}  // namespace vrl
