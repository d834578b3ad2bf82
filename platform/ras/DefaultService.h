// What the library answers with until something better is put in place. TELVARIN_RAS
// chooses: unset, empty or `pppd` for the machine's pppd links; `simulated` for the
// simulated line shared by the user's programs; `none` for a machine with no connections
// and no phonebook.
#pragma once

#include <memory>
#include <string>

#include "ras/RasExport.h"
#include "ras/RemoteAccessService.h"

namespace ras {

enum class DefaultServiceKind { Pppd, SimulatedLine, NoConnections };

struct DefaultServiceChoice {
    DefaultServiceKind kind;
    std::string complaint;  // for the user, when the setting is not one we know
};

RAS_EXPORT DefaultServiceChoice ChooseDefaultService(const char* setting);

// The setting is read on the first call and kept: a program's service does not change
// under it because the environment did.
std::shared_ptr<RemoteAccessService> MakeDefaultService();

}  // namespace ras
