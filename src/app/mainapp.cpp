#include "app/mainapp.h"

#include <cstdio>
#include <initializer_list>
#include <new>
#include <system_error>

#include "app/threadpool.h"
#include "config/profile.h"
#include "browser/loginwnd.h"
#include "game/lol.h"
#include "game/wzry.h"
#include "game/xmlwnd.h"
#include "automation/automation.h"
#include "kit/system.h"
#include "net/downloader.h"
#include "text/encoding.h"
#include "publish/publishwnd.h"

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

CMainApp::~CMainApp() {
    // Released in reverse order of declaration, the pool first, stopped the
    // way every other end stops it.
    StopWorkers();
    m_lolCatalogue.reset();
    m_roleQuery.reset();
    m_publishWnd.reset();
    m_loginWnd.reset();
    m_heroWnd.reset();
    m_downloader.reset();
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
    if (!ConfigFileFound()) {
        StartupMessage(u"找不到配置文件 ldxconfig.ini：当前文件夹（" + Utf8ToWideString(kConfigFile) + u"）和 " +
                       Utf8ToWideString(UserConfigFile().empty() ? "~/.config/lendrix/ldxconfig.ini" : UserConfigFile()) +
                       u" 都没有");
        return false;
    }
    const std::string configPath = ConfigFilePath();
    m_settings = CSettings::Load(configPath);
    // Keys others can read are no secret any more; the seller is told, and
    // the program goes on (the file is theirs to fix).
    if (const std::string warning = SettingsFileWarning(configPath); !warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());
    std::string why;
    if (!m_settings.KeysValid(&why)) {
        StartupMessage(u"配置文件 ldxconfig.ini 的 [keys] 设置无效：" + Utf8ToWideString(why));
        return false;
    }

    // 2. The objects, in this order. 3. An object that cannot be made means
    // memory ran out (make_shared throws; it never hands back an empty pointer).
    try {
        m_loginWnd = std::make_shared<CLoginWnd>(*this, u"UserLogin.xml", u"XmlWnd");
        m_heroWnd = std::make_shared<CXmlWnd>(*this, u"hexmere.xml", u"XmlWnd");
        m_publishWnd = std::make_shared<CPublishWnd>(*this, u"publish.xml", u"PublishWnd");
        m_downloader = std::make_shared<CDownloader>(true);
        m_roleQuery = std::make_shared<CWzry>();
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

    // 6.
    m_roleQuery->SetDownloader(m_downloader.get());

    // 7. The windows: publish, login, hero-info.
    const kit::UINT style = kit::WS_VISIBLE | kit::WS_OVERLAPPEDWINDOW;
    m_hPublishWnd = m_publishWnd->Create(nullptr, u"发布", style, kit::WS_EX_WINDOWEDGE);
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
    if (!m_hPublishWnd || !windowsBuilt) {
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
    CancelRoleQuery();
    ReapRoleQueries(true);
    if (!m_pool) return;
    // A publish or upload still on the wire ends instead of holding the join.
    m_taskCancel->Cancel();
    // This thread shows no box while it joins: a worker waiting for one gets
    // it answered as dismissed instead.
    kit::CWorkerBoxDismissal dismissal;
    m_pool->Stop();
    m_pool.reset();
}

void CMainApp::KeepDraftAtEnd() {
    if (m_publishWnd && m_publishWnd->GetHWND()) m_publishWnd->FlushDraft();
}

void CMainApp::QuitApp() { kit::PostMessage(m_hPublishWnd, kit::WM_QUIT, 0, 0); }

void CMainApp::ShowPublishWindow() {
    if (!m_publishWnd) return;
    m_publishWnd->ShowWindow(true, true);
    m_publishWnd->SellerArrived();
}

void CMainApp::HideLoginWindow() {
    if (m_loginWnd) m_loginWnd->ShowWindow(false, true);
}

void CMainApp::ShowHeroWindow() {
    if (!m_heroWnd) return;
    m_heroWnd->CenterWindow();
    m_heroWnd->StartSignIn();
    m_heroWnd->ShowWindow(true, true);
}

void CMainApp::HandOverToPublish() {
    kit::PostMessage(m_hPublishWnd, UM_HERO_DATA_READY, 0, 0);
    ShowPublishWindow();
}

void CMainApp::NotifyHeroWindow() { kit::PostMessage(GetHeroWindowHandle(), UM_HERO_DATA_READY, 0, 0); }

kit::HWND CMainApp::GetHeroWindowHandle() const { return m_heroWnd ? m_heroWnd->GetHWND() : nullptr; }

void CMainApp::QueueTask(std::function<void()> task) {
    // Once the workers are stopped a task has nowhere to run.
    if (m_pool) m_pool->Add(std::move(task));
}

void CMainApp::SetUserName(const std::string& name) {
    if (&name != &m_userName) m_userName = name;
}

std::string CMainApp::GetUserName() const { return m_userName; }

std::string CMainApp::GetToken() const { return m_token; }
