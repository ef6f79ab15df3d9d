// Code page 850 to Unicode and back.
#include "ui/cp850.h"

namespace vrl {

namespace {

// Converts text between code page 850 and UTF-8, and decides which of the two some bytes already
// are. Two tables hold the code points for bytes 0x00 to 0x1F and 0x80 to 0xFF; the way to UTF-8
// indexes them, and the way back searches them for a matching value. displayUtf8 first runs the
// strict scan in wholeUtf8, then either keeps the UTF-8 or converts the bytes as code page 850. No
// state is kept between calls.
const uint16_t lowGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by byte minus 0x80, and searched by value in utf8ToCp850, so moving an entry changes
// both directions. U+00B6 and U+00A7 also stand in lowGlyphs; the search there prefers this table,
// so byte 0x14 comes back as 0xF4.
const uint16_t highCodes[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are enough because the table entries are 16 bits wide. For example 0x263A becomes E2
// 98 BA.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

uint32_t cp850CodePoint(uint8_t byte) {
    if (byte >= 0x80) return highCodes[byte - 0x80];
    if (byte == 0x7F) return 0x2302;
    if (byte < 0x20) return lowGlyphs[byte];
    return byte;
}

std::string cp850ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        uint8_t b = uint8_t(c);
        // These three must survive as layout characters; through the table a tab would turn into
        // the glyph U+25CB.
        if (b == '\t' || b == '\n' || b == '\r') {
            out += c;
        } else {
            appendUtf8(out, cp850CodePoint(b));
        }
    }
    return out;
}

std::string utf8ToCp850(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is entry 2 of highCodes and so byte 0x82.
            // The length test in the condition keeps the read inside the text.
            cp = ((b & 0x1Fu) << 6) | (uint8_t(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
            cp = ((b & 0x0Fu) << 12) | ((uint8_t(text[i + 1]) & 0x3Fu) << 6) | (uint8_t(text[i + 2]) & 0x3Fu);
            len = 3;
        } else {
            // A four-byte sequence yields a single '?', while a stray or cut-off byte yields one
            // and advances by one. The step may pass the end of the text, which simply ends the
            // loop.
            cp = '?';
            len = (b & 0xF8) == 0xF0 ? 4 : 1;
        }
        i += len;
        if (cp < 0x80) {
            out += char(cp);
            continue;
        }
        // '?' also serves as the "not found" mark. That works because a real match is 0x80 or
        // above, or below 0x20, and so can't equal it.
        char found = '?';
        for (int k = 0; k < 128; ++k) {
            if (highCodes[k] == cp) found = char(0x80 + k);
        }
        for (int k = 1; k < 32 && found == '?'; ++k) {
            if (lowGlyphs[k] == cp) found = char(k);
        }
        out += found;
    }
    return out;
}

namespace {

// Length of the UTF-8 sequence led by b (0: not a lead byte).
int sequenceLength(uint8_t b) {
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only lead overlong forms of ASCII; leads above
    // 0xF4 would go past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Bytes of text that form whole UTF-8 sequences; -1 when it is not UTF-8.
int64_t wholeUtf8(const std::string& text, bool& beyondAscii) {
    beyondAscii = false;
    size_t i = 0;
    while (i < text.size()) {
        const int n = sequenceLength(uint8_t(text[i]));
        if (n == 0) return -1;
        if (i + size_t(n) > text.size()) {
            for (size_t k = i + 1; k < text.size(); ++k)
                if ((uint8_t(text[k]) & 0xC0) != 0x80) return -1;
            // A cut tail is accepted only after a complete multi-byte character: C3 A9 C3 returns
            // 2, but a lone C3 after plain letters returns -1 and is shown as code page 850.
            return beyondAscii ? int64_t(i) : -1;  // cut short at the end
        }
        for (int k = 1; k < n; ++k)
            if ((uint8_t(text[i + size_t(k)]) & 0xC0) != 0x80) return -1;
        if (n > 1) beyondAscii = true;
        i += size_t(n);
    }
    return int64_t(i);
}

}  // namespace

bool looksLikeUtf8(const std::string& text) {
    bool beyond = false;
    return wholeUtf8(text, beyond) >= 0 && beyond;
}

std::string displayUtf8(const std::string& text) {
    bool beyond = false;
    const int64_t whole = wholeUtf8(text, beyond);
    // Plain ASCII takes this path too, so its control bytes appear as glyphs; in text kept as
    // UTF-8 they pass unchanged.
    if (whole < 0 || !beyond) return cp850ToUtf8(text);
    return text.substr(0, size_t(whole));
}

}  // namespace vrl
