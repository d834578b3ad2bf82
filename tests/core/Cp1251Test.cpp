// Windows-1251 text, checked against the C library's own converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include "text/Cp1251.h"

namespace {

// Converts one byte through iconv. An empty result means that iconv refused the byte, which the
// caller takes as a gap in the code page.
std::string IconvToUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof(out);
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv moves outPtr past the last byte it wrote, so the text runs from out to outPtr.
    return done == static_cast<std::size_t>(-1) ? std::string() : std::string(out, outPtr);
}

}  // namespace

TEST(Text, EveryByteConvertsAsTheCLibraryConvertsIt) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string expected = IconvToUtf8(static_cast<unsigned char>(byte));
        const std::string one(1, static_cast<char>(byte));
        // The gap is checked in one direction only, since its replacement character has no byte to
        // go back to.
        if (expected.empty()) {
            EXPECT_EQ(text::ToUtf8(one), "\xEF\xBF\xBD") << byte;  // the code page's one gap
            continue;
        }
        EXPECT_EQ(text::ToUtf8(one), expected) << byte;
        EXPECT_EQ(text::FromUtf8(expected), one) << byte;
    }
}

TEST(Text, LiteralsAreConvertedAtCompileTime) {
    constexpr const char* converted = "Нет подключения"_cp;
    // The text has 15 characters, one byte each once converted: the last is at index 14 and the
    // zero at 15. Left as UTF-8, each Cyrillic letter would take two bytes and the build would
    // stop here.
    static_assert(converted[0] == '\xCD' && converted[14] == '\xFF' && converted[15] == '\0');
    EXPECT_EQ(text::ToUtf8(converted), "Нет подключения");
}

TEST(Text, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // Each character outside the page gives one '?', however many bytes it has; the euro sign is
    // in the page, at 0x88.
    EXPECT_EQ(text::FromUtf8("Привет, 世界 €"), text::FromUtf8("Привет, ") + "?? \x88");
    EXPECT_EQ(text::FromUtf8("\xFF\xFE"), "??");  // not UTF-8 at all
}

// Only well-formed UTF-8 counts: each malformed part becomes one '?', as a character
// outside the code page does, and never a byte it could be mistaken for.
TEST(Text, MalformedUtf8BecomesQuestionMarks) {
    struct Case {
        const char* what;
        const char* utf8;
        const char* cp1251;
    };
    const Case cases[] = {
        {"over-long NUL", "a\xC0\x80z", "a??z"},
        {"over-long slash, three bytes", "\xE0\x80\xAF", "???"},
        {"over-long А, three bytes", "\xE0\x90\x90", "???"},
        {"over-long, four bytes", "\xF0\x80\x80\xAF", "????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"lead beyond the range", "\xF5\x80\x80\x80", "????"},
        {"stray continuation", "\x80", "?"},
        {"cut short at the end", "ok\xE2\x82", "ok?"},
        {"cut short by another character", "\xD0z", "?z"},
        {"the last valid character", "\xF4\x8F\xBF\xBF", "?"},
        {"a character beyond the code page, well-formed", "\xF0\x9F\x98\x80", "?"},
        {"Cyrillic, well-formed", "\xD0\x90\xD1\x8F", "\xC0\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::FromUtf8(c.utf8), c.cp1251) << c.what;
}
