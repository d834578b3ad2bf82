#include "ras/pppd/PppdService.h"

#include <utility>

#include "ras/LineDirectory.h"
#include "ras/RasExport.h"
#include "ras/pppd/PppdFacade.h"

namespace ras {

RAS_EXPORT std::shared_ptr<RemoteAccessService> MakePppdService(PppdServiceOptions options) {
    if (options.stateDirectory.empty()) {
        options.stateDirectory = UsersLineDirectory();
    }
    options.stateDirectory = std::filesystem::absolute(options.stateDirectory).lexically_normal();
    if (!options.stateDirectory.has_filename()) options.stateDirectory = options.stateDirectory.parent_path();
    return std::make_shared<PppdFacade>(std::move(options));
}

}  // namespace ras
