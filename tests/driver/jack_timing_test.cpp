// A song played by vrltool through the driver's JACK wire, as a JACK client of the test's own hears
// it: every note at its place on the song's timeline whatever the period, and a stop that leaves
// nothing sounding.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "devproto/client.h"
#include "platform/byte_order.h"
#include "platform/timer.h"
#include "tests/driver/jack_recorder.h"
#include "tests/driver/jack_rig.h"
#include "tests/support/vorlane_process.h"

namespace vrl {
namespace {

using test::JackServer;

using Recorder = test::JackRecorder;

// A dummy server with cycles of `period` frames, the test's recorder on it, and the driver with its
// MIDI Out connected to the recorder.
struct Rig {
    JackServer server;
    Recorder recorder;
    test::VorlaneProcess driver;
    Rig(const std::string& jackd, const char* period) : server(jackd, period) {}
    ::testing::AssertionResult start() {
        if (auto opened = recorder.open(server); !opened) return opened;
        if (!test::startOn(server, driver, {"--midi-out", "jack:vrlrec:in", "--midi-in", "none"}))
            return ::testing::AssertionFailure() << "the driver did not start\n" << driver.file("stderr");
        if (!test::waitUntil([&] { return jack_port_connected(recorder.port) > 0; }))
            return ::testing::AssertionFailure() << "not connected\n" << driver.file("stderr");
        return ::testing::AssertionSuccess();
    }
};

// jackd's path, with libjack's messages quiet; empty when it is not installed.
std::string jackdOrSkip() {
    std::string jackd;
    if (!test::findJackd(jackd)) return {};
    jack_set_error_function(test::quietJack);
    jack_set_info_function(test::quietJack);
    return jackd;
}

struct Note {
    int32_t tick;
    uint8_t channel, key;
    int32_t length;
};

void putBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void putVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t part[5];
    int n = 0;
    do {
        part[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0) out.push_back(uint8_t(part[n] | (n > 0 ? 0x80 : 0)));
}

// A format 0 file at 120 beats per minute, 120 ticks per beat, with the notes given.
void writeSong(const std::string& path, const std::vector<Note>& notes) {
    struct Ev {
        int32_t tick;
        int order;  // note offs before note ons at one tick
        uint8_t b[3];
    };
    std::vector<Ev> evs;
    for (const Note& n : notes) {
        evs.push_back({n.tick, 1, {uint8_t(0x90 | n.channel), n.key, 100}});
        evs.push_back({n.tick + n.length, 0, {uint8_t(0x80 | n.channel), n.key, 0}});
    }
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    int32_t at = 0;
    for (const Ev& e : evs) {
        putVarLen(track, uint32_t(e.tick - at));
        at = e.tick;
        track.insert(track.end(), e.b, e.b + 3);
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k'};
    putBe(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Chords of four on every 32nd, and a fifth voice on every 7th tick, off the grid.
std::vector<Note> denseSong(int32_t ticks) {
    std::vector<Note> notes;
    for (int32_t t = 0; t < ticks; t += 15)
        for (uint8_t ch = 0; ch < 4; ++ch) notes.push_back({t, ch, uint8_t(48 + ch * 5 + (t / 15) % 4), 10});
    for (int32_t t = 3; t < ticks; t += 7) notes.push_back({t, 4, uint8_t(72 + (t / 7) % 5), 5});
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });
    return notes;
}

pid_t spawnVrltool(const std::string& dir, const std::vector<std::string>& args) {
    std::fflush(nullptr);  // nothing buffered twice
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string err = dir + "/vrltool-err.txt";
        freopen("/dev/null", "w", stdout);
        freopen(err.c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(VRL_BIN_DIR "/vrltool")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Figures {
    double p50, p99, max;
};

// The note ons as received, against the song's ticks: least-squares line (offset and the server
// clock's drift), and how far each note lies off it, in milliseconds.
Figures placement(const Recorder& r, const std::vector<Note>& notes, double rate) {
    std::vector<std::pair<double, double>> points;  // tick, frame
    size_t next = 0;
    const int n = r.count.load(std::memory_order_acquire);
    for (int i = 0; i < n && next < notes.size(); ++i) {
        if ((r.bytes[i][0] & 0xF0) != 0x90 || r.bytes[i][2] == 0) continue;
        const Note& want = notes[next++];
        EXPECT_EQ(r.bytes[i][0], 0x90 | want.channel) << "note " << next;
        EXPECT_EQ(r.bytes[i][1], want.key) << "note " << next;
        points.push_back({double(want.tick), double(r.frame[i] - r.frame[0])});
    }
    EXPECT_EQ(next, notes.size()) << "every note arrived";
    double st = 0, sf = 0, stt = 0, stf = 0;
    for (auto [t, f] : points) {
        st += t;
        sf += f;
        stt += t * t;
        stf += t * f;
    }
    const double k = double(points.size());
    const double slope = (k * stf - st * sf) / (k * stt - st * st);
    const double offset = (sf - slope * st) / k;
    std::vector<double> off;
    for (auto [t, f] : points) off.push_back(std::fabs(f - (offset + slope * t)) * 1000.0 / rate);
    std::sort(off.begin(), off.end());
    if (off.empty()) return {0, 0, 0};
    auto at = [&](double q) { return off[std::min(off.size() - 1, size_t(q * double(off.size())))]; };
    return {at(0.5), at(0.99), off.back()};
}

TEST(JackTiming, EveryNoteArrivesAtItsPlaceWhateverThePeriod) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer the cycles run late: the placement says nothing";
#endif
    const std::string jackd = jackdOrSkip();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed";
    const std::vector<Note> notes = denseSong(120 * 12);  // 12 beats, 6 seconds
    for (const char* period : {"256", "1024"}) {
        SCOPED_TRACE(std::string("period ") + period);
        auto rig = std::make_unique<Rig>(jackd, period);
        ASSERT_TRUE(rig->start());
        test::VorlaneProcess& driver = rig->driver;
        const std::string song = driver.dir + "/dense.mid";
        writeSong(song, notes);
        ASSERT_EQ(waitExit(spawnVrltool(driver.dir, {"play", song, "--socket", driver.socket})), 0)
            << driver.file("vrltool-err.txt");
        // The last notes may still wait for their cycle on a loaded machine.
        const int want = int(notes.size());
        for (int i = 0; i < 100 && rig->recorder.count.load() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Figures f = placement(rig->recorder, notes, double(jack_get_sample_rate(rig->recorder.client)));
        std::printf("period %s frames: %zu notes, off the timeline p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", period,
                    notes.size(), f.p50, f.p99, f.max);
        EXPECT_LE(f.max, 0.5);
        EXPECT_EQ(driver.stop(), 0);
    }
}

// Ctrl-C in the middle of a song: every note that sounded is ended, and nothing comes after.
TEST(JackTiming, AStopInTheMiddleLeavesNothingSounding) {
    const std::string jackd = jackdOrSkip();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed";
    std::vector<Note> notes;  // long overlapping notes: many are on at any moment
    for (int32_t t = 0; t < 120 * 40; t += 20)
        for (uint8_t ch = 0; ch < 3; ++ch) notes.push_back({t, ch, uint8_t(40 + (t / 20) % 40), 90 + ch * 30});
    auto rig = std::make_unique<Rig>(jackd, "1024");
    ASSERT_TRUE(rig->start());
    test::VorlaneProcess& driver = rig->driver;
    Recorder* recorder = &rig->recorder;
    const std::string song = driver.dir + "/long.mid";
    writeSong(song, notes);
    const pid_t player = spawnVrltool(driver.dir, {"play", song, "--socket", driver.socket});
    ASSERT_TRUE(test::waitUntil([&] { return recorder->count.load() > 40; }));
    kill(player, SIGINT);
    waitExit(player);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int stoppedAt = recorder->count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder->count.load(), stoppedAt) << "nothing arrives after the stop";
    int sounding[16][128] = {};
    for (int i = 0; i < stoppedAt; ++i) {
        const uint8_t type = recorder->bytes[i][0] & 0xF0, ch = recorder->bytes[i][0] & 0x0F, key = recorder->bytes[i][1];
        if (type == 0x90 && recorder->bytes[i][2] > 0) ++sounding[ch][key];
        else if (type == 0x80 || type == 0x90) sounding[ch][key] = 0;
    }
    for (int ch = 0; ch < 16; ++ch)
        for (int key = 0; key < 128; ++key) EXPECT_EQ(sounding[ch][key], 0) << "channel " << ch + 1 << " key " << key;
    EXPECT_EQ(driver.stop(), 0);
}

uint16_t sendAt(int32_t fd, int64_t deadlineNs, std::initializer_list<uint8_t> midi) {
    std::vector<uint8_t> bytes(midi);
    return deviceSendAt(fd, deadlineNs, bytes.data(), uint16_t(bytes.size())).status;
}

// What the wire holds for a later cycle when a notes off comes: a note on there never sounds, and a
// note off there that would have ended a sounding note ends it at once.
TEST(JackTiming, NotesOffDropsWhatWaitsForItsCycleAndEndsWhatItWouldHaveEnded) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer the 85 ms cycles do not carry the first note in time";
#endif
    const std::string jackd = jackdOrSkip();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed";
    auto rig = std::make_unique<Rig>(jackd, "4096");  // 85 ms cycles: the wire holds a message long before its time
    ASSERT_TRUE(rig->start());
    test::VorlaneProcess& driver = rig->driver;
    Recorder* recorder = &rig->recorder;
    const int32_t fd = deviceConnect(driver.socket.c_str());
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    int64_t leadNs = 0;
    ASSERT_EQ(deviceTimedOutput(fd, &leadNs).status, ST_DONE);
    EXPECT_GE(leadNs, 85000000) << "at least one period ahead";
    EXPECT_LE(leadNs, 100000000);

    ASSERT_EQ(sendAt(fd, monotonicNanoseconds() + 1000000, {0x90, 0x3C, 0x40}), ST_DONE);
    ASSERT_TRUE(test::waitUntil([&] { return recorder->count.load() >= 1; })) << "the first note sounds";
    // Both answered as soon as the wire has them, a period before their time.
    const int64_t later = monotonicNanoseconds() + leadNs + 50000000;
    ASSERT_EQ(sendAt(fd, later, {0x80, 0x3C, 0x40, 0x90, 0x3E, 0x40}), ST_DONE);
    ASSERT_LT(monotonicNanoseconds(), later - 20000000);
    ASSERT_EQ(deviceCommand(fd, 0xB9).error, 0);
    ASSERT_TRUE(test::waitUntil([&] { return recorder->count.load() >= 2; }));
    std::this_thread::sleep_for(std::chrono::nanoseconds(later - monotonicNanoseconds() + 200000000));
    ASSERT_EQ(recorder->count.load(), 2) << "nothing else arrives";
    EXPECT_EQ(std::vector<uint8_t>(recorder->bytes[1], recorder->bytes[1] + 3), (std::vector<uint8_t>{0x80, 0x3C, 0x40}));
    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

}  // namespace
}  // namespace vrl
