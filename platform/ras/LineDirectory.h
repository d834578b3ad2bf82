// Where the simulated line keeps its files: a directory only its user can reach, since
// whoever can write there can hang up the user's connection or pose as it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "UniqueFd.h"
#include "ras/RasExport.h"

namespace ras {

// The user's runtime directory when the session has one (an absolute XDG_RUNTIME_DIR),
// else a directory of the user's own in /tmp.
RAS_EXPORT std::filesystem::path DefaultLineDirectory(const char* runtimeDirectory, uid_t user);

// Opens the directory, creating it when it is missing. Refuses, saying why in `why`, a
// directory that is a symbolic link, is not a directory, belongs to another user or lets
// anyone else in.
UniqueFd OpenLineDirectory(const std::filesystem::path& directory, std::string& why);

}  // namespace ras
