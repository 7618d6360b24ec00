#pragma once
// What the windows ask of the application object. The windows sit below the
// application in the build, so they reach it through this interface, which
// the application object implements; each window is given it when made.

#include <functional>
#include <map>
#include <string>

#include "kit/types.h"
#include "market/listing.h"
#include "net/transfer_progress.h"

struct CSettings;

// The login user name of the latest account sign-in attempt (UTF-8), written
// before its request is sent; the publish request sends it.
extern std::string g_loginUser;

class CAppRelay {
public:
    virtual ~CAppRelay() = default;

    // Settings read once at start ([keys], [endpoints]).
    virtual const CSettings& Settings() const = 0;

    virtual void QuitApp() = 0;
    virtual void StopWorkers() = 0;
    virtual void ShowPublishWindow() = 0;
    virtual void HideLoginWindow() = 0;
    virtual void ShowHeroWindow() = 0;
    virtual void HandOverToPublish() = 0;
    virtual void NotifyHeroWindow() = 0;
    virtual kit::HWND GetHeroWindowHandle() const = 0;
    // The application's main window (the publish window).
    virtual kit::HWND GetPublishWindowHandle() const = 0;
    virtual void QueueTask(std::function<void()> task) = 0;

    // The role and skin query, started when the QQ sign-in reaches its
    // callback page; it tells the hero-info window when it has finished.
    virtual void StartRoleQuery() = 0;
    // Ends a query that still runs; it then tells nobody.
    virtual void CancelRoleQuery() = 0;
    // Whether the last query found at least one hero.
    virtual bool HasHeroSkins() const = 0;
    virtual void ResetRoleData() = 0;
    virtual void SetAreaId(int id) = 0;
    // 1 Android, 2 iOS.
    virtual void SetSystemType(int type) = 0;
    // Appends the role summary of the last query to text.
    virtual void BuildRoleSummary(std::u16string& text) = 0;

    // The publish window's requests. SubmitListing and UploadPicture run on a
    // pool worker and show their own boxes; RemovePicture runs on the UI thread.
    // The publish (listing.actid empty) or modify request; true when accepted.
    virtual bool SubmitListing(const ListingInfo& listing) = 0;
    // Uploads one screenshot (UTF-8 path) for a picture slot; true when stored.
    // progress, when set, follows the sending on the worker.
    virtual bool UploadPicture(int slot, const std::string& pathUtf8, TransferProgress progress) = 0;
    // Forgets the uploaded address of a picture slot; always true.
    virtual bool RemovePicture(int slot) = 0;
    // The uploaded addresses by slot (code page 936, as the marketplace gave
    // them), and one put back for a slot, as a kept draft restores them.
    virtual std::map<int, std::string> UploadedPictures() const = 0;
    virtual void RestorePicture(int slot, const std::string& address) = 0;

    // The signed-in seller and the marketplace session.
    virtual void SetUserName(const std::string& name) = 0;
    virtual std::string GetUserName() const = 0;
    virtual std::string GetToken() const = 0;
    virtual void MakeToken() = 0;
    virtual bool LoadServerAreas() = 0;
    // Whether the program was ended while a request the UI thread waited for
    // was out (the quit message is then on its way): show nothing more.
    virtual bool IsEnding() const { return false; }
    virtual void FillAreaCombo(int type) = 0;
    virtual std::string GetAreaName(int id) const = 0;
};
