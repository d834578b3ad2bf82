// One sampling run: the connections, their states and statistics, the panel, the
// history, and the idle rule at the end.
#include <array>
#include <cstring>

#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "monitor/CurrentConnection.h"
#include "ras/ras.h"

namespace {

constexpr DWORD kMaxConnections = 100;

// Set while the box of a fatal error is open, so that the ticks that go on under it do
// not open another box on top.
bool g_bReportingFatalError;

[[noreturn]] void ReportFatalError(LPCSTR text) {
    g_bReportingFatalError = true;
    MessageBoxA(nullptr, text, "test", MB_OK);
    ExitProcess(1);
}

}  // namespace

void CMonitorDlg::Refresh() {
    if (g_bReportingFatalError) return;

    m_pTrafficHistory->Age();

    CString name = "Нет подключения"_cp;
    bool bConnected = false;

    // What is enumerated is read, and the first entry also when nothing is: it alone starts
    // cleared, as clearing the whole 40 KB every second would cost more than the rest of it.
    // Cleared by memset, which stores a register's width at a time: the build optimised for
    // size makes `= RASCONN{}` a string store of one word an instruction.
    std::array<RASCONN, kMaxConnections> connections;
    std::memset(connections.data(), 0, sizeof(RASCONN));
    connections[0].dwSize = sizeof(RASCONN);
    DWORD size = sizeof(connections);
    DWORD count = 0;
    if (RasEnumConnectionsA(connections.data(), &size, &count) != 0) count = 0;

    RASCONNSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwSize = sizeof(RASCONNSTATUS);
    for (DWORD i = 0; i < count; ++i) {
        RasGetConnectStatusA(connections[i].hrasconn, &status);
        if (status.rasconnstate == RASCS_Connected) {
            name = connections[i].szEntryName;
            g_hCurrentConnection = connections[i].hrasconn;
            bConnected = true;
        }
    }

    const HMODULE library = LoadLibraryA("RASAPI32.DLL");
    if (!library) ReportFatalError("err1");
    const auto getStatistics =
        reinterpret_cast<RasGetConnectionStatisticsProc>(GetProcAddress(library, "RasGetConnectionStatistics"));
    if (!getStatistics) {
        FreeLibrary(library);
        ReportFatalError("err2");
    }

    // The numbers come from the first connection enumerated, whatever its state.
    RAS_STATS stats{};
    stats.dwSize = sizeof(RAS_STATS);
    getStatistics(connections[0].hrasconn, &stats);

    const DWORD minutes = stats.dwConnectDuration / 60000;
    m_pTrafficHistory->entries[0] = stats.dwBytesRcved + stats.dwBytesXmited;

    // Price times minutes in 32 bits, wrapping as the signed product does.
    const auto price = static_cast<DWORD>(ParseNumber(MonitorSettings.szCostPerMinute));
    const DWORD cost = price * minutes;

    // An idle line shows the same every second: the panel is written only when it changes.
    const std::array<DWORD, 7> numbers{stats.dwBps, stats.dwBytesXmited, stats.dwBytesRcved, stats.dwCompressionRatioOut,
                                       stats.dwCompressionRatioIn, minutes, cost};
    if (numbers != m_shownNumbers || !(name == m_strName)) {
        m_strName = name;
        m_strSpeed.Format("%u", stats.dwBps);
        m_strSent.Format("%u", stats.dwBytesXmited);
        m_strReceived.Format("%u", stats.dwBytesRcved);
        m_strCompressionOut.Format("%u", stats.dwCompressionRatioOut);
        m_strCompressionIn.Format("%u", stats.dwCompressionRatioIn);
        m_strMinutes.Format("%u", minutes);
        m_strCost.Format("%d", static_cast<std::int32_t>(cost));
        UpdateData(FALSE);
        m_shownNumbers = numbers;
    }
    FreeLibrary(library);

    CheckIdleRule(bConnected);
}
