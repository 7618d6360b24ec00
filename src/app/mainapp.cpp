#include "app/mainapp.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/threadpool.h"
#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "config/profile.h"
#include "automation/automation.h"
#include "game/lol.h"
#include "kit/system.h"
#include "market/version_gate.h"
#include "net/downloader.h"
#include "publish/publishwnd.h"
#include "startup/startupwnd.h"
#include "text/encoding.h"
#include "ui/places.h"

namespace {

constexpr const char* kMutexName = "LdxMutex170408";

void StartupMessage(const std::u16string& text) { kit::MessageBox(nullptr, text, u"提示", kit::MB_OK); }

// A start that takes less never shows the start-up window: a blink of a
// window is worse than none.
constexpr std::chrono::milliseconds kStartupWindowDelay{500};

// The gate's outcome as the seller is told it; true when the start goes on.
bool ReportGate(VersionGateOutcome outcome) {
    switch (outcome) {
    case VersionGateOutcome::Passed:
    case VersionGateOutcome::PassedOnSntp: return true;
    case VersionGateOutcome::Refused: return false;
    case VersionGateOutcome::Outdated: StartupMessage(u"当前版本不可用，请到官网下载最新版本！"); return false;
    case VersionGateOutcome::NoSocket: StartupMessage(u"创建套接字失败"); break;
    case VersionGateOutcome::NoTime: break;
    }
    StartupMessage(u"网络超时");
    return false;
}

// When a row's window is made.
enum class Made {
    // With the other objects, at every start.
    EveryStart,
    // Only once the start-up checks take long: it shows at once, has no
    // place (nobody is sent to it), and is told when the start is over.
    WhenTheStartIsLong,
};
}  // namespace

// One row per window: its name (the automation's, and its place in the
// navigator), its skin, class and caption, when it is made, whether the start
// leaves it on screen, and how it is made with the services it uses. The rows
// are in the order the windows are created and checked; the start shows,
// hides and centres them in the opposite order.
struct CMainApp::WindowRow {
    const char* name;
    const char16_t* skinFile;
    const char16_t* className;
    const char16_t* caption;
    Made made;
    bool shownAtStart;
    std::unique_ptr<CSkinnedWnd> (*make)(CMainApp& app, const WindowRow& row);
};

const CMainApp::WindowRow CMainApp::kWindows[] = {
    {places::kPublish, u"publish.xml", u"PublishWnd", u"发布", Made::EveryStart, false,
     [](CMainApp& app, const WindowRow& row) -> std::unique_ptr<CSkinnedWnd> {
         return std::make_unique<CPublishWnd>(app.m_session, app.m_roleQuery, app.m_publication, app.m_navigator,
                                              row.skinFile, row.className);
     }},
    {places::kLogin, u"UserLogin.xml", u"XmlWnd", u"登录", Made::EveryStart, true,
     [](CMainApp& app, const WindowRow& row) -> std::unique_ptr<CSkinnedWnd> {
         return std::make_unique<CLoginWnd>(app.m_settings, app.m_session, app.m_navigator, row.skinFile,
                                            row.className);
     }},
    {places::kHero, u"hexmere.xml", u"XmlWnd", u"英雄信息", Made::EveryStart, false,
     [](CMainApp& app, const WindowRow& row) -> std::unique_ptr<CSkinnedWnd> {
         return std::make_unique<CXmlWnd>(app.m_settings, app.m_roleQuery, app.m_navigator, row.skinFile,
                                          row.className);
     }},
    {"startup", u"startup.xml", u"StartupWnd", u"Lendrix", Made::WhenTheStartIsLong, false,
     [](CMainApp& app, const WindowRow& row) -> std::unique_ptr<CSkinnedWnd> {
         return std::make_unique<CStartupWnd>(
             app.m_navigator, [&app] { app.QuitWhileStarting(); }, row.skinFile, row.className);
     }},
};

CMainApp::CMainApp() : m_windows(std::size(kWindows)) {
    m_roleQuery.SetHost(&m_queryHost);
    // The catalogue the area list names comes with the list.
    m_session.SetCatalogueHandler([this](std::string address, const CCancelToken* cancel) {
        m_roleQuery.LoadCatalogue(std::move(address), cancel);
    });
    m_navigator.SetWorkers({[this](std::function<void()> task) { QueueTask(std::move(task)); },
                            [this] { StopWorkers(); }});
}

