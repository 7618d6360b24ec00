/*
 * Builds a listing document from the form, a copy of the role data and the uploaded picture
 * addresses, and sends it, or a single screenshot, through the shared client. Submit goes on only
 * when the role-data guard passes; Upload keeps the address it receives under its slot, where the
 * next Submit finds it through Pictures. Both read Ending after the blocking request, so an end
 * that came during it is reported.
 */
#include "appservices/publication.h"

#include "appservices/market_session.h"
#include "appservices/role_query.h"
#include "config/settings.h"
#include "game/wzry.h"
#include "market/listing.h"
#include "net/downloader.h"
#include "text/number.h"

namespace {

// The role part of the document from a copy of the role data and the area
// it was asked for; areaName gives an area's name (UTF-8, " " when unknown).
ListingRole MakeListingRole(const RoleDataSnapshot& data, int areaId, const std::string& loginUser,
                            const std::function<std::string(int)>& areaName) {
    ListingRole role;
    role.loginUser = loginUser;
    role.areaId = areaId;
    role.areaName = areaName ? areaName(areaId) : " ";
    // Only the first record supplies level, role name and tier; without records they keep
    // ListingRole's defaults.
    if (!data.heroRecords.empty()) {
        const RoleHeroRecord& record = data.heroRecords.front();
        role.level = record.level;
        role.roleName = record.roleName;
        std::map<int, std::string> tiers;
        CWzry::FillRankTiers(tiers);
        // The leading integer of gradeLevel is the key into the tier table; a number the table
        // lacks leaves tierName untouched.
        if (auto tier = tiers.find(ParseLeadingInt(record.gradeLevel)); tier != tiers.end())
            role.tierName = tier->second;
    }
    role.creditScore = data.creditScore;
    role.heroNames = data.heroNames;
    role.skinNames = data.skinNames;
    role.heroSkinCounts = data.heroSkinCounts;
    return role;
}

// The guard: the hero list must not be empty and the summary's fetched mark
// set; an empty hero list clears the mark.
bool RoleDataFetched(CWzry& roleData) {
    if (!roleData.HasHeroSkins()) {
        roleData.SetRoleDataReady(0);
        return false;
    }
    return roleData.RoleDataReady() != 0;
}

}  // namespace

void CPublication::EndRequests() {
    // The token goes first: a request that the client then breaks off already finds Ending true,
    // and the end is also marked when no client is set.
    m_ending.Cancel();
    if (m_client) m_client->EndRequests();
}

bool CPublication::Ending() const { return m_ending.IsCancelled() || (m_client && m_client->Ended()); }

SubmitOutcome CPublication::Submit(const ListingInfo& listing, const std::function<void()>& beforeSending) {
    SubmitOutcome outcome;
    if (!RoleDataFetched(m_roleQuery.Game())) {
        outcome.kind = SubmitOutcome::Kind::NoRoleData;
        outcome.ending = Ending();
        return outcome;
    }
    const ListingRole role =
        MakeListingRole(m_roleQuery.Game().Snapshot(), m_roleQuery.Area().areaId, m_session.LoginUser(),
                        [this](int id) { return m_session.AreaName(id); });
    const std::optional<std::string> document =
        BuildListingDocument(listing, role, Pictures(), m_settings.passwordKey);
    // Without a document or a client, reply keeps its default while kind still says Sent, so
    // callers must look at reply too.
    if (document && m_client)
        outcome.reply = SendListing(m_settings, *m_client, m_session.UserName(), m_session.Token(), *document,
                                    listing.actid, &m_ending, beforeSending);
    outcome.ending = Ending();
    return outcome;
}

UploadOutcome CPublication::Upload(int slot, const std::string& pathUtf8, TransferProgress progress) {
    UploadOutcome outcome;
    if (m_client)
        outcome.reply = UploadScreenshot(m_settings, *m_client, m_session.UserName(), m_session.Token(), pathUtf8,
                                         &m_ending, std::move(progress));
    outcome.ending = Ending();
    // Stored reads ending, which must therefore be set before this. An answer with status 0 or -1,
    // or one that arrives while the program ends, leaves the slot's earlier address in place.
    if (outcome.Stored()) RestorePicture(slot, outcome.reply.content);
    return outcome;
}

void CPublication::RemovePicture(int slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictures.erase(slot);
}

std::map<int, std::string> CPublication::Pictures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so the caller can walk it while an upload changes the map.
    return m_pictures;
}

void CPublication::RestorePicture(int slot, const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictures[slot] = address;
}
