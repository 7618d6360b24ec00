// The application's side of the server-area list: the request after the
// sign-in, the area combo and the hand-over of the catalogue address.

#include "app/mainapp.h"
#include "market/server_area.h"
#include "publish/publishwnd.h"
#include "ui/loop_wait.h"

bool CMainApp::LoadServerAreas() {
    if (!m_downloader) return false;
    // The list and the catalogue it names come while the windows go on; the
    // area list is only read once this returns.
    const std::optional<bool> loaded = WaitBesideLoop([this](const CCancelToken& cancel) {
        return RequestServerAreas(
            m_settings, *m_downloader, GetUserName(), GetToken(), g_serverAreas,
            [this, &cancel](std::string address) { SetCatalogueUrl(std::move(address), &cancel); }, &cancel);
    });
    if (!loaded) m_ending = true;
    if (!loaded || !*loaded) return false;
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
