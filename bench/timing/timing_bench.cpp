// Playback timing through the real driver's capture wire: the engine's timeline against a
// relative, truncated baseline player, and the machine's own SCHED_FIFO sleep lateness, measured
// beside each play (the targets count against the one beside the timed play) and alone after.
// Usage: bench_timing [SECONDS]  (default 120). BENCH_LOAD=cpu keeps every core busy in CPU-bound
// loops for the whole run; BENCH_LOAD=build rebuilds the project from its source tree in a build
// tree of its own, one job per core, clean first each round, in a loop. The bench starts its loader
// before the measured runs and kills it (its whole process group) at the end, on a failure and on
// SIGINT, SIGTERM or SIGHUP. The engine plays twice: instants handed to the driver ahead with their
// deadline (timed), then sent at their time (plain).
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/input_thread.h"
#include "sequencer/playback.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "tests/support/vorlane_process.h"
#include "ui/headless/headless_backend.h"
#include "ui/window.h"

using namespace vrl;
using vrl::test::CapturedByte;

namespace {

constexpr int TRACKS = 16;
constexpr int SIXTEENTH = 30;  // ticks at timebase 120

struct Event {
    int64_t tick;
    uint8_t bytes[3];
};

// Every track: a note on each sixteenth, its note off 15 ticks later; track t on channel t.
std::vector<Event> buildSong(int sixteenths) {
    std::vector<Event> events;
    for (int t = 0; t < TRACKS; ++t) {
        std::vector<uint8_t> bytes;
        for (int j = 0; j < sixteenths; ++j) {
            uint8_t key = uint8_t(40 + t * 2 + (j % 4));
            bytes.insert(bytes.end(), {uint8_t(j == 0 ? 0 : 15), uint8_t(0x90 | t), key, 100});
            bytes.insert(bytes.end(), {15, uint8_t(0x80 | t), key, 0});
        }
        bytes.insert(bytes.end(), {0, 0xFC});
        std::copy(bytes.begin(), bytes.end(), tracks.buffer[t]);
        song.usedLength[t] = int32_t(bytes.size());
    }
    for (int j = 0; j < sixteenths; ++j)
        for (int half = 0; half < 2; ++half)
            for (int t = 0; t < TRACKS; ++t) {
                uint8_t key = uint8_t(40 + t * 2 + (j % 4));
                if (half == 0)
                    events.push_back({int64_t(j) * SIXTEENTH, {uint8_t(0x90 | t), key, 100}});
                else
                    events.push_back({int64_t(j) * SIXTEENTH + 15, {uint8_t(0x80 | t), key, 0}});
            }
    return events;
}

struct Figures {
    double p50, p99, max, drift;
    double jitterP99;  // p99 of the errors against their median (a late first byte left out)
    double firstLate;  // how much later the first byte came than the median byte (errors count from it)
    double instantP99;  // p99 over instants: each instant's largest error (one wake-up each)
    size_t matched;
};

// Errors of the captured status bytes (from `from` on) against the events' ideal times.
Figures measure(const std::vector<CapturedByte>& captured, size_t from, const std::vector<Event>& events,
                double msPerTick) {
    std::vector<int64_t> times;
    for (size_t i = from; i < captured.size() && times.size() < events.size(); ++i)
        if (captured[i].byte >= 0x80 && captured[i].byte < 0xF0) times.push_back(captured[i].timeNs);
    Figures f{};
    f.matched = times.size();
    if (times.empty()) return f;
    std::vector<double> errors;
    for (size_t i = 0; i < times.size(); ++i) {
        double ideal = double(events[i].tick) * msPerTick;
        errors.push_back(double(times[i] - times[0]) / 1e6 - ideal);
    }
    f.drift = errors.back();
    if (std::getenv("BENCH_DETAIL")) {
        double bySlot[16] = {};
        for (size_t i = 0; i < errors.size(); ++i) bySlot[i % 16] += errors[i] / double(errors.size() / 16);
        for (int k = 0; k < 16; ++k) std::printf(" slot %d mean %+.3f\n", k, bySlot[k]);
        for (size_t i = 0; i < errors.size(); ++i)
            if (std::fabs(errors[i]) > 3) std::printf(" event %zu error %+.3f\n", i, errors[i]);
    }
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    f.firstLate = -median;
    std::vector<double> j;
    for (double e : errors) j.push_back(std::fabs(e - median));
    std::sort(j.begin(), j.end());
    f.jitterP99 = j[size_t(double(j.size() - 1) * 0.99)];
    std::vector<double> instants;
    for (size_t i = 0; i < errors.size(); ++i) {
        if (i == 0 || events[i].tick != events[i - 1].tick) instants.push_back(0);
        instants.back() = std::max(instants.back(), std::fabs(errors[i]));
    }
    std::sort(instants.begin(), instants.end());
    f.instantP99 = instants[size_t(double(instants.size() - 1) * 0.99)];
    std::vector<double> a;
    for (double e : errors) a.push_back(std::fabs(e));
    std::sort(a.begin(), a.end());
    f.p50 = a[a.size() / 2];
    f.p99 = a[size_t(double(a.size() - 1) * 0.99)];
    f.max = a.back();
    return f;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char buf[2048];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    unsigned long utime = 0, stime = 0;
    // Fields after the command: state(3) ... utime(14) stime(15).
    int field = 2;
    for (const char* q = p + 1; *q && field < 15; ++q) {
        if (*q == ' ') {
            ++field;
            if (field == 14) utime = std::strtoul(q + 1, nullptr, 10);
            if (field == 15) stime = std::strtoul(q + 1, nullptr, 10);
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Voluntary context switches (the thread wake-ups) of this process, ended threads included.
uint64_t ownWakeups() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return uint64_t(u.ru_nvcsw);
}

// Voluntary context switches of every thread of process pid (the driver's threads live on).
uint64_t processWakeups(pid_t pid) {
    uint64_t total = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = std::fopen((dir + "/" + e->d_name + "/status").c_str(), "r");
        if (!f) continue;
        char line[256];
        unsigned long long n;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) total += n;
        std::fclose(f);
    }
    closedir(d);
    return total;
}

void printLoad(const char* when) {
    FILE* f = std::fopen("/proc/loadavg", "r");
    char text[128] = "?";
    if (f) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    text[std::strcspn(text, "\n")] = 0;
    std::printf("load average %s: %s\n", when, text);
}

// The loaders: each the leader of a process group of its own, so that one kill ends all it started.
constexpr int MAX_LOADERS = 256;
pid_t loaderGroups[MAX_LOADERS];
volatile sig_atomic_t loaderCount = 0;
volatile pid_t driverPid = -1;
char buildTree[64] = "";  // the build loader's folder, removed at the end

// Async-signal-safe: kills every loader group, waits for the leaders, removes the build folder.
void stopLoaders() {
    for (int i = 0; i < loaderCount; ++i) kill(-loaderGroups[i], SIGTERM);
    for (int i = 0; i < loaderCount; ++i) waitpid(loaderGroups[i], nullptr, 0);
    for (int i = 0; i < loaderCount; ++i) kill(-loaderGroups[i], SIGKILL);
    loaderCount = 0;
    if (buildTree[0] != 0) {
        const pid_t rm = fork();
        if (rm == 0) {
            char* const argv[] = {const_cast<char*>("rm"), const_cast<char*>("-rf"), buildTree, nullptr};
            execvp("rm", argv);
            _exit(127);
        }
        if (rm > 0) waitpid(rm, nullptr, 0);
        buildTree[0] = 0;
    }
}

void onStopSignal(int sig) {
    stopLoaders();
    if (driverPid > 0) kill(driverPid, SIGKILL);
    _exit(128 + sig);
}

void addLoader(pid_t pid) {
    if (pid <= 0) return;
    setpgid(pid, pid);  // also in the child: whichever runs first
    loaderGroups[loaderCount] = pid;
    loaderCount = loaderCount + 1;
}

// In a loader's child: a group of its own that ends with the bench, even when the bench is killed
// outright (the leader's death signal is SIGTERM). `graceful`: SIGTERM first goes to the whole group
// (ninja then ends the compilers it runs in groups of their own), the group is killed a second later.
void becomeLoader(bool graceful) {
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (graceful) {
        signal(SIGTERM, [](int) {
            signal(SIGTERM, SIG_IGN);
            kill(0, SIGTERM);
            const timespec second{1, 0};
            nanosleep(&second, nullptr);
            kill(0, SIGKILL);
        });
    } else {
        signal(SIGTERM, SIG_DFL);
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) _exit(1);
}

void startCpuLoaders(long cores) {
    for (long i = 0; i < cores && loaderCount < MAX_LOADERS; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            becomeLoader(false);
            volatile uint64_t x = 1;
            for (;;) x = x * 6364136223846793005u + 1;
        }
        addLoader(pid);
    }
}

