/*
 * Turns the TELVARIN_RAS setting into the service that answers until another is put in place.
 * ChooseDefaultService only maps text to a kind and a complaint. Chosen runs it once on the
 * environment and keeps the result, and MakeDefaultService asks for a service of that kept kind at
 * each call.
 */
#include "ras/DefaultService.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "debug/DebugChannels.h"
#include "ras/pppd/PppdService.h"
#include "ras/simulated/SimulatedLine.h"

namespace ras {
namespace {

// Serves both `none` and an unknown setting. It hands out no handle, so a handle given to it is
// unknown: queries come back empty and a hang-up is refused.
class NoConnections final : public RemoteAccessService {
public:
    explicit NoConnections(std::string_view setting) : noLine_("no line: TELVARIN_RAS=" + std::string(setting)) {}

    std::vector<ConnectionEntry> Connections() override { return {}; }
    std::optional<RASCONNSTATE> State(HRASCONN) override { return std::nullopt; }
    std::optional<RAS_STATS> Statistics(HRASCONN) override { return std::nullopt; }
    DWORD HangUp(HRASCONN) override { return ERROR_INVALID_HANDLE; }
    // No entry can be found, so no attempt is made and no handle is handed out.
    DWORD Dial(const RASDIALPARAMS&, HRASCONN*) override { return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY; }
    // There is no line whose entries were looked in: the setting that chose none is why.
    std::string DialErrorWords(DWORD) override { return noLine_; }

private:
    std::string noLine_;
};

const char* Describe(DefaultServiceKind kind) {
    switch (kind) {
        case DefaultServiceKind::Pppd: return "pppd";
        case DefaultServiceKind::SimulatedLine: return "the simulated line";
        case DefaultServiceKind::NoConnections: return "no connections";
    }
    return "?";
}

struct ChosenService {
    DefaultServiceKind kind;
    std::string setting;
};

// The static's initializer runs once even when threads race here, so the environment is read and
// the complaint printed once. The setting is copied, as getenv's text may change later.
const ChosenService& Chosen() {
    static const ChosenService chosen = [] {
        const char* setting = std::getenv("TELVARIN_RAS");
        const DefaultServiceChoice choice = ChooseDefaultService(setting);
        if (!choice.complaint.empty()) std::fprintf(stderr, "telvarin: %s\n", choice.complaint.c_str());
        DEBUG_SAY(Ras, "default service: %s, as TELVARIN_RAS=\"%s\" says", Describe(choice.kind), setting ? setting : "");
        return ChosenService{choice.kind, setting ? setting : ""};
    }();
    return chosen;
}

}  // namespace

DefaultServiceChoice ChooseDefaultService(const char* setting) {
    // A string_view cannot be built from null, so an unset variable is folded into the empty one.
    const std::string_view value = setting == nullptr ? "" : setting;
    if (value.empty() || value == "pppd") return {DefaultServiceKind::Pppd, {}};
    if (value == "simulated") return {DefaultServiceKind::SimulatedLine, {}};
    if (value == "none") return {DefaultServiceKind::NoConnections, {}};
    // The match is exact, so "Simulated" lands here too and gets no connections instead of falling
    // back to pppd.
    return {DefaultServiceKind::NoConnections,
            "TELVARIN_RAS=\"" + std::string(value) +
                "\" is not a service we know (known: pppd, simulated, none); going on with no connections"};
}

std::shared_ptr<RemoteAccessService> MakeDefaultService() {
    const ChosenService& chosen = Chosen();
    switch (chosen.kind) {
        case DefaultServiceKind::Pppd: return MakePppdService();
        case DefaultServiceKind::SimulatedLine: return MakeSimulatedLine();
        case DefaultServiceKind::NoConnections: break;
    }
    return std::make_shared<NoConnections>(chosen.setting);
}

}  // namespace ras
