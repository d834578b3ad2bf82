// Where the simulated line keeps its files, and the pppd service the modem's words of its
// dials: a directory only its user can reach, since whoever can write there can hang up the
// user's connection or pose as it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "ras/RasExport.h"
#include "ras/UniqueFd.h"

namespace ras {

// Where a user's directory may be: the environment's say, the user's home, and the machine.
struct UserPlaces {
    const char* runtimeDirectory = nullptr;  // XDG_RUNTIME_DIR
    const char* stateHome = nullptr;         // XDG_STATE_HOME
    const char* home = nullptr;              // HOME
    const char* accountHome = nullptr;       // the user's home in the password file
    const char* machine = nullptr;           // this machine's name, from ThisMachine()
    uid_t user = 0;
};

// `telvarin` in the user's runtime directory when the session has one (an absolute
// XDG_RUNTIME_DIR of the user's), else `telvarin/MACHINE` in the user's state directory
// (XDG_STATE_HOME, else ~/.local/state): places no other user can take first, as anyone can
// in /tmp. A home may be shared by several machines (NFS), and each keeps its line apart
// there, as a line's times and boots are its machine's own. Only places of the user's own
// are taken: HOME when it is the user's, else the home in the password file (root run with
// a user's environment, as by `sudo -E`, keeps to root's places). A user with no home of
// its own, or on a machine with no name, gets a directory of its own in /tmp.
RAS_EXPORT std::filesystem::path DefaultLineDirectory(const UserPlaces& places);
// The same for the user this process runs as (its effective user).
RAS_EXPORT std::filesystem::path UsersLineDirectory();

// The machine's id (/etc/machine-id, else D-Bus's copy), else its host name when that is fit
// for a file name; empty when neither is.
RAS_EXPORT std::string ThisMachine();

// Opens the directory, creating it, and its parents, when they are missing: never under a
// directory (or through a link) of a user other than root and the effective user, only in
// one of the effective user's or one like /tmp, and each made without following a link.
// Refuses, saying why in `why`, a directory that cannot be made so, is a symbolic link, is
// not a directory, belongs to another user or lets anyone else in.
UniqueFd OpenLineDirectory(const std::filesystem::path& directory, std::string& why);

}  // namespace ras
