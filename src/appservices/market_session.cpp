#include "appservices/market_session.h"

#include "config/profile.h"
#include "config/settings.h"
#include "market/account_signin.h"
#include "market/protocol.h"
#include "market/server_area.h"
#include "net/downloader.h"
#include "text/encoding.h"

SignInReply CMarketSession::SignInWithAccount(const std::string& nameUtf8, const std::string& passwordUtf8,
                                              const CCancelToken* cancel) {
    SetLoginUser(nameUtf8);
    // Each attempt has a client of its own, not the shared one: its cookies
    // and connection end with it.
    CDownloader client(true);
    return RequestAccountSignIn(m_settings, client, nameUtf8, passwordUtf8, cancel);
}

std::optional<std::string> CMarketSession::SignInWithQQ(const std::string& envelope) const {
    std::string reply = envelope;
    std::string content;
    const int status = ParseContentReply(reply, m_settings.transportKey, content);
    std::string userName;
    // Only a sign-in the marketplace vouched for may become the session: an
    // empty name and token would make every later request fail.
    if (status != 1 || content.empty() || !GbkToUtf8(content.data(), content.size(), userName) ||
        userName.empty())
        return std::nullopt;
    return userName;
}

std::string CMarketSession::RegisterPageAddress() const {
    return ReadConfigUrl(kConfigRegister, m_settings.site + "/login/register.html");
}

void CMarketSession::SetUserName(const std::string& name) { m_userName = name; }

void CMarketSession::MakeToken() { m_token = ComputeToken(m_userName, m_serverTime, m_settings.transportKey); }

bool CMarketSession::LoadServerAreas(const CCancelToken* cancel) {
    if (!m_client) return false;
    // Read into a list of its own: the areas of a reply that cannot be read
    // never reach the session.
    std::list<AreaRecord> arrived;
    const bool loaded = RequestServerAreas(
        m_settings, *m_client, m_userName, m_token, arrived,
        [this, cancel](std::string address) {
            if (m_onCatalogue) m_onCatalogue(std::move(address), cancel);
        },
        cancel);
    if (!loaded) return false;
    std::lock_guard<std::mutex> lock(m_areasMutex);
    m_areas.splice(m_areas.end(), arrived);
    ++m_areasRevision;
    return true;
}

std::vector<std::string> CMarketSession::AreaItemsFor(int type) const {
    std::lock_guard<std::mutex> lock(m_areasMutex);
    return ::AreaItemsFor(m_areas, type);
}

unsigned CMarketSession::AreasRevision() const {
    std::lock_guard<std::mutex> lock(m_areasMutex);
    return m_areasRevision;
}

std::string CMarketSession::AreaName(int id) const {
    std::lock_guard<std::mutex> lock(m_areasMutex);
    return FindAreaName(m_areas, id);
}

std::list<AreaRecord> CMarketSession::Areas() const {
    std::lock_guard<std::mutex> lock(m_areasMutex);
    return m_areas;
}
