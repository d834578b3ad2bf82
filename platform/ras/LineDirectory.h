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

// Where a user's directory may be: the environment's say, and the user's home.
struct UserPlaces {
    const char* runtimeDirectory = nullptr;  // XDG_RUNTIME_DIR
    const char* stateHome = nullptr;         // XDG_STATE_HOME
    const char* home = nullptr;              // HOME, else the user's home in the password file
    uid_t user = 0;
};

// `telvarin` in the user's runtime directory when the session has one (an absolute
// XDG_RUNTIME_DIR), else in the user's state directory (XDG_STATE_HOME, else
// ~/.local/state): places no other user can take first, as anyone can in /tmp. Only a user
// with no home at all gets a directory of its own in /tmp.
RAS_EXPORT std::filesystem::path DefaultLineDirectory(const UserPlaces& places);
// The same for the user running this process.
RAS_EXPORT std::filesystem::path UsersLineDirectory();

// Opens the directory, creating it, and its parents, when they are missing. Refuses, saying
// why in `why`, a directory that is a symbolic link, is not a directory, belongs to another
// user or lets anyone else in.
UniqueFd OpenLineDirectory(const std::filesystem::path& directory, std::string& why);

}  // namespace ras
