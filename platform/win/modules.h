// How library names map to shared libraries, and what tests may change about it.
#pragma once

#include <string>

namespace win::modules {

// Makes LoadLibraryA open `path` for `name` (compared without regard to case). A path
// without a slash is looked for beside the executable first, then on the system's path.
void MapLibraryName(const std::string& name, const std::string& path);
// Puts the built-in names back.
void ResetLibraryNames();
// The references LoadLibraryA has handed out and FreeLibrary has not yet taken back.
int LoadedLibraryReferences();

}  // namespace win::modules
