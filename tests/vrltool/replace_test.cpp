// vrltool never replaces a file unasked, nor one the user could not write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/vrltool/tool_run.h"

namespace vrl::test {
namespace {

const std::string SONG("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x0B\0\x90\x3C\x40\x10\x3C\0\0\xFF\x2F\0", 33);
const std::string OLD = "the old file's bytes";

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Replace : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vrl-replace-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Open to the unprivileged user the runs take on as root.
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        ASSERT_TRUE(writeFile(dir + "/in.mid", SONG, 0644));
        ASSERT_EQ(::mkdir((dir + "/locked").c_str(), 0777), 0);
    }
    void TearDown() override {
        (void)::chmod((dir + "/locked").c_str(), 0777);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

// Each case: the file there before (none, or OLD with a mode; in the folder nobody may write, or
// not), the command's options, what a terminal typed, and the outcome with the file's bytes and mode.
TEST_F(Replace, ExistingFilesAreReplacedOnlyWhenAskedAndWritable) {
    const struct Case {
        const char* name;
        const char* out;      // relative to the scratch folder
        mode_t oldMode;       // 0: no file before
        bool lockFolder;      // the folder made unwritable (0555) before the run
        bool force;
        const char* typed;    // nullptr: not on a terminal
        int status;
        bool replaced;
        std::string message;  // the standard error (on a terminal: contained in what it showed)
    } cases[] = {
        {"new file", "new.VR", 0, false, false, nullptr, 0, true, ""},
        {"existing", "old.VR", 0666, false, false, nullptr, 1, false, "E: old.VR exists; use --force to replace it\n"},
        {"existing, --force", "old.VR", 0666, false, true, nullptr, 0, true, ""},
        {"read-only, --force", "old.VR", 0444, false, true, nullptr, 1, false,
         "E: old.VR: cannot replace: Permission denied\n"},
        {"unwritable folder, --force", "locked/old.VR", 0666, true, true, nullptr, 1, false,
         "E: locked/old.VR: cannot replace: Permission denied\n"},
        {"unwritable folder, new file", "locked/new.VR", 0, true, false, nullptr, 1, false,
         "E: locked/new.VR: cannot create: Permission denied\n"},
        {"terminal, y", "old.VR", 0666, false, false, "y\n", 0, true, "C: Replace old.VR? [y/N] "},
        {"terminal, n", "old.VR", 0666, false, false, "n\n", 1, false, "E: old.VR exists; use --force to replace it"},
        {"terminal, yes is not y", "old.VR", 0666, false, false, "yes\n", 1, false, "E: old.VR exists"},
        {"terminal, read-only: no question", "old.VR", 0444, false, false, "y\n", 1, false,
         "E: old.VR: cannot replace: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/" + c.out;
        (void)::chmod((dir + "/locked").c_str(), 0777);
        for (const char* name : {"/new.VR", "/old.VR", "/locked/new.VR", "/locked/old.VR"}) {
            std::filesystem::remove(dir + name);
        }
        if (c.oldMode != 0) {
            ASSERT_TRUE(writeFile(out, OLD, c.oldMode));
        }
        if (c.lockFolder) {
            ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0555), 0);
        }

        ToolRunOptions options;
        options.dir = dir;
        options.unprivileged = true;
        options.terminal = c.typed != nullptr;
        options.typed = c.typed != nullptr ? c.typed : "";
        std::vector<std::string> args = {"convert", "in.mid", c.out};
        if (c.force) args.push_back("--force");
        const ToolRun r = runVrltool(args, options);

        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (options.terminal) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.err, c.message);
        }
        const std::string bytes = readFile(out);
        if (c.replaced) {
            EXPECT_EQ(bytes.substr(0, 2), "\xE5\x44");
            // A replaced file keeps its mode; a new one gets the umask's.
            if (c.oldMode != 0) {
                EXPECT_EQ(modeOf(out), c.oldMode);
            }
        } else {
            EXPECT_EQ(bytes, c.oldMode != 0 ? OLD : "");
            if (c.oldMode != 0) {
                EXPECT_EQ(modeOf(out), c.oldMode);
            } else {
                EXPECT_FALSE(std::filesystem::exists(out));
            }
        }
        // Nothing else is left in the folders.
        for (const char* folder : {"", "/locked"}) {
            for (const auto& e : std::filesystem::directory_iterator(dir + folder)) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name == "in.mid" || name == "locked" || e.path() == out) << name;
            }
        }
    }
}

// A symbolic link: the file it names is the one written (and the one asked about); a link that names
// nothing is a name that is there.
TEST_F(Replace, LinksAreAskedAboutAsTheirFiles) {
    ASSERT_TRUE(writeFile(dir + "/target.VR", OLD, 0640));
    ASSERT_EQ(::symlink("target.VR", (dir + "/link.VR").c_str()), 0);
    ASSERT_EQ(::symlink("nothing.VR", (dir + "/dangling.VR").c_str()), 0);
    ToolRunOptions options;
    options.dir = dir;
    EXPECT_EQ(runVrltool({"convert", "in.mid", "link.VR"}, options).err, "E: link.VR exists; use --force to replace it\n");
    EXPECT_EQ(readFile(dir + "/target.VR"), OLD);
    EXPECT_EQ(runVrltool({"convert", "in.mid", "dangling.VR"}, options).err,
              "E: dangling.VR exists; use --force to replace it\n");
    const ToolRun forced = runVrltool({"convert", "in.mid", "link.VR", "--force"}, options);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFile(dir + "/target.VR").substr(0, 2), "\xE5\x44");
    EXPECT_EQ(modeOf(dir + "/target.VR"), 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.VR")) << "the link stays a link";
}

// A file of another user that the user may not write is kept even in a folder everyone may write.
TEST_F(Replace, AnotherUsersFileIsKept) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs a file of another user: runs as root";
    const std::string out = dir + "/root.VR";
    ASSERT_TRUE(writeFile(out, OLD, 0644));  // root's, not writable by the unprivileged user
    ToolRunOptions options;
    options.dir = dir;
    options.unprivileged = true;
    const ToolRun r = runVrltool({"convert", "in.mid", "root.VR", "--force"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "E: root.VR: cannot replace: Permission denied\n");
    EXPECT_EQ(readFile(out), OLD);
}

}  // namespace
}  // namespace vrl::test
