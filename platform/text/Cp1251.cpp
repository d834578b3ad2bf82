// Run-time conversion between Windows-1251 and UTF-8.
#include "text/Cp1251.h"

namespace text {

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // DecodeUtf8 moves pos by at least one byte, even on malformed input, so the loop ends.
        // Bytes D0 96 give U+0416, stored as C6.
        const auto byte = ByteFor(DecodeUtf8(utf8, pos));
        out.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return out;
}

std::string ToUtf8(std::string_view cp1251) {
    std::string out;
    // Two bytes a character are enough for Cyrillic; a text rich in three-byte characters makes
    // the string grow.
    out.reserve(cp1251.size() * 2);
    for (const char ch : cp1251) {
        char32_t c = CodePointOf(static_cast<unsigned char>(ch));
        if (c == 0 && ch != '\0') c = 0xFFFD;  // the one byte the code page leaves empty
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // U+2116, byte B9 in the code page, comes out as E2 84 96.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace text
