#pragma once
// The role query between the hero-info window and the publish window: the
// system and area the seller chose, the query of the game site once the QQ
// sign-in has reached its callback page, what it found, and the role summary.
//
// The query's two requests run on a thread of their own, so the windows keep
// repainting and reacting while the game site answers (or does not); its end
// is handed back to the starter's thread (the host), which then tells whoever
// started it (the end notice and the finished callback given to Start):
// query, then the notices, then the hand-over, in that order. A cancel ends a query that still runs;
// it then tells nobody.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/cancel_token.h"
#include "records/game_area.h"

class CDownloader;
class CWzry;
struct CSettings;

// What the role query needs of the thread that starts it: the cookies the
// browser would send to an address (its cookie store answers on that thread
// only), and the way back onto that thread for the query's end. The
// application fills it with the UI kit's.
class IQueryHost {
public:
    virtual ~IQueryHost() = default;
    virtual std::optional<std::string> CookiesFor(const std::string& url) = 0;
    // Runs task on the starter's thread, later; safe from any thread.
    virtual void Post(std::function<void()> task) = 0;
};

// What the hero-info and publish windows use of the role query.
class IRoleQuery {
public:
    virtual ~IRoleQuery() = default;

    // The QQ sign-in page the hero-info window opens, whose cookies the
    // query reads: composed here alone.
    virtual std::string SignInAddress() const = 0;
    // Starts the query, unless one still runs. onFinished, when set, runs on
    // the starter's thread once the role-attribute service has answered.
    // onEnded, when set, runs there first, for every end the query reaches
    // (finished or not: the failures that tell nobody else included); a query
    // cancelled or replaced tells neither (whoever cancels it knows).
    virtual void Start(std::function<void()> onFinished, std::function<void(bool finished)> onEnded) = 0;
    void Start(std::function<void()> onFinished) { Start(std::move(onFinished), {}); }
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
    explicit CRoleQuery(const CSettings& settings);
    ~CRoleQuery() override;
    CRoleQuery(const CRoleQuery&) = delete;
    CRoleQuery& operator=(const CRoleQuery&) = delete;

    // The application's shared client; not owned.
    void SetClient(CDownloader* client);
    // Not owned; it outlives the queries (StopAll joins them first).
    void SetHost(IQueryHost* host) { m_host = host; }

    std::string SignInAddress() const override;
    using IRoleQuery::Start;
    void Start(std::function<void()> onFinished, std::function<void(bool finished)> onEnded) override;
    void Cancel() override;
    // The program is ending: ends the shared client first, so that no request
    // waiting for it (a publish, an upload) leaves while the queries are
    // cancelled and joined.
    void StopAll();
    bool HasHeroSkins() const override;
    void Reset() override;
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
    CWzry& Game() { return *m_game; }
    const CWzry& Game() const { return *m_game; }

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
    std::unique_ptr<CWzry> m_game;
    CDownloader* m_client = nullptr;
    IQueryHost* m_host = nullptr;
    std::vector<std::unique_ptr<Run>> m_runs;
    unsigned m_generation = 0;
    bool m_running = false;
    std::string m_catalogueUrl;
    mutable std::mutex m_areaMutex;  // the area is read by the publication's tasks
    GameArea m_area;
};
