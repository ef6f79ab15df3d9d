// The install tree and the Debian package: what they hold, and that the installed files check clean
// with the desktop's and systemd's own tools where those are here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// One command's result. The status is -1 when the pipe could not be opened or the shell did not
// exit of its own accord, so a check for 0 also fails in those cases.
struct Shell {
    int status;
    std::string output;  // standard output and error
};

// Runs the command through popen's shell. The appended 2>&1 binds to the last command in the text,
// so callers pass a single command; errors then land in output beside the normal text, and a test
// that compares output exactly also fails on a stray warning.
Shell shell(const std::string& command) {
    Shell r{-1, ""};
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // The pipe has been read to its end by now, so a child with a lot to say cannot be stuck on a
    // full pipe while pclose waits for it.
    const int rc = ::pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

// The shell's own command -v exits with 0 when it finds the tool. Its output goes to /dev/null
// first, and the 2>&1 that shell() adds then sends errors the same way. The name is not quoted, so
// pass plain tool names.
bool have(const char* tool) { return shell(std::string("command -v ") + tool + " >/dev/null").status == 0; }

// A file that cannot be opened gives an empty string and no error; the callers look for text in
// the result, so a missing file shows up as a failed search.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under root, as paths from root.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    // Directories are left out, so an empty one goes unnoticed. A file at root/usr/bin/vrltool is
    // listed as /usr/bin/vrltool, the form used in INSTALLED. A root that does not exist makes the
    // iterator throw.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert("/" + fs::relative(e.path(), root).string());
    return files;
}

// The program's own files come with it (a build without Qt has none of them).
const std::set<std::string> INSTALLED = {
    "/usr/bin/vorlane",
    "/usr/bin/vrltool",
    "/usr/lib/systemd/user/vorlane.service",
    "/usr/share/bash-completion/completions/vrltool",
    "/usr/share/man/man1/vorlane.1",
    "/usr/share/man/man1/vrltool.1",
#if VRL_WITH_VRLNPM
    "/usr/bin/vrlnpm",
    "/usr/share/applications/vrlnpm.desktop",
    "/usr/share/icons/hicolor/scalable/apps/vrlnpm.svg",
    "/usr/share/man/man1/vrlnpm.1",
#endif
};

// Gives each test a fresh directory under /tmp and removes it with its contents afterwards, also
// when the test failed.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vrl-install-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        scratch = tmpl;
    }
    void TearDown() override { fs::remove_all(scratch); }
    fs::path scratch;
};

// DESTDIR and a prefix: the tree a packager gets, with the unit starting the driver of that prefix.
TEST_F(Install, DestdirTreeHoldsProgramsUnitDesktopEntryManPagesAndCompletion) {
    const fs::path root = scratch / "root";
    // DESTDIR is put in front of the prefix when files are copied, so they land in root/usr while
    // the prefix they are configured with stays /usr. The single quotes are for the shell; the
    // macros are string literals joined at compile time.
    const Shell r = shell("DESTDIR='" + root.string() + "' '" VRL_CMAKE "' --install '" VRL_BINARY_DIR "' --prefix /usr");
    ASSERT_EQ(r.status, 0) << r.output;
    // The sets must be equal: a file too many fails the test just as a missing one does.
    EXPECT_EQ(filesUnder(root), INSTALLED);

    const std::string unit = slurp(root / "usr/lib/systemd/user/vorlane.service");
    // The newlines on both sides make this match a whole line, so a path with the scratch
    // directory in front of it would not pass.
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/vorlane\n"), std::string::npos) << unit;
    for (const std::string& file : INSTALLED) {
        if (file.find("/man1/") == std::string::npos) continue;
        SCOPED_TRACE(file);
        // Joined as strings because file starts with a slash: root / file would drop root and name
        // the page of the running system.
        const fs::path path = root.string() + file;
        // rfind from position 0 can match only at the start, so this asks whether the page begins
        // with .TH.
        EXPECT_EQ(slurp(path).rfind(".TH ", 0), 0u);
        if (have("groff")) {
            // -z suppresses the formatted page and -ww turns on every warning, so whatever is left
            // in the output is a complaint. The status alone would not do, as groff can warn and
            // still exit with 0.
            const Shell g = shell("groff -man -Tutf8 -ww -z '" + path.string() + "'");
            EXPECT_EQ(g.status, 0);
            EXPECT_EQ(g.output, "") << "troff warnings";
        }
    }
    // The generated pages carry the help texts: every command and option of vrltool.
    const std::string vrltool = slurp(root / "usr/share/man/man1/vrltool.1");
    // In the page's source an option's dashes are escaped, so --time is looked for as \-\-time.
    for (const char* text : {".SS list", ".SS record", "\\-\\-time", "\\-\\-force", "M:B:TTT"})
        EXPECT_NE(vrltool.find(text), std::string::npos) << text;
    // bash -n parses the script without running it, so this finds syntax errors only; the next
    // test covers the behaviour.
    EXPECT_EQ(shell("bash -n '" + (root / "usr/share/bash-completion/completions/vrltool").string() + "'").status, 0);
#if VRL_WITH_VRLNPM
    const std::string desktop = slurp(root / "usr/share/applications/vrlnpm.desktop");
    // The entry names its icon without path or extension; the desktop finds it in the icon theme,
    // where the file must be called vrlnpm.
    EXPECT_NE(desktop.find("\nIcon=vrlnpm\n"), std::string::npos) << desktop;
    EXPECT_NE(slurp(root / "usr/share/icons/hicolor/scalable/apps/vrlnpm.svg").find("<svg"), std::string::npos);
    if (have("desktop-file-validate")) {
        const Shell v = shell("desktop-file-validate '" + (root / "usr/share/applications/vrlnpm.desktop").string() + "'");
        EXPECT_EQ(v.status, 0) << v.output;
        EXPECT_EQ(v.output, "");
    }
#endif
}

