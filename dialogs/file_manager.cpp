// The file manager: the folder listing and FILEOPENMsgProc.
#include "dialogs/file_manager.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/window_song_sink.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "ui/app_windows.h"
#include "sequencer/song_image.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "songfiles/song_file.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"
#include "ui/window_ops.h"

namespace vrl {

namespace {

// Lists songs and folders and lets the user load, save and delete song files from a dialog. The
// current folder of the process ties it together: enterFolder changes it, the lists are filled
// from it, and plain file names are taken relative to it. The list functions return 0 or an errno
// value, with the names emptied on failure. In the dialog, load, save and remove take their file
// from the name field, so a selected row is copied there first. fileManager holds the open window
// and the last selected row.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The root already ends in a slash, so "/" and "a" give "/a", not "//a".
std::string joinPath(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // A relative HOME would depend on the current folder, so it is passed over in favour of the
    // user's password entry.
    if (home && home[0] == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 even when the user has no entry; found is then null and must be tested
    // as well.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Runs `take` for every entry of `dir` but "."; 0 or errno.
template <typename Take>
int forEachEntry(const std::string& dir, Take take) {
    DIR* d = opendir(dir.c_str());
    // EIO stands in for an errno of 0, so a failed open is never reported as success.
    if (!d) return errno ? errno : EIO;
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno before each call is
        // what tells them apart.
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e) break;
        if (std::string_view(e->d_name) == ".") continue;
        take(e->d_name);
    }
    // Saved first, because closedir may change errno.
    int rc = errno;
    closedir(d);
    return rc;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPlainFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

SaveFormat saveFormatOf(std::string_view name) {
    // The folder part is cut off first, or the dot in "a.mid/song" would be taken for the start of
    // an extension.
    const size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".mid" has no format.
    if (dot == std::string_view::npos || dot == 0) return SaveFormat::Unnamed;
    std::string ext;
    for (char c : base.substr(dot)) ext += upper(c);
    if (ext == ".VR") return SaveFormat::Native;
    if (ext == ".MID" || ext == ".MIDI") return SaveFormat::Midi;
    return SaveFormat::Unnamed;
}

bool isSongFileName(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = name.substr(dot + 1);
    if (ext.size() == 2 && upper(ext[0]) == 'V' && upper(ext[1]) == 'R') return true;
    // Looser than saveFormatOf: an extension that starts with M is enough, so "a.mus" is listed
    // although saving would not take it for a MIDI name.
    return !ext.empty() && upper(ext[0]) == 'M';
}

int listSongFiles(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    int rc = forEachEntry(dir, [&](const char* name) {
        if (name[0] == '.' || !isSongFileName(name)) return;
        if (isPlainFile(joinPath(dir, name))) names.emplace_back(name);
    });
    if (rc != 0) {
        // The names gathered before the error are dropped, so a caller never sees half a folder.
        names.clear();
        return rc;
    }
    std::sort(names.begin(), names.end());
    return 0;
}

int listDirectories(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    bool root = dir == "/";
    int rc = forEachEntry(dir, [&](const char* name) {
        std::string_view n(name);
        if (n == "..") {
            // The root has no folder above it, so ".." is left out there.
            if (!root) names.emplace_back(name);
            return;
        }
        if (isFolder(joinPath(dir, name))) names.emplace_back(name);
    });
    if (rc != 0) {
        names.clear();
        return rc;
    }
    std::sort(names.begin(), names.end());
    // Added after the sort, so that the two places stay at the end in this order.
    names.emplace_back(PLACE_ROOT);
    names.emplace_back(PLACE_HOME);
    return 0;
}

// Tells a place from a folder name by its list text; path is left alone when the entry is no
// place.
bool placeFolder(std::string_view entry, std::string& path) {
    if (entry == PLACE_ROOT) {
        path = "/";
        return true;
    }
    if (entry == PLACE_HOME) {
        path = homeFolder();
        return true;
    }
    return false;
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    for (int i = 0; i < 6; ++i) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.data();
        // Just a buffer that is too small is worth another try. The size doubles from 4096 to at
        // most 131072 bytes over the six tries; after that, or on another error, the root is
        // returned.
        if (errno != ERANGE) break;
        buffer.resize(buffer.size() * 2);
    }
    return "/";
}

// Changes the folder of the whole process, so relative names used elsewhere follow it too.
int changeFolder(const std::string& path) {
    if (chdir(path.c_str()) != 0) return errno ? errno : EIO;
    return 0;
}

// window is also the test for an open file manager, and lastSelected is -1 while no row counts as
// selected.
FileManagerState fileManager;

namespace {

constexpr const char* NO_NAME = "Type or select a file name first";

std::string driveErrorText() {
    std::string s = loadString(STR_DRIVE_ERROR);
    if (s.empty()) {
        const char* own = dialogStringText(STR_DRIVE_ERROR);
        // The built-in text may be missing; a std::string must not be made from a null pointer.
        s = own ? own : "";
    }
    return s;
}

// The name field's text without surrounding blanks; empty (after the error box) when there is none.
std::string nameField(Hwnd dlg) {
    std::string name = itemText(dlg, FM_NAME);
    size_t b = name.find_first_not_of(" \t");
    if (b == std::string::npos) {
        messageBox('E', dlg, NO_NAME);
        return {};
    }
    size_t e = name.find_last_not_of(" \t");
    // Blanks inside the name stay: "  my song.vr " gives "my song.vr".
    return name.substr(b, e - b + 1);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void titleMainWindow() {
    char title[40];
    // At most 12 characters of the name are shown, so the text needs 24 characters and always fits
    // the buffer.
    std::snprintf(title, sizeof title, "Vorlane/2 - %.12s", songFile.fileName);
    if (appWindows.frame) setWindowText(appWindows.frame, title);
}

void fillFiles(Hwnd dlg) {
    Hwnd list = windowFromId(dlg, FM_FILES);
    listDeleteAll(list);
    // The old row number means nothing once the list is emptied.
    fileManager.lastSelected = -1;
    std::vector<std::string> names;
    // Lists the current folder, so a folder change has to come first; on an error the list stays
    // empty.
    if (listSongFiles(".", names) != 0) return;
    for (const std::string& n : names) listInsert(list, LIT_SORTASCENDING, n);
}

// Fills the Directories list and the path text; 0, or errno when the folder cannot be listed.
int fillFolders(Hwnd dlg) {
    Hwnd list = windowFromId(dlg, FM_FOLDERS);
    listDeleteAll(list);
    std::string here = currentFolder();
    std::vector<std::string> names;
    int rc = listDirectories(here, names);
    if (rc != 0) return rc;
    for (const std::string& n : names) {
        // The sorted insert would mix the two places in with the folders, so they are held back
        // and added at the end.
        if (n != PLACE_ROOT && n != PLACE_HOME) listInsert(list, LIT_SORTASCENDING, n);
    }
    listInsert(list, LIT_END, PLACE_ROOT);
    listInsert(list, LIT_END, PLACE_HOME);
    // A deep folder keeps its last part in view.
    constexpr size_t SHOWN = 64;
    // A path of 100 characters shows "..." and its last 61, which makes 64 again.
    setItemText(dlg, FM_PATH, here.size() <= SHOWN ? here : "..." + here.substr(here.size() - (SHOWN - 3)));
    return 0;
}

void start(Hwnd dlg) {
    fileManager.window = dlg;
    if (appWindows.main) centreWindow(dlg, appWindows.main);
    setTextLimit(windowFromId(dlg, FM_NAME), FM_NAME_LIMIT);
    for (uint16_t id : {FM_NAME, FM_PATH, FM_FILES, FM_FOLDERS}) setFileNameControl(windowFromId(dlg, id));
    // Needed on opening, as the name field is where load, save and remove look for their file.
    setItemText(dlg, FM_NAME, songFile.fileName);
    (void)fillFolders(dlg);
    fillFiles(dlg);
    setCheck(dlg, FM_SAVE_AS_MIDI, songFile.saveAsMidi ? 1 : 0);
    setCheck(dlg, FM_SHOW_TEXT, (settings.options & OPTION_SHOW_META) ? 1 : 0);
}

void load(Hwnd dlg) {
    std::string name = nameField(dlg);
    if (name.empty()) return;
    if (isBusy() != 0) return;
    // Asked before anything changes, so a refusal keeps both the song and its name.
    if (songModified && messageBox('C', dlg, "Overlay current tracks?") != MB_RESULT_YES) return;
    // The song keeps its name unless the new file loads.
    const std::string before = songFile.path;
    setSongFileName(name.c_str());
    // The file is identified first; if that fails, loadSong is not called.
    if (identifySongFile(windowSongSink()) != SONG_OK || loadSong(windowSongSink()) != SONG_OK) {
        setSongFileName(before.c_str());
        return;
    }
    songModified = false;
    titleMainWindow();
}

void save(Hwnd dlg) {
    std::string name = nameField(dlg);
    if (name.empty()) return;
    // A typed song extension decides the format; the check box decides for a name without one, whose
    // extension is added. The box then shows the format of the song's file (Save keeps it).
    const SaveFormat typed = saveFormatOf(name);
    const bool midi = typed == SaveFormat::Unnamed ? songFile.saveAsMidi : typed == SaveFormat::Midi;
    // "song" becomes "song.MID" or "song.VR", "song." gets no second dot, and "song.txt" becomes
    // "song.txt.VR", since its extension is not a song's. The name is not empty here, so back() is
    // valid.
    if (typed == SaveFormat::Unnamed) name += name.back() == '.' ? (midi ? "MID" : "VR") : (midi ? ".MID" : ".VR");
    songFile.saveAsMidi = midi;
    setCheck(dlg, FM_SAVE_AS_MIDI, midi ? 1 : 0);
    setSongFileName(name.c_str());
    int rc = saveSong(windowSongSink());
    if (rc == SONG_DECLINED || rc == SONG_FAILED) return;
    std::string saved = baseName(songFile.path);
    setItemText(dlg, FM_NAME, saved);
    titleMainWindow();
    // The list shows the current folder, so a name saved with a path is not added to it.
    if (rc == SONG_OK && songFile.path.find('/') == std::string::npos) {
        Hwnd list = windowFromId(dlg, FM_FILES);
        bool listed = false;
        // Saving over a listed file must not add a second row.
        for (int32_t i = 0; i < listCount(list) && !listed; ++i) listed = listItemText(list, i) == saved;
        if (!listed) listInsert(list, LIT_SORTASCENDING, saved);
    }
}

// Deletes the named file and takes its own entry (not just the last selected one) off the list.
void remove(Hwnd dlg) {
    std::string name = nameField(dlg);
    if (name.empty()) return;
    // The question names the file whole: the user must see what goes.
    if (messageBox('C', dlg, ("Delete " + name + "?").c_str()) != MB_RESULT_YES) return;
    if (::unlink(name.c_str()) != 0) {
        messageBoxf('E', dlg, "DosDelete failed  RC: %d", errno);
        return;
    }
    Hwnd list = windowFromId(dlg, FM_FILES);
    std::string gone = baseName(name);
    // A name with a path may lie in another folder, where a row of the same name here is a
    // different file.
    if (name.find('/') == std::string::npos) {
        for (int32_t i = 0; i < listCount(list); ++i) {
            if (listItemText(list, i) == gone) {
                listDelete(list, i);
                // The rows after a deleted one move up, so the loop must not go on with its old
                // index.
                break;
            }
        }
    }
    fileManager.lastSelected = -1;
    setItemText(dlg, FM_NAME, "");
}

// Enter or double click on a Directories entry: a place or a folder; back where we were on failure.
void enterFolder(Hwnd dlg, int32_t index) {
    std::string entry = listItemText(windowFromId(dlg, FM_FOLDERS), index);
    if (entry.empty()) return;
    // Kept before the change, so that a failure can go back there and fill the list again.
    std::string before = currentFolder();
    std::string target;
    bool place = placeFolder(entry, target);
    if (!place) target = entry;
    int rc = changeFolder(target);
    // A folder may be entered and still not be readable; a listing that fails is treated like a
    // failed change.
    if (rc == 0) rc = fillFolders(dlg);
    if (rc != 0) {
        if (place) messageBox('I', dlg, driveErrorText().c_str());
        else messageBoxf('E', dlg, "%.12s cannot be opened  RC: %d", entry.c_str(), rc);
        (void)changeFolder(before);
        (void)fillFolders(dlg);
    }
    // Runs on success and on failure, so the files shown match the folder the process ended up in.
    fillFiles(dlg);
}

void onControl(Hwnd dlg, uint16_t id, uint16_t code) {
    switch (id) {
    case FM_FILES: {
        int32_t sel = listSelection(windowFromId(dlg, FM_FILES));
        if (sel < 0) return;
        if (code == LN_SELECT) {
            setItemText(dlg, FM_NAME, listItemText(windowFromId(dlg, FM_FILES), sel));
            fileManager.lastSelected = sel;
        } else if (code == LN_ENTER) {
            // load reads the name field, so the row's text has to be there before the call.
            setItemText(dlg, FM_NAME, listItemText(windowFromId(dlg, FM_FILES), sel));
            fileManager.lastSelected = sel;
            load(dlg);
        }
        break;
    }
    case FM_FOLDERS:
        if (code == LN_ENTER) {
            int32_t sel = listSelection(windowFromId(dlg, FM_FOLDERS));
            if (sel >= 0) enterFolder(dlg, sel);
        }
        break;
    case FM_SAVE_AS_MIDI:
        if (code != BN_CLICKED) return;
        songFile.saveAsMidi = !songFile.saveAsMidi;
        setCheck(dlg, id, songFile.saveAsMidi ? 1 : 0);
        break;
    case FM_SHOW_TEXT:
        if (code != BN_CLICKED) return;
        // Flips this option in one step and leaves the other bits as they are, even if they change
        // at the same moment.
        settings.options.fetch_xor(OPTION_SHOW_META);
        settingsChanged = 1;
        setCheck(dlg, id, (settings.options & OPTION_SHOW_META) ? 1 : 0);
        break;
    default: break;
    }
}

void onCommand(Hwnd dlg, uint16_t id) {
    switch (id) {
    case FM_LOAD: load(dlg); break;
    case FM_SAVE: save(dlg); break;
    case FM_DELETE: remove(dlg); break;
    case FM_HELP: uiBackend().showHelp(DLG_FILE_MANAGER); break;
    case DID_CANCEL: destroyWindow(dlg); break;
    default: break;
    }
}

}  // namespace

void openFileManager() {
    Hwnd dlg = fileManager.window;
    if (dlg && isWindow(dlg)) {
        bringToTop(dlg);
        setFocus(windowFromId(dlg, FM_NAME));
        // An open dialog comes forward with an empty name, while a new one starts with the song's
        // file name.
        setItemText(dlg, FM_NAME, "");
        return;
    }
    // The handle is stored by start during WM_INITDLG, so it is not set again here.
    dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, FILEOPENMsgProc, DLG_FILE_MANAGER, 0);
    if (!dlg) return;
    showWindow(dlg, true);
    bringToTop(dlg);
}

MResult FILEOPENMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_INITDLG:
        start(hwnd);
        return 0;
    case WM_CONTROL:
        onControl(hwnd, shortLow(mp1), shortHigh(mp1));
        return 0;
    case WM_COMMAND:
        onCommand(hwnd, shortLow(mp1));
        return 0;
    default:
        return modelessDialogTail(hwnd, msg, mp1, mp2, [hwnd] {
            // Resets the whole state, the selected row included, but just when it still belongs to
            // this window.
            if (fileManager.window == hwnd) fileManager = FileManagerState{};
        });
    }
}

}  // namespace vrl