CMainApp::~CMainApp() {
    // The checks and the pool first, stopped the way every other end stops
    // them; the windows before the services they were given.
    EndStartupChecks();
    if (m_startProbeSet) kit::automation::SetStartProbe(nullptr);
    StopWorkers();
    EndWindows();
    m_lolCatalogue.reset();
    UseClient(nullptr);
}

void CMainApp::EndWindows() {
    // The windows of a long start first (they were made last), then the
    // others in the table's order.
    for (const Made made : {Made::WhenTheStartIsLong, Made::EveryStart})
        for (std::size_t i = 0; i < m_windows.size(); ++i)
            if (kWindows[i].made == made) m_windows[i].reset();
}

CSkinnedWnd* CMainApp::WindowNamed(std::string_view name) const {
    for (std::size_t i = 0; i < m_windows.size(); ++i)
        if (kWindows[i].name == name) return m_windows[i].get();
    return nullptr;
}

void CMainApp::UseClient(std::shared_ptr<CDownloader> client) {
    m_downloader = std::move(client);
    m_session.SetClient(m_downloader.get());
    m_roleQuery.SetClient(m_downloader.get());
    m_publication.SetClient(m_downloader.get());
}

bool CMainApp::PrepareStart() {
    // This thread runs the loop; the workers started below must find it known.
    kit::SetUiThread();

    // 1. One instance only. Without a lock at all the program goes on unguarded.
    kit::InstanceLock lock = kit::AcquireSingleInstance(kMutexName);
    if (lock == kit::InstanceLock::AlreadyExists) {
        StartupMessage(u"程序已启动");
        return false;
    }
    m_hasInstanceLock = lock == kit::InstanceLock::Acquired;
    if (!ReadSettings()) return false;

    // 2., 3. The objects.
    return MakeObjects();
}

bool CMainApp::Startup() {
    if (!PrepareStart()) return false;
    // 4., 5. The version gate and the League of Legends lists.
    return FinishStart(RunChecks(m_session.ServerTime(), nullptr));
}

bool CMainApp::BeginStartup() {
    if (!PrepareStart()) return false;
    m_starting->store(true);
    kit::automation::SetStartProbe([starting = m_starting] { return starting->load(); });
    m_startProbeSet = true;
    // 4., 5. beside the loop, so that a start that waits long can be seen
    // and left.
    // The tasks below may reach the UI thread after this object has gone (a
    // test's loop runs on); they touch it only while it lives.
    std::weak_ptr<const bool> alive = m_alive;
    m_checks = std::thread([this, alive, serverTime = m_session.ServerTime()] {
        const CheckResult result = RunChecks(serverTime, &m_checksCancel);
        m_checksOver.Cancel();
        kit::PostToUi([this, alive, result] {
            // The program is ending: nothing more of the start.
            if (alive.expired() || m_checksCancel.IsCancelled()) return;
            if (!FinishStart(result)) {
                // The start ended with the checks' box; the loop ends as the
                // start before the loop ended, with 0.
                kit::PostQuitMessage(0);
                return;
            }
            m_starting->store(false);
        });
    });
    m_checksTimer = std::thread([this, alive] {
        if (!m_checksOver.WaitFor(kStartupWindowDelay)) return;
        kit::PostToUi([this, alive] {
            if (!alive.expired()) ShowLongStartWindows();
        });
    });
    return true;
}

void CMainApp::CancelStartupChecks() {
    m_checksCancel.Cancel();
    m_checksOver.Cancel();
}

void CMainApp::EndStartupChecks() {
    CancelStartupChecks();
    if (m_checks.joinable()) m_checks.join();
    if (m_checksTimer.joinable()) m_checksTimer.join();
}

