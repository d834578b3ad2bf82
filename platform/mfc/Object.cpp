// Run-time class records, command targets, texts and times.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mfc/mfc.h"

// The null base pointer makes this the last record on a walk along m_pBaseClass.
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // A null handler ends the table: FindEntry tests the handler, not the message number, to stop.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    // A null baseMap ends the chain of maps, so every search stops here at the latest.
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Starts at the object's own class, as GetMessageMap is virtual, and goes on to the bases, so a
// derived class's entry hides a base's for the same message. Code and id count for WM_COMMAND
// alone.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->baseMap ? map->baseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->entries; e->handler; ++e)
            if (e->message == message && (message != WM_COMMAND || (e->code == code && e->id == id))) return e;
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, static_cast<UINT>(code), id);
    if (!entry) return FALSE;
    entry->handler(this, 0, 0);
    return TRUE;
}

namespace {

// Each test guards the next read: an empty format stops at its terminator. "%5u" or "%u s" does
// not pass and takes the general way.
bool IsLoneNumber(LPCSTR format) { return format[0] == '%' && (format[1] == 'u' || format[1] == 'd') && format[2] == '\0'; }

// A lone number ("%u" or "%d") as printf writes the argument's bits, without its machinery.
void WriteLoneNumber(std::string& text, LPCSTR format, unsigned bits) {
    std::array<char, 16> digits{};
    // to_chars writes no terminator, so the length comes from the returned end. The bits
    // 0xFFFFFFFF give "4294967295" for "%u" and "-1" for "%d".
    char* const end = format[1] == 'u' ? std::to_chars(digits.begin(), digits.end(), bits).ptr
                                       : std::to_chars(digits.begin(), digits.end(), static_cast<int>(bits)).ptr;
    // Mostly the figure it was a second ago: then nothing is copied.
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (text.size() != length || std::memcmp(text.data(), digits.data(), length) != 0) text.assign(digits.data(), end);
}

}  // namespace

void CString::Format(LPCSTR format, unsigned value) {
    if (IsLoneNumber(format)) return WriteLoneNumber(m_text, format, value);
    // The pointer's type picks the variadic overload; a plain call with an unsigned would choose
    // this one again and never end.
    void (CString::*const variadic)(LPCSTR, ...) = &CString::Format;
    (this->*variadic)(format, value);
}

void CString::Format(LPCSTR format, int value) {
    if (IsLoneNumber(format)) return WriteLoneNumber(m_text, format, static_cast<unsigned>(value));
    void (CString::*const variadic)(LPCSTR, ...) = &CString::Format;
    (this->*variadic)(format, value);
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    if (IsLoneNumber(format)) {
        WriteLoneNumber(m_text, format, va_arg(args, unsigned));
        va_end(args);
        return;
    }
    va_list again;
    // Copied before the first vsnprintf, which uses up args; the second pass needs them from the
    // start.
    va_copy(again, args);
    // Once into a buffer on the stack, which the panel's figures always fit; a longer text is
    // formatted again where it fits.
    std::array<char, 128> shortText{};
    // The length is that of the full text without its terminator, even when cut short: 127 fits
    // the buffer, 128 takes the second pass.
    const int length = std::vsnprintf(shortText.data(), shortText.size(), format, args);
    va_end(args);
    if (length < 0) {
        m_text.clear();
    } else if (static_cast<std::size_t>(length) < shortText.size()) {
        m_text.assign(shortText.data(), static_cast<std::size_t>(length));
    } else {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        m_text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

CTime CTime::GetCurrentTime() { return CTime(GetWallClockSeconds()); }
