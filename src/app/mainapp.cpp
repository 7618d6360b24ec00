#include "app/mainapp.h"

#include <cstdio>
#include <initializer_list>
#include <new>
#include <system_error>

#include "app/threadpool.h"
#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "config/profile.h"
#include "game/lol.h"
#include "automation/automation.h"
#include "kit/cookies.h"
#include "kit/system.h"
#include "market/version_gate.h"
#include "net/downloader.h"
#include "publish/publishwnd.h"
#include "text/encoding.h"

CMainApp& App() {
    // Never destroyed. The program ends right after its loop, with the
    // workers stopped and joined by then (RunProgram) and its files flushed
    // (main); taking the catalogue and the windows' control trees apart piece
    // by piece at exit would only delay the end. The system takes the memory
    // back whole.
    static CMainApp* app = new CMainApp;
    return *app;
}

namespace {

constexpr const char* kMutexName = "LdxMutex170408";

void StartupMessage(const std::u16string& text) { kit::MessageBox(nullptr, text, u"提示", kit::MB_OK); }

}  // namespace

CMainApp::CMainApp() : m_navigator(NavigationSteps()) {
    // The browser's cookie store answers on the UI thread only, where a
    // query starts; the query's end comes back there and tells the hero-info
    // window.
    m_roleQuery.SetCookieReader([](const std::string& url) { return kit::GetCookies(url); });
    m_roleQuery.SetPoster([](std::function<void()> task) { kit::PostToUi(std::move(task)); });
    m_roleQuery.SetOnFinished([this] { kit::PostMessage(m_navigator.HeroWindow(), UM_HERO_DATA_READY, 0, 0); });
    // The catalogue the area list names comes with the list.
    m_session.SetCatalogueHandler([this](std::string address, const CCancelToken* cancel) {
        m_roleQuery.LoadCatalogue(std::move(address), cancel);
    });
}

CNavigator::Steps CMainApp::NavigationSteps() {
    // A window not made (yet) is neither shown nor told.
    CNavigator::Steps steps;
    steps.showPublishWindow = [this] {
        if (!m_publishWnd) return;
        m_publishWnd->ShowWindow(true, true);
        m_publishWnd->SellerArrived();
    };
    steps.hideLoginWindow = [this] {
        if (m_loginWnd) m_loginWnd->ShowWindow(false, true);
    };
    steps.showHeroWindow = [this] {
        if (!m_heroWnd) return;
        m_heroWnd->CenterWindow();
        m_heroWnd->StartSignIn();
        m_heroWnd->ShowWindow(true, true);
    };
    steps.handOverToPublish = [this] {
        kit::PostMessage(m_navigator.PublishWindow(), UM_HERO_DATA_READY, 0, 0);
        m_navigator.ShowPublishWindow();
    };
    steps.heroWindow = [this] { return m_heroWnd ? m_heroWnd->GetHWND() : nullptr; };
    steps.publishWindow = [this] { return m_publishWnd ? m_publishWnd->GetHWND() : nullptr; };
    steps.queueTask = [this](std::function<void()> task) { QueueTask(std::move(task)); };
    steps.stopWorkers = [this] { StopWorkers(); };
    return steps;
}

CMainApp::~CMainApp() {
    // The pool first, stopped the way every other end stops it; the windows
    // before the services they were given.
    StopWorkers();
    m_lolCatalogue.reset();
    m_publishWnd.reset();
    m_loginWnd.reset();
    m_heroWnd.reset();
    UseClient(nullptr);
}

void CMainApp::UseClient(std::shared_ptr<CDownloader> client) {
    m_downloader = std::move(client);
    m_session.SetClient(m_downloader.get());
    m_roleQuery.SetClient(m_downloader.get());
    m_publication.SetClient(m_downloader.get());
}