// Runs argv to its end with output to `log`; its exit status.
int runLogged(const std::vector<std::string>& args, int log) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(log, 1);
        dup2(log, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The project's own build, configured from its source tree into buildTree and rebuilt, clean first,
// with `jobs` jobs until killed. The log of every step is buildTree/log.txt.
bool startBuildLoader(long jobs) {
    std::snprintf(buildTree, sizeof buildTree, "/tmp/bench_timing_build.XXXXXX");
    if (mkdtemp(buildTree) == nullptr) {
        buildTree[0] = 0;
        return false;
    }
    const std::string tree = buildTree;
    const pid_t pid = fork();
    if (pid == 0) {
        becomeLoader(true);
        const int log = open((tree + "/log.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (runLogged({"cmake", "-S", VRL_SOURCE_DIR, "-B", tree + "/build", "-G", "Ninja",
                       "-DCMAKE_BUILD_TYPE=RelWithDebInfo"}, log) != 0)
            _exit(2);
        for (int round = 1;; ++round) {
            (void)runLogged({"cmake", "--build", tree + "/build", "--target", "clean"}, log);
            const int rc = runLogged({"cmake", "--build", tree + "/build", "-j", std::to_string(jobs)}, log);
            const std::string line = "round " + std::to_string(round) + " rc " + std::to_string(rc) + "\n";
            (void)!write(log, line.data(), line.size());
        }
    }
    addLoader(pid);
    if (pid < 0) return false;
    // The measured runs begin once the configure is done and the compilers run.
    struct stat st{};
    for (int i = 0; i < 1200 && stat((tree + "/build/build.ninja").c_str(), &st) != 0; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        sleepMilliseconds(100);
    }
    sleepMilliseconds(3000);
    return true;
}

