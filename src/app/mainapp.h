#pragma once
// The application object: the one long-lived owner of the windows, the shared
// HTTP client, the game-data objects and the worker pool, and the relay through
// which windows and workers reach each other.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/settings.h"
#include "kit/types.h"

class CDownloader;
class CXmlWnd;
class CLoginWnd;
class CPublishWnd;
class CWzry;
class CLol;
class CThreadPool;

// The program version sent with every marketplace request and compared by the
// version gate.
inline constexpr const char* kProgramVersion = "1.0.0.8";

class CMainApp {
public:
    CMainApp() = default;
    ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // Start-up and shutdown.
    bool Startup();
    void StopWorkers();

    // Relay operations between windows and workers.
    void QuitApp();
    void ShowPublishWindow();
    void HideLoginWindow();
    void ShowHeroWindow();
    void HandOverToPublish();
    void NotifyHeroWindow();
    kit::HWND GetHeroWindowHandle() const;
    void QueueTask(std::function<void()> task);
    void SetUserName(const std::string& name);
    std::string GetUserName() const;
    std::string GetToken() const;

    // Marketplace protocol: token, version gate, server areas.
    void MakeToken();
    bool CheckVersion();
    bool LoadServerAreas();
    void FillAreaCombo(int type);
    std::string GetAreaName(int id) const;
    void SetCatalogueUrl(std::string address);
    const std::string& CatalogueUrl() const { return m_catalogueUrl; }

    // Settings read once at start ([keys], [endpoints]).
    const CSettings& Settings() const { return m_settings; }
    CSettings& MutableSettings() { return m_settings; }

    // State the start-up and protocol code share.
    kit::HWND m_hPublishWnd = nullptr;
    bool m_hasInstanceLock = false;
    std::int64_t m_serverTime = 0;
    std::string m_userName;
    std::string m_token;
    std::shared_ptr<CDownloader> m_downloader;
    std::shared_ptr<CXmlWnd> m_heroWnd;
    std::shared_ptr<CLoginWnd> m_loginWnd;
    std::shared_ptr<CPublishWnd> m_publishWnd;
    std::shared_ptr<CWzry> m_roleQuery;
    std::shared_ptr<CLol> m_lolCatalogue;
    std::shared_ptr<CThreadPool> m_pool;

private:
    CSettings m_settings;
    std::string m_catalogueUrl;
};

// The one application object.
CMainApp& App();

// The login user name of the latest sign-in attempt (UTF-8).
extern std::string g_loginUser;
