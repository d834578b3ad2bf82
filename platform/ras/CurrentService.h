// The service the operations forward to.
#pragma once

#include <memory>

#include "ras/RemoteAccessService.h"

namespace ras {

// Each call holds its own reference, so a service replaced while a dial blocks lives until
// that dial returns.
std::shared_ptr<RemoteAccessService> CurrentService();

}  // namespace ras
