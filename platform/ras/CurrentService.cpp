#include "ras/CurrentService.h"

#include <mutex>
#include <utility>

#include "ras/DefaultService.h"
#include "ras/RasExport.h"

namespace ras {
namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<RemoteAccessService> service;
};

Slot& TheSlot() {
    static Slot slot;
    return slot;
}

}  // namespace

std::shared_ptr<RemoteAccessService> CurrentService() {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.service) slot.service = MakeDefaultService();
    return slot.service;
}

RAS_EXPORT void UseService(std::shared_ptr<RemoteAccessService> service) {
    if (!service) service = MakeDefaultService();
    Slot& slot = TheSlot();
    {
        std::lock_guard lock(slot.mutex);
        std::swap(slot.service, service);
    }
    // The old service goes here, outside the lock, in case its destructor calls back in.
}

}  // namespace ras
