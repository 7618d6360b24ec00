// The application's side of the start-up version gate and of network time:
// the gate's outcome becomes the messages the seller sees.

#include "app/mainapp.h"
#include "kit/system.h"
#include "market/protocol.h"
#include "market/sntp.h"
#include "market/version_gate.h"

namespace {

void Notify(const std::u16string& text) { kit::MessageBox(nullptr, text, u"提示", kit::MB_OK); }

}  // namespace

bool QueryNetworkTime(std::int64_t& time) {
    switch (RequestNetworkTime(SntpQueryFromSettings(App().Settings()), time)) {
    case SntpResult::Ok: return true;
    case SntpResult::NoSocket: Notify(u"创建套接字失败"); return false;
    case SntpResult::NoAnswer: return false;
    }
    return false;
}

bool CMainApp::CheckVersion() {
    switch (RunVersionGate(m_settings, m_downloader.get(), m_serverTime)) {
    case VersionGateOutcome::Passed:
    case VersionGateOutcome::PassedOnSntp: return true;
    case VersionGateOutcome::Refused: return false;
    case VersionGateOutcome::Outdated: Notify(u"当前版本不可用，请到官网下载最新版本！"); return false;
    case VersionGateOutcome::NoSocket: Notify(u"创建套接字失败"); break;
    case VersionGateOutcome::NoTime: break;
    }
    Notify(u"网络超时");
    return false;
}

// Formed once, right after the account sign-in, and kept for the rest of the
// run, also past midnight.
void CMainApp::MakeToken() { m_token = ComputeToken(m_userName, m_serverTime, m_settings.transportKey); }
