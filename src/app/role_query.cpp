// The role and skin query between the hero-info window and the publish
// window. The query's two requests run on a thread of their own, so the
// windows keep repainting and reacting while the game site answers (or does
// not); its end is handed back to the UI thread, which then tells the
// hero-info window, in the order the query always had: query, then 0x1402,
// then the hand-over. Closing the hero-info window or the program cancels a
// query that still runs.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/mainapp.h"
#include "game/wzry.h"
#include "kit/cookies.h"
#include "kit/system.h"
#include "net/cancel_token.h"
#include "text/encoding.h"

void CMainApp::StartRoleQuery() {
    if (!m_roleQuery || m_roleQueryRunning) return;
    ReapRoleQueries(false);

    const std::string address = CWzry::QqSignInAddress(m_settings.qqLogin, m_settings.qqCallback);
    // The browser's cookie store answers on this thread only; the query reads
    // what it held when the sign-in reached its callback page.
    const std::optional<std::string> cookies = kit::GetCookies(address);
    m_roleQuery->SetCookieSource([cookies](const std::string&) { return cookies; });
    const GameSiteEndpoints endpoints{m_settings.roleAttr, m_settings.heroSkin, m_settings.gameSite};

    auto run = std::make_unique<RoleQueryRun>();
    const unsigned generation = ++m_roleQueryGeneration;
    m_roleQueryRunning = true;
    std::shared_ptr<CWzry> query = m_roleQuery;
    RoleQueryRun* self = run.get();
    run->thread = std::thread([this, query, self, address, endpoints, generation] {
        const RoleQueryResult result = query->QueryRoleData(address, endpoints, &self->cancel);
        if (!self->cancel.IsCancelled()) {
            kit::PostToUi([this, generation, result] {
                // A query cancelled or replaced meanwhile tells nobody.
                if (generation != m_roleQueryGeneration || !m_roleQueryRunning) return;
                m_roleQueryRunning = false;
                if (result == RoleQueryResult::Finished) NotifyHeroWindow();
            });
        }
        self->done.store(true);
    });
    m_roleQueries.push_back(std::move(run));
}

void CMainApp::CancelRoleQuery() {
    m_roleQueryRunning = false;
    for (const auto& run : m_roleQueries) run->cancel.Cancel();
}

void CMainApp::ReapRoleQueries(bool all) {
    for (auto it = m_roleQueries.begin(); it != m_roleQueries.end();) {
        if (all || (*it)->done.load()) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = m_roleQueries.erase(it);
        } else {
            ++it;
        }
    }
}

bool CMainApp::HasHeroSkins() const { return m_roleQuery && m_roleQuery->HasHeroSkins(); }

void CMainApp::ResetRoleData() {
    if (m_roleQuery) m_roleQuery->ResetRoleData();
}

void CMainApp::SetAreaId(int id) {
    if (m_roleQuery) m_roleQuery->SetAreaId(id);
}

void CMainApp::SetSystemType(int type) {
    if (m_roleQuery) m_roleQuery->SetSystemType(type);
}

void CMainApp::BuildRoleSummary(std::u16string& text) {
    if (!m_roleQuery) return;
    if (m_roleQuery->BuildRoleSummary(text) == RoleSummaryResult::NoArea)
        kit::MessageBox(m_hPublishWnd, Utf8ToWideString(CWzry::kNoHeroInfoText), u"提示", kit::MB_OK);
}

void CMainApp::SetCatalogueUrl(std::string address, const CCancelToken* cancel) {
    m_catalogueUrl = std::move(address);
    // Nothing is shown either way: a query without a catalogue finds no hero
    // and says so.
    if (m_roleQuery) m_roleQuery->LoadSkinCatalogue(m_catalogueUrl, m_settings.catalogue, cancel);
}
