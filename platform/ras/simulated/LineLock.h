// One operation's hold on the simulated line's files. The state file `line` is read under
// a shared lock on `line.lock` and replaced whole under an exclusive one. The lock file is
// opened afresh for each hold, so two holders in one process exclude each other too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ras/UniqueFd.h"

namespace ras {

// The state is a few hundred bytes; anything much larger was not written by us.
inline constexpr std::size_t kLargestLineState = 4096;

class LineLock {
public:
    enum class Mode { Shared, Exclusive };

    // Nothing, with the reason in `why`, when the directory or the lock file cannot be used.
    static std::optional<LineLock> Take(const std::filesystem::path& directory, Mode mode, std::string& why);

    // Lets go of a shared lock and waits for the exclusive one: what was read before may
    // have changed meanwhile.
    bool MakeExclusive(std::string& why);

    // The state file's bytes; nothing when it is missing, is not a plain file, cannot be
    // read, or is too large to be ours. `file`, if given, keeps the file read open.
    std::optional<std::string> ReadState(UniqueFd* file = nullptr) const;
    // The directory the lock is held in.
    int DirectoryFd() const { return directoryFd_.Get(); }

    // Replaces the state file whole, whatever stands in its place; needs the exclusive lock.
    bool WriteState(std::string_view text, std::string& why) const;

private:
    LineLock(std::filesystem::path directory, UniqueFd directoryFd, UniqueFd lockFd);
    // Removes whatever is at `name` in the directory; errno says why when it cannot.
    bool ClearAway(const char* name) const;

    std::filesystem::path directory_;
    UniqueFd directoryFd_;
    UniqueFd lockFd_;
};

}  // namespace ras
