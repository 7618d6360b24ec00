#pragma once
// The seller's marketplace session: who signed in, the token the requests are
// signed with, the name of the latest sign-in attempt, the marketplace's clock
// and the server areas it lists. One per application; the windows that sign a
// seller in and the publication read and write it here, and nowhere else.
//
// Threads: written on the UI thread during a sign-in (when no publish task
// can run) and read by the publication's tasks on the workers; the area list
// is read under a lock.

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/area_record.h"
#include "records/sign_in_reply.h"

class CDownloader;
class CCancelToken;
struct CSettings;

// What the login and publish windows use of the session.
class IMarketSession {
public:
    virtual ~IMarketSession() = default;

    // The account sign-in: the name and password (UTF-8) posted enciphered
    // with a client of its own for this attempt. The name becomes the login
    // user before the request is sent, also when it then fails; the publish
    // request sends it. Blocks; cancel, when given, ends the request.
    virtual SignInReply SignInWithAccount(const std::string& nameUtf8, const std::string& passwordUtf8,
                                          const CCancelToken* cancel) = 0;
    // The QQ sign-in the marketplace's page hands over through its script
    // bridge: envelope is the bridge's reply (code page 936 text). The
    // seller's name (UTF-8) when the marketplace vouched for it; nothing
    // otherwise, and nothing changes.
    virtual std::optional<std::string> SignInWithQQ(const std::string& envelope) const = 0;
    // Where a seller without an account registers (the "register" address,
    // read again each time).
    virtual std::string RegisterPageAddress() const = 0;
    // The signed-in seller (UTF-8).
    virtual void SetUserName(const std::string& name) = 0;
    virtual std::string UserName() const = 0;
    // Formed once, right after the sign-in, from the user name and the
    // marketplace's clock, and kept for the rest of the run (past midnight too).
    virtual void MakeToken() = 0;
    // Asks the marketplace for the server areas and adds them to the list;
    // the catalogue address it hands over goes to the catalogue handler.
    // Blocks; cancel, when given, ends the requests.
    virtual bool LoadServerAreas(const CCancelToken* cancel) = 0;
    // The names (UTF-8) of the areas of a system type, in list order.
    virtual std::vector<std::string> AreaItemsFor(int type) const = 0;
    // Goes up by one with every area list that arrived.
    virtual unsigned AreasRevision() const = 0;
};

class CMarketSession final : public IMarketSession {
public:
    // The catalogue address the area list hands over, with the cancel of the
    // list's request.
    using CatalogueHandler = std::function<void(std::string address, const CCancelToken* cancel)>;

    // settings: read once at start ([keys], [endpoints]); outlives the session.
    explicit CMarketSession(const CSettings& settings) : m_settings(settings) {}
    CMarketSession(const CMarketSession&) = delete;
    CMarketSession& operator=(const CMarketSession&) = delete;

    // The application's shared client; not owned.
    void SetClient(CDownloader* client) { m_client = client; }
    void SetCatalogueHandler(CatalogueHandler handler) { m_onCatalogue = std::move(handler); }

    SignInReply SignInWithAccount(const std::string& nameUtf8, const std::string& passwordUtf8,
                                  const CCancelToken* cancel) override;
    std::optional<std::string> SignInWithQQ(const std::string& envelope) const override;
    std::string RegisterPageAddress() const override;
    void SetLoginUser(const std::string& nameUtf8) { m_loginUser = nameUtf8; }
    const std::string& LoginUser() const { return m_loginUser; }
    void SetUserName(const std::string& name) override;
    std::string UserName() const override { return m_userName; }
    std::string Token() const { return m_token; }
    void SetServerTime(std::int64_t time) { m_serverTime = time; }
    std::int64_t ServerTime() const { return m_serverTime; }
    void MakeToken() override;

    bool LoadServerAreas(const CCancelToken* cancel) override;
    std::vector<std::string> AreaItemsFor(int type) const override;
    unsigned AreasRevision() const override;
    // The name of the first area with that id; " " when there is none.
    std::string AreaName(int id) const;
    // The areas received so far, in arrival order.
    std::list<AreaRecord> Areas() const;

private:
    const CSettings& m_settings;
    CDownloader* m_client = nullptr;
    CatalogueHandler m_onCatalogue;
    std::string m_loginUser;
    std::string m_userName;
    std::string m_token;
    std::int64_t m_serverTime = 0;

    mutable std::mutex m_areasMutex;  // guards the two below
    std::list<AreaRecord> m_areas;
    unsigned m_areasRevision = 0;
};
