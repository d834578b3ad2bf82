// The simulated line's state file, kept open once read. Every writer of ours replaces the
// file whole with a new one, and while the old one is held open no new file can take its
// inode's number: while the file in place is the one held, it is read again through the
// descriptor held, which also shows what anyone wrote into it in place. A look still waits
// for whoever is changing the line, on a lock file of its own. That is four calls; opening
// the directory, the lock and the file again and reading it, some sixteen.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "ras/UniqueFd.h"
#include "ras/simulated/LineLock.h"

namespace ras {

class LineSnapshot {
public:
    explicit LineSnapshot(const std::filesystem::path& directory);

    // Keeps the file that was read under `lock`.
    void Keep(const LineLock& lock, UniqueFd file);
    // The file's text, once no one holds the line to change it, when the state file in place
    // is still the one kept; nothing else. The text lasts until the next Read.
    std::optional<std::string_view> Read();

private:
    std::string filePath_;
    struct stat file_ {};
    UniqueFd held_;
    UniqueFd lock_;  // the lock file, opened apart from every other hold
    std::string text_;  // read into again at each look, without a new buffer each second
};

}  // namespace ras
