#pragma once
// The role query between the hero-info window and the publish window: the
// system and area the seller chose, the query of the game site once the QQ
// sign-in has reached its callback page, what it found, and the role summary.
//
// The query's two requests run on a thread of their own, so the windows keep
// repainting and reacting while the game site answers (or does not); its end
// is handed back to the owner's thread (the poster), which then tells whoever
// the application named (the finished callback): query, then the notice,
// then the hand-over, in that order. A cancel ends a query that still runs;
// it then tells nobody.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/wzry.h"
#include "net/cancel_token.h"

class CDownloader;
struct CSettings;

// What the hero-info and publish windows use of the role query.
class IRoleQuery {
public:
    virtual ~IRoleQuery() = default;

    // Starts the query, unless one still runs.
    virtual void Start() = 0;
    // Ends a query that still runs; it then tells nobody.
    virtual void Cancel() = 0;
    // Whether the last query found at least one hero.
    virtual bool HasHeroSkins() const = 0;
    // Forgets the heroes and skins of the last query (CWzry::ResetRoleData).
    virtual void Reset() = 0;
    // The system and area the next query and the summary are for.
    virtual void SetArea(const GameArea& area) = 0;
    // Appends the role summary of the last query to text; NoArea when no
    // area was chosen (the caller tells the seller).
    virtual RoleSummaryResult BuildSummary(std::u16string& text) = 0;
};

class CRoleQuery final : public IRoleQuery {
public:
    // The cookies the browser would send to an address; read on the thread
    // that starts the query, whose cookie store answers there only.
    using CookieReader = std::function<std::optional<std::string>(const std::string& url)>;
    // Runs a task on the thread that starts queries (the UI thread).
    using Poster = std::function<void(std::function<void()>)>;

    explicit CRoleQuery(const CSettings& settings) : m_settings(settings) {}
    ~CRoleQuery() override;
    CRoleQuery(const CRoleQuery&) = delete;
    CRoleQuery& operator=(const CRoleQuery&) = delete;

    // The application's shared client; not owned.
    void SetClient(CDownloader* client) { m_game.SetDownloader(client); }
    void SetCookieReader(CookieReader reader) { m_readCookies = std::move(reader); }
    void SetPoster(Poster poster) { m_post = std::move(poster); }
    // Called through the poster when a query has finished (the role-attribute
    // service answered).
    void SetOnFinished(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }

    void Start() override;
    void Cancel() override;
    // Cancels every query and joins its thread: the program is ending.
    void StopAll();
    bool HasHeroSkins() const override { return m_game.HasHeroSkins(); }
    void Reset() override { m_game.ResetRoleData(); }
    void SetArea(const GameArea& area) override;
    GameArea Area() const;
    RoleSummaryResult BuildSummary(std::u16string& text) override;

    // Loads the hero-skin catalogue from the address the area list handed
    // over (or the configured one); cancel, when given, ends the download.
    // Nothing is shown either way: a query without a catalogue finds no hero
    // and says so.
    void LoadCatalogue(std::string address, const CCancelToken* cancel = nullptr);
    const std::string& CatalogueUrl() const { return m_catalogueUrl; }

    // The game data the queries fill.
    CWzry& Game() { return m_game; }
    const CWzry& Game() const { return m_game; }

private:
    // One query's thread, its cancel token and whether it has ended. It is
    // kept (behind a stable pointer) until its thread is joined.
    struct Run {
        std::thread thread;
        CCancelToken cancel;
        std::atomic<bool> done{false};
    };
    // Joins the query threads that have ended (all: every one, cancelled first).
    void Reap(bool all);

    const CSettings& m_settings;
    CWzry m_game;
    CookieReader m_readCookies;
    Poster m_post;
    std::function<void()> m_onFinished;
    std::vector<std::unique_ptr<Run>> m_runs;
    unsigned m_generation = 0;
    bool m_running = false;
    std::string m_catalogueUrl;
    mutable std::mutex m_areaMutex;  // the area is read by the publication's tasks
    GameArea m_area;
};
