#pragma once
// The application object: the one long-lived owner of the windows, the shared
// HTTP client, the game-data objects and the worker pool, and the relay through
// which windows and workers reach each other.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "kit/types.h"
#include "net/cancel_token.h"
#include "net/cancel_token.h"
#include "ui/app_relay.h"

class CDownloader;
class CXmlWnd;
class CLoginWnd;
class CPublishWnd;
class CWzry;
class CLol;
class CThreadPool;

class CMainApp final : public CAppRelay {
public:
    CMainApp() = default;
    ~CMainApp() override;
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // Start-up and shutdown.
    bool Startup();
    void StopWorkers() override;
    // Writes the publish form's draft now when its window is still there: a
    // loop ended from elsewhere (another window's end, a quit message) may
    // come within the pause the draft waits for after typing.
    void KeepDraftAtEnd();

    // Relay operations between windows and workers.
    void QuitApp() override;
    void ShowPublishWindow() override;
    void HideLoginWindow() override;
    void ShowHeroWindow() override;
    void HandOverToPublish() override;
    void NotifyHeroWindow() override;
    kit::HWND GetHeroWindowHandle() const override;
    kit::HWND GetPublishWindowHandle() const override { return m_hPublishWnd; }
    void QueueTask(std::function<void()> task) override;

    // Game data: the role query and what it found.
    void StartRoleQuery() override;
    void CancelRoleQuery() override;
    bool HasHeroSkins() const override;
    void ResetRoleData() override;
    void SetAreaId(int id) override;
    void SetSystemType(int type) override;
    void BuildRoleSummary(std::u16string& text) override;
    // The publish window's requests (publication.cpp).
    bool SubmitListing(const ListingInfo& listing) override;
    bool UploadPicture(int slot, const std::string& pathUtf8, TransferProgress progress) override;
    bool RemovePicture(int slot) override;
    std::map<int, std::string> UploadedPictures() const override;
    void RestorePicture(int slot, const std::string& address) override;

    void SetUserName(const std::string& name) override;
    std::string GetUserName() const override;
    std::string GetToken() const override;

    // Marketplace protocol: token, version gate, server areas.
    void MakeToken() override;
    bool CheckVersion();
    bool LoadServerAreas() override;
    bool IsEnding() const override { return m_ending; }
    void FillAreaCombo(int type) override;
    std::string GetAreaName(int id) const override;
    // cancel, when given, ends the catalogue's download.
    void SetCatalogueUrl(std::string address, const CCancelToken* cancel = nullptr);
    const std::string& CatalogueUrl() const { return m_catalogueUrl; }

    // Settings read once at start ([keys], [endpoints]).
    const CSettings& Settings() const override { return m_settings; }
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
    // One role query's thread, its cancel token and whether it has ended.
    // It is kept (behind a stable pointer) until its thread is joined.
    struct RoleQueryRun {
        std::thread thread;
        CCancelToken cancel;
        std::atomic<bool> done{false};
    };
    // Joins the query threads that have ended (all: every one, cancelled first).
    void ReapRoleQueries(bool all);

    CSettings m_settings;
    // Cancelled when the workers stop: the publish window's requests end then.
    std::shared_ptr<CCancelToken> m_taskCancel = std::make_shared<CCancelToken>();
    std::vector<std::unique_ptr<RoleQueryRun>> m_roleQueries;
    unsigned m_roleQueryGeneration = 0;
    bool m_roleQueryRunning = false;
    std::string m_catalogueUrl;
    bool m_ending = false;  // the program was ended during a wait of the UI thread
};

// The one application object.
CMainApp& App();

// The application's network-time query: servers from the settings; shows
// "创建套接字失败" when no socket can be made.
bool QueryNetworkTime(std::int64_t& time);