// Completed rounds of the build loader, from its log.
int buildRounds() {
    if (buildTree[0] == 0) return 0;
    FILE* f = std::fopen((std::string(buildTree) + "/log.txt").c_str(), "r");
    if (!f) return 0;
    int rounds = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "round ", 6) == 0) ++rounds;
    std::fclose(f);
    return rounds;
}

double loadAverage1() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    double v = 0;
    if (f) {
        if (std::fscanf(f, "%lf", &v) != 1) v = 0;
        std::fclose(f);
    }
    return v;
}

// Counts the play thread's send requests (one per instant) through the link's observer.
std::atomic<uint32_t> sendRequests{0};
void countSend(const uint8_t*, uint32_t, void*) { sendRequests.fetch_add(1); }

// The baseline: waits each delay relative to its own start, truncated to whole milliseconds.
struct Baseline {
    const std::vector<Event>* events;
    double msPerTick;
};

void baselineThread(void* arg) {
    auto* b = static_cast<Baseline*>(arg);
    prepareLinkThread();
    int64_t last = 0;
    for (const Event& e : *b->events) {
        int64_t ticks = e.tick - last;
        last = e.tick;
        uint32_t ms = uint32_t(float(ticks) * float(b->msPerTick));
        if (ms > 0) waitMilliseconds(ms);
        sendByte(e.bytes[0], SEND_QUEUE);
        sendByte(e.bytes[1], SEND_QUEUE);
        sendByte(e.bytes[2], SEND_QUEUE_FLUSH);
    }
}

// p99 lateness of a plain SCHED_FIFO absolute sleep loop at the song's tick period: `count` times,
// or until *stop (beside a play, so that both meet the same load at the same time).
struct SleepLoop {
    double periodMs;
    int count;
    std::vector<double> lateness;
    const std::atomic<bool>* stop = nullptr;
    double cpu = 0;  // the loop's own CPU seconds, not the program's
    double p99() const { return lateness.empty() ? 0 : sorted()[size_t(double(lateness.size() - 1) * 0.99)]; }
    double max() const { return lateness.empty() ? 0 : sorted().back(); }
    std::vector<double> sorted() const {
        std::vector<double> v = lateness;
        std::sort(v.begin(), v.end());
        return v;
    }
};

