// Round trip of a send request over the driver socket, throughput of large send requests and the
// lateness of function 0x24 waits, against a real vorlane process with the capture wire. Prints
// p50 and p99 in microseconds. Argument: sends (20000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devproto/client.h"
#include "platform/thread.h"
#include "tests/support/vorlane_process.h"

using namespace vrl;
using Clock = std::chrono::steady_clock;

namespace {

// Times the driver's socket from the client's side. One driver process and one connection serve
// three measurements in turn: small sends, large sends and waits. The priority is raised before
// the first of them so that all run under the same conditions. Latencies are collected in
// microseconds and summed up by nearest rank on a sorted copy: of 101 samples, p99 is the one at
// index 99.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

void report(const char* what, const std::vector<double>& us) {
    std::printf("%-28s n=%-6zu p50 %8.1f us   p99 %8.1f us   max %8.1f us\n", what, us.size(), percentile(us, 0.50),
                percentile(us, 0.99), *std::max_element(us.begin(), us.end()));
}

}  // namespace

int main(int argc, char** argv) {
    int sends = argc > 1 ? std::atoi(argv[1]) : 20000;
    test::VorlaneProcess driver;
    const int32_t fd = driver.start({"--midi-in", "none"}, {true, false, ""}) ? deviceConnect(driver.socket.c_str()) : -1;
    // A failed start leaves fd at -1 as well, so this one test covers starting, connecting,
    // opening and the command.
    if (fd < 0 || deviceOpen(fd).status != ST_DONE || deviceCommand(fd, 0x3F).status != ST_DONE) {
        std::fprintf(stderr, "the driver did not start\n");
        return 1;
    }

    // The client runs as the play thread does.
    bool realtime = setCurrentThreadPriority(PRIORITY_TIME_CRITICAL, 7) == THREAD_OK;
    // A refused priority does not stop the run, but the figures then belong to other conditions,
    // so the output says which applied.
    std::printf("client thread: %s\n", realtime ? "SCHED_FIFO (as the play thread)" : "normal (real-time refused)");

    const uint8_t note[] = {0x90, 0x3C, 0x40};
    std::vector<double> rtt;
    rtt.reserve(static_cast<size_t>(sends));
    for (int i = 0; i < sends; ++i) {
        auto t0 = Clock::now();
        DeviceResult r = deviceSend(fd, FN_SEND_MIDI, note, 3);
        auto t1 = Clock::now();
        if (r.status != ST_DONE) {
            std::fprintf(stderr, "send failed: %04X\n", r.status);
            break;
        }
        // The first 100 round trips are left out as warm-up; the default 20000 sends give 19900
        // samples.
        if (i >= 100) rtt.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    report("send request (3 bytes)", rtt);

    // Large requests: notes with running status, 3000 bytes each.
    std::vector<uint8_t> block = {0x90};
    while (block.size() < 3000) block.insert(block.end(), {uint8_t(0x30 + block.size() % 40), 0x40});
    std::vector<double> rates;
    for (int round = 0; round < 7; ++round) {
        const int requests = 200;
        auto t0 = Clock::now();
        for (int i = 0; i < requests; ++i) {
            if (deviceSend(fd, FN_SEND_MIDI, block.data(), int32_t(block.size())).status != ST_DONE) {
                std::fprintf(stderr, "large send failed\n");
                break;
            }
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The size is read from the block because it is one status byte and 1500 pairs, 3001
        // bytes. 200 requests in 0.1 s make about 6.0 MB/s.
        rates.push_back(double(requests) * double(block.size()) / s / 1e6);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%-28s median %6.1f MB/s  (min %.1f, max %.1f, 7 rounds of 200 x %zu bytes)\n",
                "large send requests", rates[rates.size() / 2], rates.front(), rates.back(), block.size());

    // Longer waits get fewer samples, which keeps the rounds to about 1, 2 and 3 seconds.
    struct {
        uint32_t ms;
        int count;
    } waits[] = {{1, 1000}, {5, 400}, {25, 120}};
    for (auto w : waits) {
        std::vector<double> late;
        for (int i = 0; i < w.count; ++i) {
            auto t0 = Clock::now();
            (void)deviceWait(fd, w.ms);
            auto t1 = Clock::now();
            // What remains after the requested time, including the request's own round trip: a 5
            // ms wait that takes 5130 us is 130 us late.
            late.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() - w.ms * 1000.0);
        }
        char label[64];
        std::snprintf(label, sizeof(label), "wait %u ms: lateness", w.ms);
        report(label, late);
    }

    (void)deviceClose(fd);
    deviceDisconnect(fd);
    return 0;
}
