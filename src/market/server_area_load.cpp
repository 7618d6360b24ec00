// The application's side of the server-area list: the request after the
// sign-in, the area combo and the hand-over of the catalogue address.

#include "app/mainapp.h"
#include "market/protocol.h"
#include "market/request.h"
#include "market/server_area.h"
#include "net/downloader.h"
#include "publish/publishwnd.h"

bool CMainApp::LoadServerAreas() {
    const auto url = MarketRequestUrl(m_settings, kConfigPublish,
                                      BuildUserQuery("getWzryServer", GetUserName(), GetToken()));
    if (!url || !m_downloader) return false;
    std::string reply;
    {
        auto hold = m_downloader->Lock();
        if (!m_downloader->Post(*url, "", "")) return false;
        reply.assign(m_downloader->GetBody(), m_downloader->GetBodySize());
    }
    const bool read = ReadServerAreaReply(reply, m_settings.transportKey, g_serverAreas,
                                          [this](std::string address) { SetCatalogueUrl(std::move(address)); });
    if (!read) return false;
    FillAreaCombo(kSystemAndroid);
    return true;
}

void CMainApp::FillAreaCombo(int type) {
    if (!m_publishWnd) return;
    m_publishWnd->ResetAreaCombo();
    for (const auto& name : AreaItemsFor(g_serverAreas, type)) m_publishWnd->AddAreaItem(name.c_str());
}

// The hero-skin catalogue's address, kept for its loader.
void CMainApp::SetCatalogueUrl(std::string address) { m_catalogueUrl = std::move(address); }
