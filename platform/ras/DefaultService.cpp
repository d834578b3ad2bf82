#include "DefaultService.h"

namespace ras {
namespace {

class NoConnections final : public RemoteAccessService {
public:
    std::vector<ConnectionEntry> Connections() override { return {}; }
    std::optional<RASCONNSTATE> State(HRASCONN) override { return std::nullopt; }
    std::optional<RAS_STATS> Statistics(HRASCONN) override { return std::nullopt; }
    DWORD HangUp(HRASCONN) override { return ERROR_INVALID_HANDLE; }
    // No entry can be found, so no attempt is made and no handle is handed out.
    DWORD Dial(const RASDIALPARAMS&, HRASCONN*) override { return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY; }
};

}  // namespace

std::shared_ptr<RemoteAccessService> MakeDefaultService() { return std::make_shared<NoConnections>(); }

}  // namespace ras
