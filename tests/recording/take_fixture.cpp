/*
 * Gives each test a driver process of its own and runs the program against it inside the test
 * process, with headless windows. SetUp starts the driver and then the program; TearDown stops
 * them in reverse. During a take the test's thread is the window thread and sits in the modal
 * dialogs, which a script answers from shared answers, while a second thread plays the user and
 * gets the standby dialog's handle through an atomic. MIDI input is injected at the driver, and
 * its output is read back from the driver's capture.
 */
#include "devproto/mpu_commands.h"
#include "sequencer/song_change.h"
#include "ui/app_windows.h"
#include "sequencer/input_thread.h"
#include "take_fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "devlink/devlink.h"
#include "dialogs/record_answers.h"
#include "dialogs/record_setup.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "platform/beep.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/recording.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace vrl {

// Has an effect only after useFakeClock(). Being static, it carries its value from one test into
// the next.
std::atomic<uint32_t> TakeFixture::fakeNow{100000};

namespace {

// Written by runTake() before the take starts and read by the modal script on the window thread.
RecordAnswers answers;
std::atomic<Hwnd> standbyHandle{0};  // for the user thread, which may not read the window table

uint32_t fakeClock() { return TakeFixture::fakeNow.load(); }

}  // namespace

void TakeFixture::SetUp() {
    startDriver();
    if (HasFatalFailure()) return;
    startProgram();
}

void TakeFixture::startDriver() {
    driver = std::make_unique<test::VorlaneProcess>();
    ASSERT_TRUE(driver->start({}, {true, true, ""})) << "driver did not start: " << driver->file("stderr");
    dir = driver->dir;
    driverPid = driver->pid;
}

void TakeFixture::startProgram() {
    // Set before anything can fail, so that TearDown also cleans up a start that an ASSERT broke
    // off halfway.
    programStarted = true;
    const std::string socketPath = driver->socket;

    initWindowThread();
    installHeadlessBackend();
    installScriptResponder();
    setBeepSound(false);
    clearRecordedBeeps();
    registerResources();
    registerDialogTemplates();
    // The headless backend runs a modal dialog's script on the window thread: Record Setup is filled
    // in and confirmed; Standby serves the user thread until the take is over.
    installHeadlessBackend().modalScript = [](Hwnd dialog, uint16_t id) {
        // The handle is published before the dialog is answered, because that call lasts until the
        // dialog is done and the user thread needs the handle meanwhile.
        if (id == DLG_STANDBY) standbyHandle = dialog;
        answerRecordDialog(dialog, id, answers);
        standbyHandle = 0;
    };

    defaultSettings(settings);
    settings.leadIn = 0;
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    ASSERT_EQ(openDeviceLink(socketPath), 0);
    (void)sendCommand(MPU_UART_MODE, 0);  // UART mode
    clearSong();
    resetInterface();
    setClosing(false);  // a previous fixture's stopInputThread left it set
    // The main window stands by before the input thread, which posts to it, starts.
    mainMessages.clear();
    appWindows.main = createRecorderWindow(&mainMessages);
    ASSERT_EQ(startInputThread(), 0);
}

void TakeFixture::TearDown() {
    if (programStarted) stopProgram();
    stopDriver();
}

// The threads end before what they use is taken away: the input thread posts to the main window,
// so windows, device link and track buffers go after it.
void TakeFixture::stopProgram() {
    setRecordClock(nullptr);
    if (metronome.metronomeOn) setMetronome(false);
    joinClickThread();
    joinPlayThread();  // an overdub's play thread ends with its take
    stopInputThread();
    clearAppWindows();
    closeDeviceLink();
    installHeadlessBackend().modalScript = nullptr;
    resetWindowLayer();
    freeTrackBuffers();
    // The transport is global and outlives the fixture, so the next test has to find it idle.
    transport.transportMode = MODE_IDLE;
    transport.standbyState = 0;
}

void TakeFixture::stopDriver() {
    if (driver && driver->pid > 0 && driver->stop() < 0) ADD_FAILURE() << "the driver did not end on SIGTERM";
    driver.reset();
    driverPid = -1;
}