void sleepLoopThread(void* arg) {
    auto* s = static_cast<SleepLoop*>(arg);
    int64_t start = monotonicNanoseconds();
    for (int i = 1; i <= s->count && !(s->stop && s->stop->load()); ++i) {
        int64_t deadline = start + int64_t(double(i) * s->periodMs * 1e6);
        sleepUntil(deadline);
        s->lateness.push_back(double(monotonicNanoseconds() - deadline) / 1e6);
    }
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    s->cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void print(const char* name, const Figures& f, size_t expected) {
    std::printf("%-22s events %zu/%zu  p50 %.3f ms  p99 %.3f ms  max %.3f ms  drift of last %+.3f ms  "
                "p99 against the median %.3f ms\n",
                name, f.matched, expected, f.p50, f.p99, f.max, f.drift, f.jitterP99);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    if (seconds < 1) seconds = 1;

    // The loaders, forked while the bench has no other thread yet; at normal priority, and child
    // processes, so that the CPU figures stay the program's own.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, onStopSignal);
    const char* loadName = std::getenv("BENCH_LOAD");
    const std::string load = loadName ? loadName : "none";
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    if (load == "cpu") {
        startCpuLoaders(cores);
        std::printf("loader: %d CPU-bound processes\n", int(loaderCount));
    } else if (load == "build") {
        if (!startBuildLoader(cores)) {
            std::fprintf(stderr, "the build loader did not start (see %s/log.txt)\n", buildTree);
            stopLoaders();
            return 1;
        }
        std::printf("loader: the project's build from %s in %s, %ld jobs, clean first each round\n", VRL_SOURCE_DIR,
                    buildTree, cores);
    } else if (load != "none") {
        std::fprintf(stderr, "BENCH_LOAD is cpu, build or unset\n");
        return 2;
    }
    struct Cleanup {
        ~Cleanup() { stopLoaders(); }
    } cleanup;
    installHeadlessBackend();
    initWindowThread();
    int32_t sizes[16];
    for (int32_t& s : sizes) s = 16 * seconds * 8 + 64 > 40000 ? 16 * seconds * 8 + 64 : 40000;
    if (allocateTrackBuffers(sizes) != 0) return 1;
    clearSong();

    test::VorlaneProcess driver;
    if (!driver.start()) {
        std::fprintf(stderr, "vorlane did not start\n");
        return 1;
    }
    driverPid = driver.pid;
    if (openDeviceLink(driver.socket) != 0) return 1;
    (void)sendCommand(MPU_RESET, 0);
    (void)sendCommand(MPU_UART_MODE, 0);
    if (startInputThread() != 0) return 1;
    setSongTempo(120);
    setTimebase(120);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    resetInterface();
    const double msPerTick = double(songTiming().msPerTick);
    const std::vector<Event> events = buildSong(seconds * 8);
    setActiveTracks(0xFFFF);
    std::printf("song: %d tracks of sixteenths, tempo 120, timebase 120 (%.4f ms per tick), %d s, %zu events\n",
                TRACKS, msPerTick, seconds, events.size());

    // The engine, as the Play button plays.
    printLoad("before");
    std::printf("driver timed output: %s\n", devlink.timedOutput ? "yes" : "no");
    const double loadBefore = loadAverage1();
    Figures engine{};
    Figures plainEngine{};
    double cpuProgram[2] = {}, cpuDriver[2] = {};  // per cent of one core: timed, plain
    SleepLoop beside[2] = {{msPerTick, 1 << 30, {}}, {msPerTick, 1 << 30, {}}};
    for (int pass = 0; pass < 2; ++pass) {
        std::atomic<bool> played{false};
        beside[pass].stop = &played;
        beside[pass].lateness.reserve(size_t(seconds) * 400);
        ThreadHandle sleeper;
        if (startThread(sleeper, sleepLoopThread, &beside[pass], 65536) != THREAD_OK) return 1;
        (void)setThreadPriority(sleeper.id, PRIORITY_TIME_CRITICAL, 7);
        devlink.timedOutputAllowed = pass == 0;
        sendRequests = 0;
        const size_t from = driver.captured().size();
        setSendObserver(countSend, nullptr);
        double cpu0 = cpuSeconds(), drv0 = processCpuSeconds(driver.pid);
        uint64_t wake0 = ownWakeups(), dwake0 = processWakeups(driver.pid);
        int64_t wall0 = monotonicNanoseconds();
        startPlay();
        while (playThreadRunning() || transport.transportMode != MODE_IDLE) {
            pumpMessages();
            sleepMilliseconds(20);
        }
        joinPlayThread();
        played = true;
        joinThread(sleeper);
        const double w = double(monotonicNanoseconds() - wall0) / 1e9;
        const double c = cpuSeconds() - cpu0 - beside[pass].cpu, d = processCpuSeconds(driver.pid) - drv0;
        uint64_t wakes = ownWakeups() - wake0, dwakes = processWakeups(driver.pid) - dwake0;
        setSendObserver(nullptr, nullptr);
        sleepMilliseconds(500);
        const Figures f = measure(driver.captured(), from, events, msPerTick);
        print(pass == 0 ? "engine (timed)" : "engine (plain)", f, events.size());
        std::printf("CPU while playing: program %.2f %%, driver %.2f %%, together %.2f %% of one core (%.2f s + %.2f s "
                    "over %.1f s)\n",
                    100.0 * c / w, 100.0 * d / w, 100.0 * (c + d) / w, c, d, w);
        std::printf("per second: %.1f send requests, wake-ups program %.0f, driver %.0f\n", double(sendRequests) / w,
                    double(wakes) / w, double(dwakes) / w);
        cpuProgram[pass] = 100.0 * c / w;
        cpuDriver[pass] = 100.0 * d / w;
        (pass == 0 ? engine : plainEngine) = f;
    }
    devlink.timedOutputAllowed = true;

    // Looping one measure: each restart's first notes against the ideal of one unbroken timeline.
    {
        const int passes = std::max(3, seconds / 2);
        const std::vector<Event> pass = buildSong(16);  // one measure of 480 ticks, its last note off at 465
        std::vector<Event> looped;
        for (int k = 0; k < passes; ++k)
            for (const Event& e : pass) looped.push_back({e.tick + int64_t(k) * 480, {e.bytes[0], e.bytes[1], e.bytes[2]}});
        const size_t before = driver.captured().size();
        auto statusBytes = [&] {
            size_t n = 0;
            for (const CapturedByte& c : driver.captured())
                if (c.byte >= 0x80 && c.byte < 0xF0) ++n;
            return n;
        };
        const size_t statusBefore = statusBytes();
        settings.options.fetch_or(OPTION_LOOP);
        startPlay();
        while (statusBytes() < statusBefore + looped.size() && playThreadRunning()) {
            pumpMessages();
            sleepMilliseconds(50);
        }
        settings.options.fetch_and(uint8_t(~OPTION_LOOP));
        play.stopRequest = true;
        while (playThreadRunning() || transport.transportMode != MODE_IDLE) {
            pumpMessages();
            sleepMilliseconds(20);
        }
        joinPlayThread();
        play.stopRequest = false;
        sleepMilliseconds(500);
        std::vector<CapturedByte> all = driver.captured();
        std::vector<int64_t> times;
        for (size_t i = before; i < all.size() && times.size() < looped.size(); ++i)
            if (all[i].byte >= 0x80 && all[i].byte < 0xF0) times.push_back(all[i].timeNs);
        std::vector<double> restart;
        for (size_t i = pass.size(); i < times.size(); i += pass.size())
            restart.push_back(std::fabs(double(times[i] - times[0]) / 1e6 - double(looped[i].tick) * msPerTick));
        Figures f = measure(all, before, looped, msPerTick);
        print("engine (looped)", f, looped.size());
        std::sort(restart.begin(), restart.end());
        if (!restart.empty())
            std::printf("loop restarts: %zu, first note after each: p50 %.3f ms  max %.3f ms from its ideal time\n",
                        restart.size(), restart[restart.size() / 2], restart.back());
        buildSong(seconds * 8);  // the song the baseline plays
    }

    if (std::getenv("BENCH_ENGINE_ONLY")) {
        // Profiling runs: the engine alone.
        stopLoaders();
        driver.stop();
        driver.removeFolder();
        std::fflush(stdout);
        _exit(0);
    }

    // The relative, truncated baseline on a thread of the same priority.
    Baseline b{&events, msPerTick};
    const size_t baselineFrom = driver.captured().size();
    ThreadHandle h;
    if (startThread(h, baselineThread, &b, 65536) != THREAD_OK) return 1;
    (void)setThreadPriority(h.id, PRIORITY_TIME_CRITICAL, 7);
    joinThread(h);
    sleepMilliseconds(500);
    std::vector<CapturedByte> all = driver.captured();
    Figures baseline = measure(all, baselineFrom, events, msPerTick);
    print("baseline (relative)", baseline, events.size());

    SleepLoop loop{msPerTick, 4000, {}};
    loop.lateness.reserve(4000);
    if (startThread(h, sleepLoopThread, &loop, 65536) != THREAD_OK) return 1;
    int prio = setThreadPriority(h.id, PRIORITY_TIME_CRITICAL, 7);
    joinThread(h);
    std::sort(loop.lateness.begin(), loop.lateness.end());
    std::printf("SCHED_FIFO sleep loop%s: p50 %.3f ms  p99 %.3f ms  max %.3f ms lateness\n",
                prio == THREAD_OK ? "" : " (real-time refused)", loop.lateness[loop.lateness.size() / 2],
                loop.lateness[size_t(double(loop.lateness.size() - 1) * 0.99)], loop.lateness.back());

    // The targets count against the sleep loop that ran beside the timed play.
    const double sleepP99 = beside[0].p99();
    const double sleepMax = beside[0].max();
    const double aloneP99 = loop.lateness[size_t(double(loop.lateness.size() - 1) * 0.99)];
    const double loadAfter = loadAverage1();
    const int rounds = buildRounds();

    // Side by side: the two paths of the engine against the baselines of the same run.
    std::printf("\nsummary, load %s (load average %.2f before, %.2f after%s):\n", load.c_str(), loadBefore, loadAfter,
                load == "build" ? (", build rounds done " + std::to_string(rounds)).c_str() : "");
    std::printf("  %-26s %9s %9s %10s %12s %12s %12s %12s\n", "", "p99 ms", "max ms", "drift ms", "first late",
                "instant p99", "CPU prog %", "CPU driver %");
    std::printf("  %-26s %9.3f %9.3f %+10.3f %12.3f %12.3f %12.2f %12.2f\n", "engine, timed", engine.p99, engine.max,
                engine.drift, engine.firstLate, engine.instantP99, cpuProgram[0], cpuDriver[0]);
    std::printf("  %-26s %9.3f %9.3f %+10.3f %12.3f %12.3f %12.2f %12.2f\n", "engine, plain", plainEngine.p99,
                plainEngine.max, plainEngine.drift, plainEngine.firstLate, plainEngine.instantP99, cpuProgram[1],
                cpuDriver[1]);
    std::printf("  %-26s %9.3f %9.3f %+10.3f %12.3f %12.3f\n", "relative baseline", baseline.p99, baseline.max,
                baseline.drift, baseline.firstLate, baseline.instantP99);
    std::printf("  %-26s %9.3f %9.3f\n", "sleep loop beside timed", sleepP99, sleepMax);
    std::printf("  %-26s %9.3f %9.3f\n", "sleep loop beside plain", beside[1].p99(), beside[1].max());
    std::printf("  %-26s %9.3f %9.3f\n", "sleep loop alone, after", aloneP99, loop.lateness.back());
    const double timedCpu = cpuProgram[0] + cpuDriver[0];
    std::printf("goals (timed path): drift %s (|%.3f| <= 1 ms), p99 %s (%.3f <= %.3f + 1 ms), CPU %s (%.2f %% <= 2 %%)\n",
                std::fabs(engine.drift) <= 1.0 ? "met" : "MISSED", engine.drift,
                engine.p99 <= sleepP99 + 1.0 ? "met" : "MISSED", engine.p99, sleepP99, timedCpu <= 2.0 ? "met" : "MISSED",
                timedCpu);
    // One line per run for the series scripts.
    std::printf("RESULT load=%s loadavg=%.2f timed_p99=%.3f timed_max=%.3f timed_drift=%.3f timed_first=%.3f "
                "plain_p99=%.3f plain_max=%.3f plain_drift=%.3f plain_first=%.3f sleep_p99=%.3f sleep_max=%.3f "
                "cpu_prog=%.2f cpu_drv=%.2f plain_cpu_prog=%.2f plain_cpu_drv=%.2f rounds=%d timed_ip99=%.3f "
                "plain_ip99=%.3f plain_sleep_p99=%.3f alone_sleep_p99=%.3f\n",
                load.c_str(), (loadBefore + loadAfter) / 2, engine.p99, engine.max, engine.drift, engine.firstLate,
                plainEngine.p99, plainEngine.max, plainEngine.drift, plainEngine.firstLate, sleepP99, sleepMax,
                cpuProgram[0], cpuDriver[0], cpuProgram[1], cpuDriver[1], rounds, engine.instantP99,
                plainEngine.instantP99, beside[1].p99(), aloneP99);
    printLoad("after");
    stopLoaders();

    setClosing(true);
    (void)sendCommand(MPU_RESET, 0);
    stopInputThread();
    closeDeviceLink();
    driver.stop();
    driver.removeFolder();
    std::fflush(stdout);
    _exit(0);
}
