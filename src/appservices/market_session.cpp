#include "appservices/market_session.h"

#include "config/settings.h"
#include "market/protocol.h"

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
