// Hang-up on request, and the idle rule that hangs up by itself when the traffic over
// the user's window has fallen to the user's threshold.
#include <cassert>

#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "monitor/CurrentConnection.h"
#include "monitor/TrafficFigure.h"

void CMonitorDlg::OnDisconnect() { RasHangUpA(g_hCurrentConnection); }

void CMonitorDlg::CheckIdleRule(bool bConnected) {
    // Kept whether the rule is on or not: a link that was up before the rule was switched
    // on is as old as it is.
    if (!bConnected) m_connectedSince.reset();
    else if (!m_connectedSince || m_connectedSince->connection != g_hCurrentConnection)
        m_connectedSince = ConnectedSince{g_hCurrentConnection, CTime::GetCurrentTime()};

    if (!MonitorSettings.bIdleRule || !bConnected) return;

    const CTime now = CTime::GetCurrentTime();
    const auto elapsed = static_cast<std::int32_t>((now - m_lastCheck).GetTotalSeconds());

    const std::int32_t window = ParseNumber(MonitorSettings.szIdleWindow);
    const auto windowSeconds = static_cast<std::int32_t>(static_cast<DWORD>(window) * 60u);
    if (elapsed < windowSeconds) return;

    // The next check is due one window later, whatever this one decides.
    m_lastCheck = now;

    // What moved since the last check (or the OK that switched the rule on): the whole
    // window's traffic, from the running total this run read. With no window, nothing.
    const DWORD total = m_pTrafficHistory->entries[0];
    const DWORD figure = window > 0 ? TrafficFigure(m_idleBaseline, total) : 0;
    m_idleBaseline = total;

    // A link younger than the window has no window of traffic yet, only the start of its
    // call: it is judged at the next check, on what it moved from this one on.
    assert(m_connectedSince && m_connectedSince->connection == g_hCurrentConnection);
    const auto age = static_cast<std::int32_t>((now - m_connectedSince->since).GetTotalSeconds());
    if (age < windowSeconds) return;

    const DWORD threshold = static_cast<DWORD>(ParseNumber(MonitorSettings.szIdleThreshold)) << 10;
    if (figure <= threshold) OnDisconnect();
}