CMainApp::CheckResult CMainApp::RunChecks(std::int64_t serverTime, const CCancelToken* cancel) {
    CheckResult result;
    // 4. The version gate shows its own message.
    result.gate = RunVersionGate(m_settings, m_downloader.get(), serverTime, cancel);
    result.serverTime = serverTime;
    if (result.gate != VersionGateOutcome::Passed && result.gate != VersionGateOutcome::PassedOnSntp) return result;
    // 5. The League of Legends lists.
    m_lolCatalogue->SetDownloader(m_downloader.get());
    m_lolCatalogue->SetCancel(cancel);
    using Lol = CheckResult::Lol;
    if (!m_lolCatalogue->PrepareReader())
        result.lol = Lol::NoReader;
    else if (!m_lolCatalogue->LoadChampions())
        result.lol = Lol::NoChampions;
    else if (!m_lolCatalogue->LoadSkins())
        result.lol = Lol::NoSkins;
    else
        result.lol = Lol::Loaded;
    m_lolCatalogue->SetCancel(nullptr);
    return result;
}

bool CMainApp::FinishStart(const CheckResult& result) {
    // The login window or a box of the checks comes next.
    TellWindowsStartIsOver();
    m_session.SetServerTime(result.serverTime);
    if (!ReportGate(result.gate)) return false;
    using Lol = CheckResult::Lol;
    switch (result.lol) {
    case Lol::NoReader: StartupMessage(u"内存不足"); return false;
    case Lol::NoChampions: StartupMessage(u"获取英雄皮肤数据失败"); return false;
    case Lol::NoSkins: StartupMessage(u"获取皮肤数据失败"); return false;
    case Lol::NotRun:
    case Lol::Loaded: break;
    }
    // 6. The services make their requests with the shared client.
    UseClient(m_downloader);
    // 7.-10. The windows on screen.
    if (!ShowWindows()) return false;
    // 11. The workers.
    return StartWorkers();
}

void CMainApp::ShowLongStartWindows() {
    // Over (or the program is ending): the login window or a box of the
    // checks is coming, or has come.
    if (m_checksOver.IsCancelled()) return;
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        const WindowRow& row = kWindows[i];
        if (row.made != Made::WhenTheStartIsLong || m_windows[i]) continue;
        try {
            m_windows[i] = row.make(*this, row);
        } catch (const std::bad_alloc&) {
            continue;  // the checks go on without it
        }
        CSkinnedWnd& window = *m_windows[i];
        window.SetAutomationName(row.name);
        window.Create(nullptr, row.caption, kit::WS_VISIBLE | kit::WS_OVERLAPPEDWINDOW, kit::WS_EX_WINDOWEDGE);
        if (!window.GetHWND()) {
            if (!window.GetSkinError().empty())
                std::fprintf(stderr, "cannot build the window skin %s\n", window.GetSkinError().c_str());
            continue;
        }
        window.CenterWindow();
        window.ShowWindow(true, true);
    }
}

void CMainApp::TellWindowsStartIsOver() {
    for (const std::unique_ptr<CSkinnedWnd>& window : m_windows)
        if (window) window->StartIsOver();
}

void CMainApp::QuitWhileStarting() {
    // As the login window's close button: the loop ends at once; the checks'
    // request or time query still out is cancelled here, so nothing waits
    // for it.
    m_checksCancel.Cancel();
    kit::PostQuitMessage(0);
}

bool CMainApp::ReadSettings() {
    // The keys and service addresses are settings, never part of the program.
    const std::optional<CConfigFile> config = FindConfigFile();
    if (!config) {
        StartupMessage(Utf8ToWideString(MissingConfigMessage()));
        return false;
    }
    // A system file others could change would send every seller's keys where
    // they chose; it is not used at all.
    if (const std::string refusal = SettingsFileRefusal(*config); !refusal.empty()) {
        StartupMessage(Utf8ToWideString(refusal));
        return false;
    }
    m_settings = CSettings::Load(config->path);
    // Keys others can read are no secret any more; the seller is told, and
    // the program goes on (the file is theirs to fix).
    if (const std::string warning = SettingsFileWarning(*config); !warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());
    std::string why;
    if (!m_settings.KeysValid(&why)) {
        StartupMessage(u"配置文件 ldxconfig.ini 的 [keys] 设置无效：" + Utf8ToWideString(why));
        return false;
    }
    return true;
}

