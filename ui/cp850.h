// Code page 850 texts (the program's own bytes) converted to Unicode when they are shown.
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

// The Unicode code point a code page 850 byte shows as (0x01 to 0x1F as their display glyphs, 0x7F as a house).
uint32_t cp850CodePoint(uint8_t byte);
// UTF-8 of code page 850 bytes; tab and newline stay as they are.
std::string cp850ToUtf8(const std::string& text);
// Code page 850 bytes of UTF-8 text; characters the code page lacks become '?'.
std::string utf8ToCp850(const std::string& text);
// True when text is UTF-8 with at least one character beyond ASCII (a file name from the file
// system); a sequence cut short at the very end (a name cut to a width) still counts.
bool looksLikeUtf8(const std::string& text);
// UTF-8 for showing bytes: UTF-8 text as it is (a cut-short last sequence dropped), anything else
// as the program's own code page 850 bytes.
std::string displayUtf8(const std::string& text);

}  // namespace vrl
