// What the library answers with until something better is put in place: a machine with
// no connections and no phonebook.
#pragma once

#include <memory>

#include "ras/RemoteAccessService.h"

namespace ras {

std::shared_ptr<RemoteAccessService> MakeDefaultService();

}  // namespace ras
