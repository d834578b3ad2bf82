#include "ras/CurrentService.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "debug/DebugChannels.h"
#include "ras/DefaultService.h"
#include "ras/RasExport.h"

namespace ras {
namespace {

// Asked for by every operation, several times a second: found without a lock.
struct Slot {
    std::atomic<std::shared_ptr<RemoteAccessService>> service;
    std::mutex making;  // one default service is made, however many threads ask at once
};

Slot& TheSlot() {
    static Slot slot;
    return slot;
}

}  // namespace

std::shared_ptr<RemoteAccessService> CurrentService() {
    Slot& slot = TheSlot();
    if (auto service = slot.service.load()) return service;
    std::lock_guard lock(slot.making);
    std::shared_ptr<RemoteAccessService> service = slot.service.load();
    if (service) return service;
    auto made = MakeDefaultService();
    // A service put in meanwhile stands.
    if (slot.service.compare_exchange_strong(service, made)) {
        DEBUG_SAY(Ras, "current service: the default, made at the first call");
        return made;
    }
    DEBUG_SAY(Ras, "current service: the one put in meanwhile, not the default made");
    return service;
}

RAS_EXPORT void UseService(std::shared_ptr<RemoteAccessService> service) {
    DEBUG_SAY(Ras, "current service: %s", service ? "one put in by the caller" : "the default again");
    if (!service) service = MakeDefaultService();
    service = TheSlot().service.exchange(std::move(service));
    // The old service goes here, once no one holds the slot, in case its destructor calls
    // back in.
}

}  // namespace ras