bool CMainApp::MakeObjects() {
    // The windows, then the client and the catalogue. An object that cannot
    // be made means memory ran out (make_unique throws; it never hands back
    // an empty pointer).
    try {
        for (std::size_t i = 0; i < m_windows.size(); ++i)
            if (kWindows[i].made == Made::EveryStart) m_windows[i] = kWindows[i].make(*this, kWindows[i]);
        m_downloader = std::make_shared<CDownloader>(true);
        m_lolCatalogue = std::make_shared<CLol>(m_settings.lolSite);
    } catch (const std::bad_alloc&) {
        StartupMessage(u"内存不足");
        return false;
    }
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (kWindows[i].made != Made::EveryStart) continue;
        m_windows[i]->SetAutomationName(kWindows[i].name);
        m_navigator.Put(kWindows[i].name, m_windows[i].get());
    }
    return true;
}

bool CMainApp::ShowWindows() {
    // The windows every start makes, with their rows, in the table's order.
    std::vector<std::pair<CSkinnedWnd*, const WindowRow*>> windows;
    for (std::size_t i = 0; i < m_windows.size(); ++i)
        if (kWindows[i].made == Made::EveryStart) windows.emplace_back(m_windows[i].get(), &kWindows[i]);

    // 7. Made on screen in the table's order.
    const kit::UINT style = kit::WS_VISIBLE | kit::WS_OVERLAPPEDWINDOW;
    for (const auto& [window, row] : windows) window->Create(nullptr, row->caption, style, kit::WS_EX_WINDOWEDGE);

    // 8. Only the login window stays on screen. 9. Each is centred.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) it->first->ShowWindow(it->second->shownAtStart, true);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) it->first->CenterWindow();

    // 10. A window whose skin could not be built has no handle either; the
    // reason goes to stderr for whoever runs the program, and the start ends
    // as for a window the system could not make.
    bool windowsBuilt = true;
    for (const auto& [window, row] : windows) {
        if (window->GetHWND()) continue;
        windowsBuilt = false;
        if (!window->GetSkinError().empty())
            std::fprintf(stderr, "cannot build the window skin %s\n", window->GetSkinError().c_str());
    }
    if (!windowsBuilt) StartupMessage(u"内存不足");
    return windowsBuilt;
}

bool CMainApp::StartWorkers() {
    // A pool that cannot be made, or whose threads cannot start, is the same
    // shortage to the seller.
    auto noPool = [this] {
        m_pool.reset();  // stops and joins a thread that did start
        StartupMessage(u"内存不足");
        return false;
    };
    try {
        m_pool = std::make_shared<CThreadPool>(2);
        m_pool->SetQueueBound(20);
        m_pool->Start();
    } catch (const std::bad_alloc&) {
        return noPool();
    } catch (const std::system_error&) {
        return noPool();
    }
    std::weak_ptr<CThreadPool> pool = m_pool;
    kit::automation::SetBusyProbe([pool] {
        auto p = pool.lock();
        return p && p->Busy();
    });
    return true;
}

void CMainApp::StopWorkers() {
    // A role query that still waits for the game site ends with the program.
    m_roleQuery.StopAll();
    if (!m_pool) return;
    // A publish or upload still on the wire ends instead of holding the join.
    m_publication.EndRequests();
    // This thread shows no box while it joins: a worker waiting for one gets
    // it answered as dismissed instead.
    kit::CWorkerBoxDismissal dismissal;
    m_pool->Stop();
    m_pool.reset();
}

void CMainApp::ProgramEnds() {
    for (const std::unique_ptr<CSkinnedWnd>& window : m_windows)
        if (window) window->ProgramEnds();
}

void CMainApp::QueueTask(std::function<void()> task) {
    // Once the workers are stopped a task has nowhere to run.
    if (m_pool) m_pool->Add(std::move(task));
}

bool CMainApp::CheckVersion() {
    std::int64_t serverTime = m_session.ServerTime();
    const VersionGateOutcome outcome = RunVersionGate(m_settings, m_downloader.get(), serverTime);
    m_session.SetServerTime(serverTime);
    return ReportGate(outcome);
}
