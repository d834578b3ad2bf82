// The end of the process, with a status, whatever is open.
#include <cstdio>
#include <cstdlib>

#include "win/win32.h"

void ExitProcess(UINT exitCode) {
    std::fflush(nullptr);
    std::exit(static_cast<int>(exitCode));
}
