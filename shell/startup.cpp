// Start-up steps in order, the message loop and shutdown; window thread.
#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/window_engine_sink.h"
#include "platform/beep.h"
#include "platform/device.h"
#include "platform/instance_lock.h"
#include "platform/semaphore.h"
#include "resources/resources.h"
#include "ui/app_windows.h"
#include "sequencer/input_thread.h"
#include "sequencer/metronome.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "shell/cmdline.h"
#include "shell/main_window.h"
#include "settings/settings.h"
#include "shell/util_dialog.h"
#include "songfiles/song_file.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/ok_cancel_box.h"

namespace vrl {

namespace {

// What start-up opened, released again by shutdown or a fatal exit.
struct Opened {
    InstanceLock lock;
    // The flags record which steps have succeeded and are set only after the step, so that
    // releaseAll can be called at any stage and undoes just what was done.
    bool settingsOpen = false;
    Device timer;
    Device simFile;
    bool link = false;
    bool inputThread = false;
    bool buffers = false;
    EventSem* events[3] = {};  // EDITSTEP, MAINEDIT, SYSEX: closed at the end
};
Opened opened;

// Entries 1 to 3 are kept in opened.events[0] to [2]. Entry 0 is created without keeping its
// handle, so releaseAll does not close it.
const char* const EVENT_NAMES[4] = {"\\SEM32\\BCLICK.SEM", "\\SEM32\\EDITSTEP.SEM", "\\SEM32\\MAINEDIT.SEM",
                                    "\\SEM32\\SYSEX.SEM"};

// The windows go first, while their state still exists. The input thread is stopped before the
// track buffers are freed and the link is closed, so it is no longer running when they disappear.
// Resetting opened at the end clears the flags, so a second call does not repeat those steps.
void releaseAll() {
    if (mainWindow.frame) destroyWindow(mainWindow.frame);
    if (appWindows.jumbo) destroyWindow(appWindows.jumbo);
    mainWindow = MainWindowState{};
    if (opened.inputThread) stopInputThread();
    if (opened.settingsOpen) closeSettings();
    if (opened.buffers) freeTrackBuffers();
    if (opened.link) closeDeviceLink();
    closeDevice(opened.simFile);
    closeDevice(opened.timer);
    for (EventSem*& e : opened.events) {
        if (e) closeEventSem(e);
        e = nullptr;
    }
    releaseInstanceLock(opened.lock);
    opened = Opened{};
    resetWindowLayer();
}

// Semaphores are objects of this process: a name that exists already is from an earlier run in it.
bool makeMutex(const char* name) {
    // The handle is not kept; start-up needs to know only that the semaphore exists under its
    // name.
    MutexSem* m = nullptr;
    return createMutexSem(name, m) == SEM_OK || openMutexSem(name, m) == SEM_OK;
}

bool makeEvent(const char* name, EventSem** keep) {
    EventSem* e = nullptr;
    if (createEventSem(name, e) != SEM_OK && openEventSem(name, e) != SEM_OK) return false;
    // An event found by opening may still be posted from the earlier run; the reset makes both
    // cases start unposted.
    resetEventSem(e);
    if (keep) *keep = e;
    return true;
}

// The start values of the program state.
void startValues() {
    // startUp calls this before it opens the settings and reads the command line, because the
    // later steps replace some of these values, such as delaySource and saveAsMidi.
    defaultSettings(settings);
    settingsChanged = 0;
    std::memset(songFile.fileName, 0, sizeof songFile.fileName);
    songFile.path.clear();
    songFile.saveAsMidi = false;
    songModified = false;
    transport.songMeasures = 1;
    transport.currentMeasure = 1;
    transport.transportMode = MODE_IDLE;
    setClosing(false);
    metronome.metronomeCommand = MPU_METRONOME_ON;
    devlink.delaySource = DELAY_DRIVER;
    devlink.simulated = false;
    setSongFlags(0);
}

// The song directory; "X:" names a drive, which here only has to be a letter.
int changeToSongPath(const char* songPath) {
    // Takes paths in drive and backslash form: "C:\SONGS\NEW" becomes "/SONGS/NEW". "C:" alone
    // leaves the current directory as it is, and "1:\SONGS" is refused because a digit is no drive
    // letter.
    std::string path = songPath;
    if (path.size() >= 2 && path[1] == ':') {
        if (!std::isalpha(uint8_t(path[0]))) return fatalExit("Invalid drive specified for song path");
        path = path.substr(2);
        if (path.empty()) return 0;
    }
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (::chdir(path.c_str()) != 0) {
        char text[64];
        // A missing directory is shown as 3, the OS/2 code for a path not found; other errors show
        // their errno value.
        std::snprintf(text, sizeof text, "Error setting requested directory  RC:%d", errno == ENOENT ? 3 : errno);
        return fatalExit(text);
    }
    return 0;
}

// The interface, or the simulation file.
int openInterface(bool simulate, const std::string& socketPath) {
    // Returns 0 with a real or simulated link open, or the exit code of fatalExit. If the first
    // open fails, the user is offered the simulation, unless the device was not found and there is
    // no MPU.SIM in the current directory to fall back on.
    int rc = 0;
    const char* name = simulate ? "MPU.SIM" : "VORLANE$";
    if (simulate) {
        rc = openDevice("MPU.SIM", true, opened.simFile);
    } else {
        rc = openDeviceLink(socketPath);
        if (rc == 0) opened.link = true;
    }
    if (rc == 0) {
        if (simulate) {
            openSimulatedLink();
            opened.link = true;
        }
        return 0;
    }
    struct stat st {};
    if (!simulate && rc == DEVICE_NOT_FOUND && ::stat("MPU.SIM", &st) != 0) {
        // Nothing to fall back on: say how to start the driver, as the README does.
        char text[256];
        std::snprintf(text, sizeof text,
                      "Cannot open %.12s  RC:%d: the vorlane driver is not running.\n"
                      "Start it with \"vorlane &\" (or \"systemctl --user start vorlane\") and start Vorlane/2 "
                      "again.",
                      name, rc);
        return fatalExit(text);
    }
    char text[96];
    std::snprintf(text, sizeof text, "Cannot open %.12s  RC:%d,\nwill use simulated MPU", name, rc);
    // Cancel ends the program without a further box, since the user has just read the reason.
    if (okCancelBox(0, text) == MB_RESULT_CANCEL) return fatalExit(nullptr);
    closeDevice(opened.simFile);
    if (openDevice("MPU.SIM", true, opened.simFile) != 0) {
        return fatalExit("Cannot open MPU.SIM, make sure there is a file by that name in the current directory");
    }
    openSimulatedLink();
    opened.link = true;
    return 0;
}

// The hidden jumbo measure display at its saved place.
void createJumbo() {
    Hwnd jumbo = loadDialog(HWND_DESKTOP, HWND_DESKTOP, infoDisplayMsgProc, DLG_JUMBO, CMD_JUMBO);
    if (!jumbo) return;
    // A width of 0 means no place was saved yet, so the place the dialog was created at becomes
    // the saved one. When the dialog cannot be loaded, start-up goes on without it.
    if (settings.jumboPos.cx == 0) keepWindowPos(settings.jumboPos, windowPos(jumbo));
    setWindowPos(jumbo, keptWindowPos(settings.jumboPos));
}

// Returns 0 when the program is ready for its message loop, otherwise the exit code. Every failure
// path has run releaseAll by then, mostly through fatalExit, so the caller must not clean up
// again. The order matters: the lock comes before anything is opened, the settings before
// trackSize is used, and the interface before commands are sent to it.
int startUp(int argc, const char* const* argv, const StartupOptions& options) {
    setBoxTitle("");  // boxes have no title until the caption is loaded
    initWindowThread();
    useWindowEngineSink();  // the engine's boxes and notifications go to the windows
    registerResources();
    prepareBeep();

    int lockRc = acquireInstanceLock(opened.lock);
    if (lockRc == INSTANCE_ACTIVE) return fatalExit("Vorlane/2 is already active");
    if (lockRc != INSTANCE_OK) return fatalExit("Cannot create Vorlane/2 semaphores");

    startValues();
    settings.options |= OPTION_UART_ACKNOWLEDGED;

    int systemRc = 0;
    int settingsResult = openSettings(SETTINGS_FILE_NAME, settings, &systemRc);
    if (settingsResult != SETTINGS_LOADED && settingsResult != SETTINGS_CREATED) {
        return fatalExit(settingsFailureText(settingsResult, systemRc).c_str());
    }
    if (settingsResult == SETTINGS_CREATED) messageBox('I', 0, SETTINGS_CREATED_TEXT);
    opened.settingsOpen = true;

    CommandLineOptions cl;
    std::string error;
    // Parsed after startValues has run, so the values assigned from it below replace the start
    // values.
    if (parseCommandLine(argc, argv, cl, error) != CMDLINE_OK) return fatalExit(error.c_str());
    devlink.delaySource = cl.delaySource;
    songFile.saveAsMidi = cl.saveAsMidi;
    if (cl.externalControl) changeSongFlags(SONG_EXTERNAL_CONTROL, true);

    if (openDevice("TIMER0$", false, opened.timer) != 0) return fatalExit("Hi-Res Timer cannot be opened");
    if (timerRequest(opened.timer, TIMER_SET_RESOLUTION, 1) != 0) return fatalExit("Cannot set Hi-Res Timer resolution");
    uint32_t counter = 0;
    if (timerRequest(opened.timer, TIMER_GET_COUNTER, 0, &counter) != 0) return fatalExit("Cannot get Timer pointer");

    if (int rc = openInterface(cl.simulate, options.socketPath); rc != 0) return rc;

    // The UART command is sent only when the reset has succeeded, and a failure of either ends
    // start-up.
    if (sendCommand(MPU_RESET, 0) != 0 || sendCommand(MPU_UART_MODE, 0) != 0) {
        return fatalExit("MIDI hardware is not responding; check for IRQ conflicts, etc.");
    }
    if (!makeMutex("\\SEM32\\MPUPUTD.SEM") || !makeEvent(EVENT_NAMES[0], nullptr) ||
        !makeEvent(EVENT_NAMES[1], &opened.events[0]) || !makeEvent(EVENT_NAMES[2], &opened.events[1]) ||
        !makeEvent(EVENT_NAMES[3], &opened.events[2])) {
        return fatalExit("Cannot create Vorlane/2 semaphores");
    }

    // A non-zero result is the number of the track that got no storage, and goes straight into the
    // message.
    if (int t = allocateTrackBuffers(settings.trackSize); t != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Cannot allocate storage for track %d\n", t);
        return fatalExit(text);
    }
    opened.buffers = true;

    // A simulated link gets no input thread. For a real one the flag is true only when the thread
    // has started, so releaseAll stops only a running thread.
    if (!devlink.simulated) opened.inputThread = startInputThread() == 0;

    setBoxTitle(loadString(STR_CAPTION, 80));
    int exitCode = 0;
    if (createMainWindow(&exitCode) != 0) {
        // createMainWindow has already told the user, so this path cleans up directly instead of
        // showing a second box through fatalExit.
        releaseAll();
        return exitCode;
    }
    createJumbo();
    setFocus(mainWindow.client);

    if (cl.songPath[0] != '\0') {
        // The directory changes only now, so the earlier look for MPU.SIM was made in the
        // directory the program was started from.
        if (int rc = changeToSongPath(cl.songPath); rc != 0) return rc;
    }
    clearSong();
    return 0;
}

}  // namespace

// Shows the text, if there is one, then releases everything and returns 8, so that callers can
// write "return fatalExit(...)". The box has to come before releaseAll, which clears mainWindow
// and resets the window layer; before the main window exists its owner is 0.
int fatalExit(const char* text) {
    if (text) {
        beepAside(200, 100);
        fatalBox(mainWindow.client, text);
    }
    releaseAll();
    return 8;
}

int runProgram(int argc, const char* const* argv, const StartupOptions& options) {
    if (int rc = startUp(argc, argv, options); rc != 0) return rc;
    // From here on WM_MOVE records the frame's position; the moves made during start-up have been
    // ignored.
    mainWindow.startupComplete = true;
    if (options.beforeLoop) options.beforeLoop();
    runMessageLoop();

    // Saving must come before releaseAll, which closes the settings. The value 1 means changed but
    // not confirmed, and is not saved.
    if (settingsChanged == 2) (void)saveSettings();
    releaseAll();
    return 0;
}

}  // namespace vrl
