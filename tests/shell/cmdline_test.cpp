// The command line: each option, case, the song path rules and the error text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/cmdline.h"

namespace vrl {
namespace {

// Checks parseCommandLine as a pure function from an argument list to a return code, an options
// record and an error text. The parse helper puts a program name in front, since options are read
// from the second argument on, and returns all three results together. The tests then cover
// accepted options, the length limit of the song path and rejected arguments.
struct Result {
    int rc;
    CommandLineOptions options;
    std::string error;
};

Result parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vrlnpm");
    Result r;
    r.rc = parseCommandLine(static_cast<int>(args.size()), args.data(), r.options, r.error);
    return r;
}

TEST(CommandLine, OptionsApplyInOrder) {
    struct Case {
        std::vector<const char*> args;
        int delaySource;
        bool midi;
        bool external;
        bool simulate;
        std::string path;
    };
    const std::vector<Case> cases = {
        {{}, 0, false, false, false, ""},
        {{"/I"}, 1, false, false, false, ""},
        {{"-l"}, 2, false, false, false, ""},
        {{"/I", "/L"}, 2, false, false, false, ""},
        {{"/L", "-i"}, 1, false, false, false, ""},
        {{"/m", "-X", "/z"}, 0, true, true, true, ""},
        {{"/p:c:\\songs"}, 0, false, false, false, "c:\\songs"},
        {{"/Pc:\\songs"}, 0, false, false, false, ":\\songs"},
        {{"-P=/home/me/songs"}, 0, false, false, false, "/home/me/songs"},
        {{"/P"}, 0, false, false, false, ""},
        {{"/P:"}, 0, false, false, false, ""},
        {{"/P:first", "/P:second"}, 0, false, false, false, "second"},
        {{"/Ixyz"}, 1, false, false, false, ""},  // only the letter counts
    };
    // Later options win over earlier ones, so /I then /L ends with delay source 2, and the reverse
    // order with 1. For /P the one character after the letter is dropped, whatever it is:
    // /Pc:\songs loses its c and leaves :\songs.
    for (const Case& c : cases) {
        const Result r = parse(c.args);
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
        EXPECT_EQ(r.rc, CMDLINE_OK);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.options.delaySource, c.delaySource);
        EXPECT_EQ(r.options.saveAsMidi, c.midi);
        EXPECT_EQ(r.options.externalControl, c.external);
        EXPECT_EQ(r.options.simulate, c.simulate);
        EXPECT_EQ(std::string(r.options.songPath), c.path);
    }
}

TEST(CommandLine, SongPathTakesAtMost34CharactersAfterTheLetter) {
    const std::string path33(33, 'a');
    // The limit of 34 counts the separator, so 33 characters are the longest usable path.
    const std::string ok = "/P:" + path33;  // separator + 33 = 34
    Result r = parse({ok.c_str()});
    EXPECT_EQ(r.rc, CMDLINE_OK);
    EXPECT_EQ(std::string(r.options.songPath), path33);
    const std::string tooLong = "/P:" + path33 + "b";  // 35 after the P
    r = parse({tooLong.c_str()});
    EXPECT_EQ(r.rc, CMDLINE_INCORRECT);
    // The message shows only the first 12 characters of the argument, here /P: and nine letters.
    EXPECT_EQ(r.error, "Incorrect input parm: /P:aaaaaaaaa\n");
}

TEST(CommandLine, AnythingElseIsAnIncorrectParameter) {
    struct Bad {
        std::vector<const char*> args;
        std::string error;
    };
    const std::vector<Bad> cases = {
        {{"song.vr"}, "Incorrect input parm: song.vr\n"},
        {{"/Q"}, "Incorrect input parm: /Q\n"},
        {{"/I", "-q", "/L"}, "Incorrect input parm: -q\n"},
        {{"/"}, "Incorrect input parm: /\n"},
        {{""}, "Incorrect input parm: \n"},
        {{"averyveryverylongargument"}, "Incorrect input parm: averyveryver\n"},
        {{"+I"}, "Incorrect input parm: +I\n"},
    };
    // The message names the argument that failed and not the first one, as with -q after a valid
    // /I.
    for (const Bad& b : cases) {
        const Result r = parse(b.args);
        EXPECT_EQ(r.rc, CMDLINE_INCORRECT);
        EXPECT_EQ(r.error, b.error);
    }
}

}  // namespace
}  // namespace vrl
