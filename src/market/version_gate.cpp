// The start-up version gate and the network-time fallback it relies on.

#include "app/mainapp.h"
#include "kit/system.h"
#include "market/protocol.h"
#include "market/request.h"
#include "market/sntp.h"
#include "net/downloader.h"

namespace {

void Notify(const std::u16string& text) { kit::MessageBox(nullptr, text, u"提示", kit::MB_OK); }

bool QueryNetworkTimeWith(const CSettings& settings, std::int64_t& time) {
    switch (RequestNetworkTime(SntpQueryFromSettings(settings), time)) {
    case SntpResult::Ok: return true;
    case SntpResult::NoSocket: Notify(u"创建套接字失败"); return false;
    case SntpResult::NoAnswer: return false;
    }
    return false;
}

}  // namespace

bool QueryNetworkTime(std::int64_t& time) { return QueryNetworkTimeWith(App().Settings(), time); }

bool CMainApp::CheckVersion() {
    std::string reply;
    bool answered = false;
    if (const auto url = MarketRequestUrl(m_settings, kConfigUpload, "GetCommonSetting"); url && m_downloader) {
        auto hold = m_downloader->Lock();
        if (m_downloader->Post(*url, "", "")) {
            reply.assign(m_downloader->GetBody(), m_downloader->GetBodySize());
            answered = true;
        }
    }

    if (answered) {
        std::string timestamp, versions;
        if (ParseSettingsReply(reply, m_settings.transportKey, timestamp, versions) != 1) return false;
        if (versions.find(kProgramVersion) == std::string::npos) {
            Notify(u"当前版本不可用，请到官网下载最新版本！");
            return false;
        }
        // Read in 64 bits: a 32-bit reading would turn times after January 2038
        // into dates before 1970.
        m_serverTime = ParseLeadingInteger(timestamp);
        return true;
    }

    // The marketplace cannot be asked: run on network time, without the
    // version check.
    if (QueryNetworkTimeWith(m_settings, m_serverTime)) return true;
    Notify(u"网络超时");
    return false;
}
