/*
 * Parses the settings' texts in unsigned arithmetic, where overflow is defined: "4294967297" wraps
 * to 1.
 */
#include "app/MonitorSettings.h"

std::int32_t ParseNumber(const char* text) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (isSpace(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    // Negating unsigned keeps "-5" defined: 4294967291, cast back to -5.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}
