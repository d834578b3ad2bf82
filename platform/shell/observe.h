// What tests may watch of the shell: every call to Shell_NotifyIconA, with the record as
// it was passed and the answer given.
#pragma once

#include <functional>

#include "shell/shellapi.h"

namespace shell {

// Null stops watching.
void ObserveNotifyIcon(std::function<void(DWORD message, const NOTIFYICONDATAA& data, BOOL result)> observe);

}  // namespace shell
