// Which bytes are shown as UTF-8 (file names) and which as the program's code page 850 texts.
#include <gtest/gtest.h>

#include "ui/cp850.h"

namespace vrl {
namespace {

TEST(TextBytes, FileNamesShowAsUtf8AndTheProgramsTextsFromTheCodePage) {
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "SONG.VR", "SONG.VR"},
        {"a UTF-8 file name", "Sunday \xC3\xBCn\xC3\xAF" "code.VR", "Sunday \xC3\xBCn\xC3\xAF" "code.VR"},
        {"a UTF-8 name cut inside its last character", "\xCE\xA9mega \xC3", "\xCE\xA9mega "},
        {"code page 850 u-umlaut", "\x81", "\xC3\xBC"},
        {"code page 850 guillemets", "\xAE" "a" "\xAF", "\xC2\xAB" "a" "\xC2\xBB"},
        {"a code page 850 arrow glyph", "\x1A", "\xE2\x86\x92"},
        {"a lone lead byte is no UTF-8", "\xC3", "\xE2\x94\x9C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayUtf8(c.bytes), c.shown);
    }
}

}  // namespace
}  // namespace vrl
