// Messages known by name: programs that agree on a name (a shell and the programs with icons
// in its notification area) get the same number for it, from the range kept for them.
#include <cassert>
#include <cctype>
#include <string>
#include <vector>

#include "win/win32.h"

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

// Made at the first question, which may come while the program's statics are made.
std::vector<std::string>& names() {
    static std::vector<std::string> all;
    return all;
}

std::string Folded(LPCSTR name) {
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) return 0;
    const std::string key = Folded(name);
    auto& all = names();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == key) return kFirstRegistered + static_cast<UINT>(i);
    if (all.size() > kLastRegistered - kFirstRegistered) return 0;
    all.push_back(key);
    const UINT message = kFirstRegistered + static_cast<UINT>(all.size() - 1);
    assert(message >= kFirstRegistered && message <= kLastRegistered);
    return message;
}
