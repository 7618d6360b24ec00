// The application's side of the server-area list: the request after the
// sign-in, the area combo and the hand-over of the catalogue address.

#include "app/mainapp.h"
#include "market/server_area.h"
#include "publish/publishwnd.h"

bool CMainApp::LoadServerAreas() {
    if (!m_downloader) return false;
    if (!RequestServerAreas(m_settings, *m_downloader, GetUserName(), GetToken(), g_serverAreas,
                            [this](std::string address) { SetCatalogueUrl(std::move(address)); }))
        return false;
    FillAreaCombo(kSystemAndroid);
    return true;
}

void CMainApp::FillAreaCombo(int type) {
    if (!m_publishWnd) return;
    m_publishWnd->ResetAreaCombo();
    for (const auto& name : AreaItemsFor(g_serverAreas, type)) m_publishWnd->AddAreaItem(name.c_str());
}

std::string CMainApp::GetAreaName(int id) const { return FindAreaName(g_serverAreas, id); }

// The hero-skin catalogue's address, kept for its loader.
