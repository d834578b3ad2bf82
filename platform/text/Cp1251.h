// Text inside the program is Windows-1251. Literals are written in UTF-8 and converted at
// compile time ("Название"_cp); display drivers, and the client library reading names from
// outside, convert at run time.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace text {

// Code points of bytes 0x80..0xFF; 0 marks the one byte (0x98) the code page leaves empty.
inline constexpr char32_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0: а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

inline constexpr char32_t kReplacement = 0xFFFD;

// The byte for a code point, or nothing when the code page has no such character.
constexpr std::optional<unsigned char> ByteFor(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    for (int i = 0; i < 128; ++i)
        if (kHighHalf[i] == c && c != 0) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

constexpr char32_t CodePointOf(unsigned char byte) { return byte < 0x80 ? byte : kHighHalf[byte - 0x80]; }

// Decodes one UTF-8 sequence at `pos`, advancing it. Only well-formed sequences count:
// an over-long form, a surrogate, a value above U+10FFFF, a stray or missing continuation
// byte each give U+FFFD, and `pos` moves past the longest start of a sequence that could
// have been well-formed, so the byte that broke it is read again as a sequence of its own.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t c = 0;
    // The range the second byte must fall in: narrower after the leads that could start
    // an over-long form, a surrogate or a value beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) extra = 1, c = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, c = lead & 0x0F, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, c = lead & 0x07, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else return kReplacement;
    for (int i = 0; i < extra; ++i) {
        if (pos >= s.size()) return kReplacement;
        const auto next = static_cast<unsigned char>(s[pos]);
        if (next < (i == 0 ? low : 0x80) || next > (i == 0 ? high : 0xBF)) return kReplacement;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    return c;
}

// Characters outside the code page, and malformed UTF-8, become '?'.
std::string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::string_view cp1251);

template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <Utf8Literal S>
consteval auto ConvertLiteral() {
    std::array<char, sizeof(S.bytes)> out{};
    const std::string_view in(S.bytes, sizeof(S.bytes) - 1);
    std::size_t pos = 0, n = 0;
    while (pos < in.size()) {
        const auto byte = ByteFor(DecodeUtf8(in, pos));
        if (!byte) throw std::logic_error("literal has a character outside Windows-1251");
        out[n++] = static_cast<char>(*byte);
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto kConverted = ConvertLiteral<S>();

}  // namespace text

// "Текст"_cp: the literal's Windows-1251 bytes, zero-terminated, in static storage.
template <text::Utf8Literal S>
constexpr const char* operator""_cp() {
    return text::kConverted<S>.data();
}
