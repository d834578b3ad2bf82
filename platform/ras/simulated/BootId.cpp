/*
 * Reads the kernel's boot id in one read, drops its final newline and returns it only if it
 * consists of lowercase hex digits and dashes.
 */
#include "ras/simulated/BootId.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ras/UniqueFd.h"

namespace ras {

std::string ReadBootId() {
    const UniqueFd fd(open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
    char text[64];
    ssize_t n = -1;
    if (fd) {
        do n = read(fd.Get(), text, sizeof text);
        while (n < 0 && errno == EINTR);
    }
    // A failed open or read leaves n at -1, giving an empty id and so the fixed word.
    std::string id(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!id.empty() && id.back() == '\n') id.pop_back();
    const bool wellFormed = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    });
    return wellFormed ? id : "unknown";
}

}  // namespace ras
