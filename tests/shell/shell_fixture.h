// Runs the program in-process on the headless backend in a fresh working folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/beep.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/script_responder.h"
#include "ui/window.h"

namespace vrl {

// SetUp moves the whole process into a temporary folder, so relative names such as VRLNPM.INI and
// MPU.SIM resolve there, then resets the window layer and installs the headless backend and the
// script responder. A test next writes the files it wants, queues its answers and calls runArgs,
// which returns the exit code. The current directory and XDG_RUNTIME_DIR belong to the process, so
// two of these tests cannot run at once in one process.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        oldDir = ::getcwd(buf, sizeof buf) ? buf : "/";
        char tmpl[] = "/tmp/vrl-shell-XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::filesystem::create_directory(dir + "/run");
        ::chmod((dir + "/run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs;
        // backend is then still null.
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        resetWindowLayer();
        backend = &installHeadlessBackend();
        backend->clearOps();
        backend->modalScript = nullptr;
        installScriptResponder();
        setBeepSound(false);
        setBeepWaits(false);
    }
    void TearDown() override {
        // The process leaves the folder before it is removed, so it is not left with a deleted
        // current directory.
        [[maybe_unused]] int rc = ::chdir(oldDir.c_str());
        std::filesystem::remove_all(dir);
    }

    // Runs vrlnpm with args; body runs just before the message loop, which then ends.
    int runArgs(const std::vector<std::string>& args, std::function<void()> body = {}) {
        // The pointers lead into the strings of args, which outlive the call to runProgram.
        std::vector<const char*> argv{"vrlnpm"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        StartupOptions options;
        options.beforeLoop = [&] {
            if (body) body();
            postQuit(0);
        };
        return runProgram(int(argv.size()), argv.data(), options);
    }

    void writeIni(const SettingsRecord& record) {
        uint8_t image[SETTINGS_SIZE];
        encodeSettings(record, image);
        std::ofstream f("VRLNPM.INI", std::ios::binary);
        // The stream closes when the function returns, so a run started afterwards finds the
        // complete image.
        f.write(reinterpret_cast<const char*>(image), SETTINGS_SIZE);
    }
    void writeDefaultIni() {
        SettingsRecord r;
        defaultSettings(r);
        writeIni(r);
    }
    // A file that cannot be opened gives an empty string, so callers check the size before
    // indexing.
    static std::string readFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string oldDir;
    std::string dir;
    HeadlessBackend* backend = nullptr;
};

}  // namespace vrl
