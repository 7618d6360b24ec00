// The publish window's requests, run on a pool worker with the application's
// shared client and the role query's data.

#include "app/mainapp.h"
#include "game/wzry.h"
#include "net/cancel_token.h"
#include "publish/listing_submit.h"

namespace {

// Borrows the settings, client and role query as raw pointers and captures app by reference, so
// the context must not outlive the application object or these services.
PublicationContext MakeContext(const CMainApp& app) {
    PublicationContext context;
    context.settings = &app.Settings();
    context.client = app.m_downloader.get();
    context.roleQuery = app.m_roleQuery.get();
    context.user = app.GetUserName();
    context.token = app.GetToken();
    context.loginUser = g_loginUser;
    context.areaName = [&app](int id) { return app.GetAreaName(id); };
    context.owner = app.m_hPublishWnd;
    return context;
}

}  // namespace

bool CMainApp::SubmitListing(const ListingInfo& listing) {
    // Checked before MakeContext, so the client and role query it passes on are not null.
    if (!m_roleQuery || !m_downloader) return false;
    PublicationContext context = MakeContext(*this);
    context.cancel = m_taskCancel.get();
    // The leading :: reaches the free function; unqualified, the name would find this member,
    // which takes no context.
    return ::SubmitListing(context, listing);
}

bool CMainApp::UploadPicture(int slot, const std::string& pathUtf8, TransferProgress progress) {
    if (!m_roleQuery || !m_downloader) return false;
    PublicationContext context = MakeContext(*this);
    context.cancel = m_taskCancel.get();
    return ::UploadPicture(context, slot, pathUtf8, std::move(progress));
}

// True even when there is no role query and so nothing to remove.
bool CMainApp::RemovePicture(int slot) {
    if (m_roleQuery) m_roleQuery->RemovePicture(slot);
    return true;
}

std::map<int, std::string> CMainApp::UploadedPictures() const {
    return m_roleQuery ? m_roleQuery->Pictures() : std::map<int, std::string>();
}

// Without a role query the address is dropped and the caller is not told.
void CMainApp::RestorePicture(int slot, const std::string& address) {
    if (m_roleQuery) m_roleQuery->SetPicture(slot, address);
}
