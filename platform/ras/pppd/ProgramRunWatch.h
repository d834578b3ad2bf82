// The kernel's word of each run of the machine's pppd program: the news that a pppd may be
// dialing before it has written a pid file. Only what the program's own runs make reaches
// it where the kernel allows that (fanotify's exec event, which only those who may run
// pppd can cause); elsewhere every open of the program file (inotify), which any user can
// cause, since everyone may read it. Either way a look reads the kernel's queue once.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "ras/UniqueFd.h"

namespace ras {

class ProgramRunWatch {
public:
    // Watches the file `program` (with no link in its path), known as the file `device` and
    // `inode`; a watch of another file ends first. Nothing is watched when the kernel will
    // not watch it.
    void Watch(const std::filesystem::path& program, dev_t device, ino_t inode);
    void Stop();

    bool Watching() const { return static_cast<bool>(watch_); }
    // Whether this very file is the one watched.
    bool Watches(dev_t device, ino_t inode) const { return watch_ && device == device_ && inode == inode_; }

    // Whether, since the last call, the program was run, or the file replaced, changed or
    // removed, or more may have happened than one read of the queue takes. A file replaced
    // or removed is no longer watched: watch it anew.
    bool WasRun();

private:
    UniqueFd watch_;
    bool runsAlone_ = false;  // fanotify's, told of runs alone; else inotify's, of every open
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace ras