bool CMainApp::Startup() {
    // This thread runs the loop; the workers started below must find it known.
    kit::SetUiThread();

    // 1. One instance only. Without a lock at all the program goes on unguarded.
    kit::InstanceLock lock = kit::AcquireSingleInstance(kMutexName);
    if (lock == kit::InstanceLock::AlreadyExists) {
        StartupMessage(u"程序已启动");
        return false;
    }
    m_hasInstanceLock = lock == kit::InstanceLock::Acquired;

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

    // 2. The objects, in this order. 3. An object that cannot be made means
    // memory ran out (make_shared throws; it never hands back an empty pointer).
    try {
        m_loginWnd = std::make_shared<CLoginWnd>(m_settings, m_session, m_navigator, u"UserLogin.xml", u"XmlWnd");
        m_heroWnd = std::make_shared<CXmlWnd>(m_settings, m_roleQuery, m_navigator, u"hexmere.xml", u"XmlWnd");
        m_publishWnd = std::make_shared<CPublishWnd>(m_session, m_roleQuery, m_publication, m_navigator,
                                                     u"publish.xml", u"PublishWnd");
        m_downloader = std::make_shared<CDownloader>(true);
        m_lolCatalogue = std::make_shared<CLol>(m_settings.lolSite);
    } catch (const std::bad_alloc&) {
        StartupMessage(u"内存不足");
        return false;
    }
    m_loginWnd->SetAutomationName("login");
    m_heroWnd->SetAutomationName("hero");
    m_publishWnd->SetAutomationName("publish");

    // 4. The version gate shows its own message.
    if (!CheckVersion()) return false;

    // 5. The League of Legends lists.
    m_lolCatalogue->SetDownloader(m_downloader.get());
    if (!m_lolCatalogue->PrepareReader()) {
        StartupMessage(u"内存不足");
        return false;
    }
    if (!m_lolCatalogue->LoadChampions()) {
        StartupMessage(u"获取英雄皮肤数据失败");
        return false;
    }
    if (!m_lolCatalogue->LoadSkins()) {
        StartupMessage(u"获取皮肤数据失败");
        return false;
    }

    // 6. The services make their requests with the shared client.
    UseClient(m_downloader);

    // 7. The windows: publish, login, hero-info.
    const kit::UINT style = kit::WS_VISIBLE | kit::WS_OVERLAPPEDWINDOW;
    const kit::HWND publishWnd = m_publishWnd->Create(nullptr, u"发布", style, kit::WS_EX_WINDOWEDGE);
    m_loginWnd->Create(nullptr, u"登录", style, kit::WS_EX_WINDOWEDGE);
    m_heroWnd->Create(nullptr, u"英雄信息", style, kit::WS_EX_WINDOWEDGE);

    // 8. Only the login window stays on screen.
    m_heroWnd->ShowWindow(false, true);
    m_loginWnd->ShowWindow(true, true);
    m_publishWnd->ShowWindow(false, true);

    // 9.
    m_heroWnd->CenterWindow();
    m_loginWnd->CenterWindow();
    m_publishWnd->CenterWindow();

    // 10. A window whose skin could not be built has no handle either; the
    // reason goes to stderr for whoever runs the program, and the start ends
    // as for a window the system could not make.
    bool windowsBuilt = true;
    for (const CSkinnedWnd* window :
         std::initializer_list<const CSkinnedWnd*>{m_publishWnd.get(), m_loginWnd.get(), m_heroWnd.get()}) {
        if (window->GetHWND()) continue;
        windowsBuilt = false;
        if (!window->GetSkinError().empty())
            std::fprintf(stderr, "cannot build the window skin %s\n", window->GetSkinError().c_str());
    }
    if (!publishWnd || !windowsBuilt) {
        StartupMessage(u"内存不足");
        return false;
    }

    // 11. The workers. A pool that cannot be made, or whose threads cannot
    // start, is the same shortage to the seller.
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

void CMainApp::KeepDraftAtEnd() {
    if (m_publishWnd && m_publishWnd->GetHWND()) m_publishWnd->FlushDraft();
}

void CMainApp::QueueTask(std::function<void()> task) {
    // Once the workers are stopped a task has nowhere to run.
    if (m_pool) m_pool->Add(std::move(task));
}

bool CMainApp::CheckVersion() {
    std::int64_t serverTime = m_session.ServerTime();
    const VersionGateOutcome outcome = RunVersionGate(m_settings, m_downloader.get(), serverTime);
    m_session.SetServerTime(serverTime);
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
