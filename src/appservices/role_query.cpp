/*
 * Runs the game-site query on its own thread and brings the result back through the host's Post.
 * Start gives each run a number and keeps it in m_runs; the posted step checks that number before
 * it calls back. Cancel only signals the runs, while Reap joins and removes them, so a cancelled
 * run stays listed until a later Start, StopAll or the destructor collects it.
 */
#include "appservices/role_query.h"

#include "config/settings.h"
#include "game/wzry.h"
#include "net/downloader.h"

CRoleQuery::CRoleQuery(const CSettings& settings) : m_settings(settings), m_game(std::make_unique<CWzry>()) {}

// The client may be gone by now; only the queries' own threads end here.
CRoleQuery::~CRoleQuery() {
    // The threads use this object and m_game, so they must be joined before the members go;
    // cancelling first asks them to stop early.
    Cancel();
    Reap(true);
}

void CRoleQuery::SetClient(CDownloader* client) {
    m_client = client;
    m_game->SetDownloader(client);
}

bool CRoleQuery::HasHeroSkins() const { return m_game->HasHeroSkins(); }

void CRoleQuery::Reset() { m_game->ResetRoleData(); }

std::string CRoleQuery::SignInAddress() const {
    return CWzry::QqSignInAddress(m_settings.qqLogin, m_settings.qqCallback);
}

void CRoleQuery::SetArea(const GameArea& area) {
    std::lock_guard<std::mutex> lock(m_areaMutex);
    m_area = area;
}

GameArea CRoleQuery::Area() const {
    std::lock_guard<std::mutex> lock(m_areaMutex);
    return m_area;
}

void CRoleQuery::Start(std::function<void()> onFinished, std::function<void(bool finished)> onEnded) {
    if (m_running) return;
    // Joins only runs already marked done, so a cancelled one still winding down does not hold up
    // the new query.
    Reap(false);

    const std::string address = SignInAddress();
    // The query reads what the browser held when the sign-in reached its
    // callback page.
    const std::optional<std::string> cookies = m_host ? m_host->CookiesFor(address) : std::nullopt;
    m_game->SetCookieSource([cookies](const std::string&) { return cookies; });
    const GameSiteEndpoints endpoints{m_settings.roleAttr, m_settings.heroSkin, m_settings.gameSite};
    // A copy for this run: a later SetArea does not change a query under way.
    const GameArea area = Area();

    auto run = std::make_unique<Run>();
    // If run 4 is cancelled with its result already posted and run 5 starts, m_running is true
    // again; only 4 != 5 keeps the old result out.
    const unsigned generation = ++m_generation;
    m_running = true;
    // Stays valid after the move into m_runs, which moves the pointer and not the Run; Reap joins
    // the thread before erasing it.
    Run* self = run.get();
    run->thread = std::thread([this, self, address, endpoints, area, generation, onFinished = std::move(onFinished),
                               onEnded = std::move(onEnded)] {
        const RoleQueryResult result = m_game->QueryRoleData(address, endpoints, area, &self->cancel);
        if (!self->cancel.IsCancelled() && m_host) {
            m_host->Post([this, generation, result, onFinished, onEnded] {
                // A query cancelled or replaced meanwhile tells nobody.
                if (generation != m_generation || !m_running) return;
                // Cleared before the callbacks, so either of them may call Start again.
                m_running = false;
                // The starter hears of every end; only a finished one goes on.
                if (onEnded) onEnded(result == RoleQueryResult::Finished);
                if (result == RoleQueryResult::Finished && onFinished) onFinished();
            });
        }
        self->done.store(true);
    });
    m_runs.push_back(std::move(run));
}

void CRoleQuery::Cancel() {
    m_running = false;
    for (const auto& run : m_runs) run->cancel.Cancel();
}

void CRoleQuery::StopAll() {
    // Requests are ended and runs cancelled before Reap(true), which blocks the caller until every
    // query thread has returned.
    if (m_client) m_client->EndRequests();
    Cancel();
    Reap(true);
}

void CRoleQuery::Reap(bool all) {
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (all || (*it)->done.load()) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = m_runs.erase(it);
        } else {
            ++it;
        }
    }
}

RoleSummaryResult CRoleQuery::BuildSummary(std::u16string& text) { return m_game->BuildRoleSummary(text, Area()); }

void CRoleQuery::LoadCatalogue(std::string address, const CCancelToken* cancel) {
    m_catalogueUrl = std::move(address);
    m_game->LoadSkinCatalogue(m_catalogueUrl, m_settings.catalogue, cancel);
}
