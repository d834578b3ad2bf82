// Fixed text fields of records: a text goes in cut to fit, always zero-terminated, and the
// rest of the field zeroed, so nothing is written past the field and no stale bytes follow.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace text {

// The field holds at most N - 1 characters and its zero. Answers whether the text fitted.
template <std::size_t N>
bool CopyToField(char (&field)[N], std::string_view source) {
    static_assert(N > 0);
    const std::size_t n = source.size() < N - 1 ? source.size() : N - 1;
    std::memmove(field, source.data(), n);
    std::memset(field + n, 0, N - n);
    return n == source.size();
}

}  // namespace text