void TakeFixture::inject(std::initializer_list<uint8_t> bytes) { driver->inject(std::vector<uint8_t>(bytes)); }

void TakeFixture::inject(const std::vector<uint8_t>& bytes) { driver->inject(bytes); }

std::vector<uint8_t> TakeFixture::captured() {
    std::vector<uint8_t> bytes;
    for (const test::CapturedByte& c : driver->captured()) bytes.push_back(c.byte);
    return bytes;
}

std::vector<test::CapturedByte> TakeFixture::capturedTimed() {
    return driver->captured();
}

// The predicate is tried before the deadline is looked at, so it runs at least once even with a
// timeout of 0. It runs on the calling thread.
bool TakeFixture::waitFor(const std::function<bool()>& pred, uint32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool TakeFixture::waitMerged(uint32_t count, uint32_t timeoutMs) {
    return waitFor([&] { return record.mergedEvents.load() >= count; }, timeoutMs);
}

// Pumps messages, so it belongs on the window thread. For WM_COMMAND just the low half of mp1 is
// compared, which carries the command's id. Messages stay in the list, so an earlier match still
// counts.
bool TakeFixture::mainPosted(uint32_t msg, MParam mp1) {
    pumpMessages();
    for (const RecordedMessage& m : mainMessages)
        if (m.msg == msg && (msg == WM_COMMAND ? shortLow(m.mp1) == mp1 : m.mp1 == mp1)) return true;
    return false;
}

void TakeFixture::useFakeClock() { setRecordClock(fakeClock); }

void TakeFixture::useInjectedBeats() { (void)sendCommand(MPU_EXTERNAL_CLOCK, 0); }

// MIDI has 24 clocks to a quarter note, so half a beat is 12: halfBeats(3) injects 36. They drive
// the beat after useInjectedBeats().
void TakeFixture::halfBeats(int n) { inject(std::vector<uint8_t>(size_t(12 * n), 0xF8)); }

// Blocks the calling thread, which must be the window thread, until the take is over. The user
// function runs on another thread and should reach the dialog by post() and the state through
// atomics.
void TakeFixture::runTake(uint8_t mode, int track, int measures, int repeats,
                          const std::function<void(Hwnd)>& user, int32_t channels) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    answers = RecordAnswers{};
    answers.track = track;
    answers.measures = measures;
    answers.repeats = repeats;
    answers.channels = channels;
    // Gives up after 90 seconds, so a take that hangs fails the test instead of blocking it for
    // good.
    answers.stop = [end] {
        if (std::chrono::steady_clock::now() < end) return false;
        ADD_FAILURE() << "the standby dialog stayed open";
        return true;
    };
    // Cleared before the thread starts, or it could take the handle of an earlier take for this
    // one.
    standbyHandle = 0;
    std::thread userThread([&] {
        if (!waitFor([] { return standbyHandle.load() != 0; })) {
            ADD_FAILURE() << "standby dialog did not open";
            return;
        }
        const Hwnd standby = standbyHandle.load();
        user(standby);
        // A script that left the take running ends it as Stop Recording does.
        if (!waitFor([] { return transport.transportMode.load() == MODE_IDLE; }, 20000)) {
            ADD_FAILURE() << "the take did not end";
            post(standby, WM_COMMAND, SB_STOP);
        }
    });
    takeWithDialogs(mode);
    // The thread holds references to this function's parameters, so it must end before the return.
    userThread.join();
    // Anything the take posted after it ended.
    pumpMessages();
}

// The copy includes the end mark, which usedLength counts.
std::vector<uint8_t> TakeFixture::trackBytes(int track) {
    return std::vector<uint8_t>(tracks.buffer[track], tracks.buffer[track] + song.usedLength[track]);
}

// The bytes must fit the allocated buffer and bring their own end mark. The cursor goes back to 0
// because its old position may lie beyond the new data.
void TakeFixture::setTrack(int track, const std::vector<uint8_t>& bytes) {
    std::memcpy(tracks.buffer[track], bytes.data(), bytes.size());
    song.usedLength[track] = int32_t(bytes.size());
    trackChanged(track);
    cursor[track].index = 0;
}

}  // namespace vrl
