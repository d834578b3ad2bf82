// Which boot of the machine this is, so that state kept in files can tell whether it
// outlived a restart.
#pragma once

#include <string>

#include "ras/RasExport.h"

namespace ras {

// The kernel's id for this boot; a fixed word when it cannot be read, which then never
// tells one boot from another.
RAS_EXPORT std::string ReadBootId();

}  // namespace ras