// The completion offers commands, options and values by position (bash-completion's helpers stubbed).
TEST_F(Install, BashCompletionOffersCommandsOptionsAndValues) {
    // Taken from the source tree, so this test does not need an install step.
    const std::string script = std::string(VRL_SOURCE_DIR) + "/packaging/vrltool.bash-completion";
    const struct {
        const char* line;  // the words typed, the last one being completed
        // The reply's entries joined by spaces. FILES means that the script asked _filedir for
        // file names; an empty string means that it offers nothing.
        const char* offered;
    } cases[] = {
        {"vrltool re", "record"},
        {"vrltool --v", "--version"},
        {"vrltool list ", "FILES"},
        {"vrltool list song.mid --t", "--time"},
        {"vrltool convert a.mid b.VR --f", "--force"},
        {"vrltool record x.VR --cl", "--click"},
        {"vrltool record x.VR --click ", "midi speaker"},
        {"vrltool record x.VR --track ", ""},
        {"vrltool sysex ", "send recv"},
        {"vrltool sysex recv o.VR --re", "--request"},
        {"vrltool sysex recv o.VR --request T", "TX816 TX81Z"},
        {"vrltool sysex send o.VR --f", ""},
        {"vrltool help ", "list info convert play record sysex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // read drops a trailing space, so a line that ends in one gets an empty last word.
        // "vrltool list " gives two words, COMP_CWORD 2 and then '' at index 2; "vrltool re" gives
        // two words and COMP_CWORD 2 - 1 = 1, the word being typed.
        const std::string program =
            "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]}; "
            "prev=${words[cword-1]}; }\n"
            "_filedir() { COMPREPLY=(FILES); }\n"
            "source '" + script + "'\n"
            "read -r -a COMP_WORDS <<<'" + c.line + "'\n"
            "COMP_CWORD=${#COMP_WORDS[@]}\n" +
            (std::string(c.line).back() == ' ' ? "COMP_WORDS+=('')\n" : "COMP_CWORD=$((COMP_CWORD - 1))\n") +
            "_vrltool\necho \"${COMPREPLY[*]}\"\n";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before bash reads it.
        std::ofstream(scratch / "complete.sh") << program;
        const Shell r = shell("bash '" + (scratch / "complete.sh").string() + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, std::string(c.offered) + "\n");
    }
}

// Installed under a prefix of its own, the unit names a driver that is there; systemd finds it clean.
TEST_F(Install, UnitVerifiesAgainstTheInstalledDriver) {
    const fs::path prefix = scratch / "prefix";
    // No DESTDIR here: the prefix is the real place of the files, so the path in ExecStart exists
    // and can be run.
    const Shell r = shell("'" VRL_CMAKE "' --install '" VRL_BINARY_DIR "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path unit = prefix / "lib/systemd/user/vorlane.service";
    EXPECT_NE(slurp(unit).find("\nExecStart=" + (prefix / "bin/vorlane").string() + "\n"), std::string::npos);
    const Shell version = shell("'" + (prefix / "bin/vorlane").string() + "' --version");
    EXPECT_EQ(version.output, "vorlane " VRL_VERSION "\n");
    // The checks above have run by now; only systemd's own verdict is skipped.
    if (!have("systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
    const fs::path runtime = scratch / "runtime";
    fs::create_directory(runtime);
    // A runtime directory is meant to be open to its owner alone, and an own one keeps the check
    // independent of a login session.
    fs::permissions(runtime, fs::perms::owner_all);
    const Shell v = shell("XDG_RUNTIME_DIR='" + runtime.string() + "' systemd-analyze verify --user '" + unit.string() + "'");
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(v.output, "");
}

// The Debian package: its files, its declared dependencies, and a vrltool that runs from it.
TEST_F(Install, DebianPackageUnpacksAndRuns) {
    if (!have("dpkg-deb")) GTEST_SKIP() << "no dpkg-deb";
    const fs::path out = scratch / "package";
    const Shell built = shell("'" VRL_CPACK "' -G DEB --config '" VRL_BINARY_DIR "/CPackConfig.cmake' -B '" + out.string() + "'");
    ASSERT_EQ(built.status, 0) << built.output;
    fs::path found;
    // An extension filter, as the packaging tool may leave other entries in its output directory.
    // With no match found stays empty, and the assertion below shows the tool's output.
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb") found = e.path();
    ASSERT_FALSE(found.empty()) << built.output;

    const Shell depends = shell("dpkg-deb -f '" + found.string() + "' Depends");
    // Parts of names are enough: libjack matches whichever package supplies that library, whatever
    // follows in its name.
    for (const char* library : {"libasound2", "libjack", "libstdc++6", "libc6"})
        EXPECT_NE(depends.output.find(library), std::string::npos) << library << " in " << depends.output;
#if VRL_WITH_VRLNPM
    EXPECT_NE(depends.output.find("libqt6widgets6"), std::string::npos) << depends.output;
#endif

    const fs::path root = scratch / "root";
    // -x only unpacks the files: it needs no root rights, runs no maintainer scripts and installs
    // no dependencies, so the program below uses the libraries of this machine.
    ASSERT_EQ(shell("dpkg-deb -x '" + found.string() + "' '" + root.string() + "'").status, 0);
    EXPECT_EQ(filesUnder(root), INSTALLED);
    const Shell version = shell("'" + (root / "usr/bin/vrltool").string() + "' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "vrltool " VRL_VERSION "\n");
}

}  // namespace
