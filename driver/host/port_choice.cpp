/*
 * Keeps the chosen MIDI ports in a small text file, a line for each side, and reads them back into
 * the two wire specs. portChoicePath() finds the file's place; its empty result makes loading do
 * nothing and saving return ENOENT. A save reads the old file, carries over what does not belong
 * to its side, and swaps the new text in by a rename.
 */
#include "driver/host/port_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vrl {

namespace {

const char* systemWord(WireKind kind) { return kind == WireKind::Alsa ? "alsa" : "jack"; }

}  // namespace

std::string portChoicePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value counts as unset, and HOME is tried next.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/vorlane/ports";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vorlane/ports";
    return {};
}

void loadPortChoice(const std::string& path, WireSpec& out, WireSpec& in) {
    if (path.empty()) return;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string side, system;
        words >> side >> system;
        std::string name;
        // The name is the rest of the line, so blanks inside it survive: "out jack My Synth 1"
        // gives "My Synth 1".
        std::getline(words >> std::ws, name);
        WireSpec* wire = side == "out" ? &out : side == "in" ? &in : nullptr;
        // A side filled by an earlier line is no longer Default, so the first valid line for a
        // side wins.
        if (wire == nullptr || wire->kind != WireKind::Default) continue;
        if (system != "jack" && system != "alsa") continue;
        wire->kind = system == "alsa" ? WireKind::Alsa : WireKind::Jack;
        wire->argument = name;
        wire->held = name.empty();
    }
}

int32_t savePortChoice(const std::string& path, bool output, WireKind kind, const std::string& name) {
    if (path.empty()) return ENOENT;
    std::string kept;
    {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(output ? "out " : "in ", 0) == 0 || line == (output ? "out" : "in")) continue;
            kept += line + "\n";
        }
    }
    kept += std::string(output ? "out " : "in ") + systemWord(kind) + (name.empty() ? "" : " " + name) + "\n";
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string parent = dir.substr(0, dir.rfind('/'));
    (void)mkdir(parent.c_str(), 0700);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    const std::string fresh = path + ".new";
    FILE* f = std::fopen(fresh.c_str(), "w");
    if (f == nullptr) return errno;
    const bool written = std::fwrite(kept.data(), 1, kept.size(), f) == kept.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(fresh.c_str(), path.c_str()) != 0) {
        // errno is taken before remove() can change it.
        const int32_t e = errno != 0 ? errno : EIO;
        std::remove(fresh.c_str());
        return e;
    }
    return 0;
}

}  // namespace vrl
