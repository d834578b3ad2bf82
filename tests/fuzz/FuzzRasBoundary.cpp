// The client library's five operations with records of any bytes: any dwSize, unterminated
// fields, sizes that lie. Each buffer is exactly as large as the caller says it is, so a
// write past it is caught; the operations must answer without fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ras/RemoteAccessService.h"
#include "ras/ras.h"
#include "test/ScriptedRasService.h"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t Take32() {
        std::uint32_t v = 0;
        const std::size_t n = size < 4 ? size : 4;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
    template <class Record>
    std::unique_ptr<Record> Fill() {
        auto record = std::make_unique<Record>();
        const std::size_t n = size < sizeof(Record) ? size : sizeof(Record);
        std::memcpy(record.get(), data, n);
        return record;
    }
};

std::shared_ptr<ScriptedRasService> Service() {
    static const auto service = [] {
        auto s = std::make_shared<ScriptedRasService>();
        s->Add("Provider");
        s->Add(std::string(300, 'x'));  // longer than the record's field
        ras::UseService(s);
        return s;
    }();
    return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Service();
    Input in{data, size};
    const std::uint32_t operation = in.Take32() % 5;
    const std::uint32_t dwSize = in.Take32();
    switch (operation) {
    case 0: {
        // The library may fill only what bufferSize says the buffer holds.
        DWORD bufferSize = in.Take32() % (3 * sizeof(RASCONN) + 1);
        std::vector<RASCONN> buffer(bufferSize / sizeof(RASCONN) ? bufferSize / sizeof(RASCONN) : 1);
        buffer[0].dwSize = dwSize;
        DWORD found = 0;
        RasEnumConnectionsA(buffer.data(), &bufferSize, &found);
        break;
    }
    case 1: {
        auto status = in.Fill<RASCONNSTATUS>();
        status->dwSize = dwSize;
        RasGetConnectStatusA(HRASCONN(in.Take32() % 4), status.get());
        break;
    }
    case 2: {
        auto stats = in.Fill<RAS_STATS>();
        stats->dwSize = dwSize;
        RasGetConnectionStatistics(HRASCONN(in.Take32() % 4), stats.get());
        break;
    }
    case 3: RasHangUpA(HRASCONN(in.Take32())); break;
    case 4: {
        auto params = in.Fill<RASDIALPARAMS>();
        params->dwSize = dwSize % 2 ? sizeof(RASDIALPARAMS) : dwSize;
        HRASCONN handle(nullptr);
        RasDialA(nullptr, nullptr, params.get(), 0, nullptr, &handle);
        if (handle) Service()->HangUp(handle);
        break;
    }
    }
    // What the service recorded is no use here, and over millions of runs it would fill the
    // memory (a dial's record is a kilobyte).
    Service()->ForgetRequests();
    return 0;
}
