#pragma once
// The publication: the publish and modify request built from the form and the
// role the query found, the screenshot uploads and the addresses the
// marketplace gave for them, by picture slot. The requests run on a pool
// worker; what the seller is shown of their outcome is the publish window's.
//
// Once the program ends (EndRequests here, or the role query's StopAll: both
// end the shared client), a request still waiting is not sent, one on the
// wire is aborted, and its outcome says so.

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "records/cancel_token.h"
#include "records/listing_record.h"
#include "records/transfer_progress.h"

class CDownloader;
class CMarketSession;
class CRoleQuery;
struct CSettings;

// What became of a publish or modify request.
struct SubmitOutcome {
    enum class Kind {
        NoRoleData,  // the role was not fetched (or its summary not shown): nothing sent
        Sent,        // reply holds what the marketplace answered (Failed: nothing could be sent)
    } kind = Kind::Sent;
    bool ending = false;  // the program ended meanwhile: nothing more is shown
    ListingReply reply;
};

// What became of a screenshot upload.
struct UploadOutcome {
    bool ending = false;  // the program ended meanwhile: nothing more is shown
    UploadReply reply;
    // The marketplace stored it (and its address is kept for the slot).
    bool Stored() const {
        return !ending && reply.kind == UploadReply::Kind::Answered && reply.status != 0 && reply.status != -1;
    }
};

// What the publish window uses of the publication.
class IPublication {
public:
    virtual ~IPublication() = default;

    // The publish (listing.actid empty) or modify request. On a worker.
    // beforeSending, when set, runs right before the request leaves; never
    // when nothing is sent.
    virtual SubmitOutcome Submit(const ListingInfo& listing, const std::function<void()>& beforeSending) = 0;
    // Uploads one screenshot (UTF-8 path) for a picture slot; progress, when
    // set, follows the sending. On a worker.
    virtual UploadOutcome Upload(int slot, const std::string& pathUtf8, TransferProgress progress) = 0;
    // Forgets the uploaded address of a picture slot.
    virtual void RemovePicture(int slot) = 0;
    // The uploaded addresses by slot (code page 936, as the marketplace gave
    // them), and one put back for a slot, as a kept draft restores them.
    virtual std::map<int, std::string> Pictures() const = 0;
    virtual void RestorePicture(int slot, const std::string& address) = 0;
};

class CPublication final : public IPublication {
public:
    CPublication(const CSettings& settings, const CMarketSession& session, CRoleQuery& roleQuery)
        : m_settings(settings), m_session(session), m_roleQuery(roleQuery) {}
    CPublication(const CPublication&) = delete;
    CPublication& operator=(const CPublication&) = delete;

    // The application's shared client; not owned.
    void SetClient(CDownloader* client) { m_client = client; }
    // The program is ending: requests still waiting or on the wire end, and
    // so does every other request of the shared client.
    void EndRequests();

    SubmitOutcome Submit(const ListingInfo& listing, const std::function<void()>& beforeSending) override;
    UploadOutcome Upload(int slot, const std::string& pathUtf8, TransferProgress progress) override;
    void RemovePicture(int slot) override;
    std::map<int, std::string> Pictures() const override;
    void RestorePicture(int slot, const std::string& address) override;

private:
    // Also when the role query ended the shared client first: a request it
    // refused is the end's, not a failure to show.
    bool Ending() const;

    const CSettings& m_settings;
    const CMarketSession& m_session;
    CRoleQuery& m_roleQuery;
    CDownloader* m_client = nullptr;
    CCancelToken m_ending;
    mutable std::mutex m_mutex;  // guards the pictures
    // Picture slot (1..5) -> the address the marketplace gave for its upload.
    std::map<int, std::string> m_pictures;
};
