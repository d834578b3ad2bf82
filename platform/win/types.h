// The basic types of the window system's interfaces: integers, text pointers and the
// opaque handles. What the remote access client shares with the window system, and no more.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using LONGLONG = int64_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are 32-bit opaque numbers in tables owned by the window system, so records that
// hold them keep their published sizes. Zero is the null handle.
template <class Tag>
struct Handle {
    uint32_t value;

    Handle() = default;
    constexpr Handle(std::nullptr_t) : value(0) {}
    constexpr explicit Handle(uint32_t v) : value(v) {}
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
    friend constexpr bool operator==(Handle h, std::nullptr_t) { return h.value == 0; }
};
