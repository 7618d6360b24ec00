#pragma once
// The application object: it makes the services (the seller's marketplace
// session, the role query, the publication), the shared HTTP client, the
// League of Legends catalogue, the windows (from one table, in mainapp.cpp)
// and the worker pool, wires them together and starts them. Each window is
// given the services it uses and the navigator; nothing passes through here
// once the loop runs. Its owner is the program's entry point, which ends it
// in order in the sanitizer builds.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "appservices/market_session.h"
#include "appservices/publication.h"
#include "appservices/role_query.h"
#include "app/kit_query_host.h"
#include "config/settings.h"
#include "records/cancel_token.h"
#include "ui/navigator.h"

class CDownloader;
class CLol;
class CThreadPool;
class CSkinnedWnd;
enum class VersionGateOutcome;

class CMainApp final {
private:
    // Settings read once at start ([keys], [endpoints]); the services read
    // them, so they come first.
    CSettings m_settings;

public:
    CMainApp();
    ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // Start-up and shutdown. Startup runs every step in line, the checks
    // (version gate, network time, catalogues) included.
    bool Startup();
    // The program's start: the instance lock, the settings and the objects
    // at once, then the checks on a thread of their own while the loop runs.
    // False when the start ended before the checks (its box was shown). When
    // the checks end, the UI thread shows the windows and starts the workers,
    // or shows the checks' box and quits the loop with 0. When the checks
    // take long, the start-up window shows meanwhile.
    bool BeginStartup();
    // Cancels the checks still out; again is harmless. The loop's end calls
    // it before anything else is ended; a request that is cancelled may take
    // up to a second to give up, which the program's end need not wait for.
    void CancelStartupChecks();
    // Cancels the checks and waits for them (the application's end does).
    void EndStartupChecks();
    // From BeginStartup until the windows are on screen (or for good, when
    // the checks ended the start).
    bool Starting() const { return m_starting->load(); }
    // Stops the role queries, ends the publication's requests and joins the
    // workers; again is harmless.
    void StopWorkers();
    // The loop is over: each window still there writes now what it keeps
    // for the seller (the publish form's draft).
    void ProgramEnds();
    // Ends the windows, in a written order, before the services they were
    // given; again is harmless.
    void EndWindows();
    // The window of the table's row of that name; null until it is made and
    // after it has ended.
    CSkinnedWnd* WindowNamed(std::string_view name) const;
    // The same as its own class (null when it is another); the tests reach
    // the windows so.
    template <class W>
    W* Window(std::string_view name) const {
        return dynamic_cast<W*>(WindowNamed(name));
    }
    // Runs a task on a pool worker; once the workers are stopped it is dropped.
    void QueueTask(std::function<void()> task);
    // The start-up version gate; the marketplace's clock goes to the session.
    bool CheckVersion();
    // The shared HTTP client, handed to every service that makes requests.
    void UseClient(std::shared_ptr<CDownloader> client);

    const CSettings& Settings() const { return m_settings; }
    CSettings& MutableSettings() { return m_settings; }

    // The services, made with the application and living as long as it.
    CMarketSession m_session{m_settings};
    CRoleQuery m_roleQuery{m_settings};
    CPublication m_publication{m_settings, m_session, m_roleQuery};
    // The role query's cookies and its way back to the UI thread: the kit's.
    CKitQueryHost m_queryHost;
    // Where the windows below are, and the workers: made before them, so it
    // outlives every window that leaves it.
    CNavigator m_navigator;

    bool m_hasInstanceLock = false;
    std::shared_ptr<CDownloader> m_downloader;
    std::shared_ptr<CLol> m_lolCatalogue;
    std::shared_ptr<CThreadPool> m_pool;

private:
    struct WindowRow;
    static const WindowRow kWindows[];

    // What the checks found; a box of theirs is shown from it on the UI thread.
    struct CheckResult {
        VersionGateOutcome gate{};
        std::int64_t serverTime = 0;
        enum class Lol { NotRun, NoReader, NoChampions, NoSkins, Loaded } lol = Lol::NotRun;
    };

    // The steps of Startup after the instance lock; each shows its own box.
    bool ReadSettings();
    bool PrepareStart();
    bool MakeObjects();
    // The checks, on any thread; they show nothing.
    CheckResult RunChecks(std::int64_t serverTime, const CCancelToken* cancel);
    // On the UI thread: the checks' box, or the windows and the workers.
    bool FinishStart(const CheckResult& result);
    bool ShowWindows();
    bool StartWorkers();
    // The windows a long start shows until it is over.
    void ShowLongStartWindows();
    void TellWindowsStartIsOver();
    // As the login window's close button, while the checks still run.
    void QuitWhileStarting();

    // The window of each row of the table, in its order; empty until made.
    std::vector<std::unique_ptr<CSkinnedWnd>> m_windows;
    // Cancelled by the program's end; the checks' requests and time queries
    // take it.
    CCancelToken m_checksCancel;
    // Cancelled when the checks are over, which ends the start-up window's wait.
    CCancelToken m_checksOver;
    std::thread m_checks;
    std::thread m_checksTimer;
    // Shared with the scenario runner's probe, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_starting = std::make_shared<std::atomic<bool>>(false);
    bool m_startProbeSet = false;
    // Gone with this object: a task of the checks that comes later does nothing.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
