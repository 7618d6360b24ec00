#pragma once
// Doubles of the services a window is given, for window tests: each records
// what the window asks of it in a call log shared by the doubles of one test
// (so the order across services shows) and answers from fields the test sets.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "appservices/market_session.h"
#include "appservices/publication.h"
#include "appservices/role_query.h"
#include "ui/navigator.h"

namespace ldxtest {

using CallLog = std::vector<std::string>;

// A navigator whose steps are recorded; the window handles are the test's.
class CFakeNavigator : public CNavigator {
public:
    explicit CFakeNavigator(CallLog& log) : CNavigator(Recording(log, *this)), calls(log) {}

    CallLog& calls;
    kit::HWND heroWindow = nullptr;
    kit::HWND publishWindow = nullptr;

private:
    static Steps Recording(CallLog& log, CFakeNavigator& self) {
        auto record = [&log](const char* call) { return [&log, call] { log.push_back(call); }; };
        Steps steps;
        steps.showPublishWindow = record("ShowPublishWindow");
        steps.hideLoginWindow = record("HideLoginWindow");
        steps.showHeroWindow = record("ShowHeroWindow");
        steps.handOverToPublish = record("HandOverToPublish");
        steps.heroWindow = [&self] { return self.heroWindow; };
        steps.publishWindow = [&self] { return self.publishWindow; };
        // Runs the task at once, on the caller's thread.
        steps.queueTask = [&log](std::function<void()> task) {
            log.push_back("QueueTask");
            if (task) task();
        };
        steps.stopWorkers = record("StopWorkers");
        return steps;
    }
};

class CFakeSession : public IMarketSession {
public:
    explicit CFakeSession(CallLog& log) : calls(log) {}

    void SetLoginUser(const std::string& name) override { loginUser = name; }
    void SetUserName(const std::string& name) override {
        calls.push_back("SetUserName:" + name);
        userName = name;
    }
    std::string UserName() const override { return userName; }
    void MakeToken() override {
        calls.push_back("MakeToken");
        token = "token-of-" + userName;
    }
    bool LoadServerAreas(const CCancelToken*) override {
        calls.push_back("LoadServerAreas");
        if (areasLoad) ++revision;
        return areasLoad;
    }
    // The same areas for both systems.
    std::vector<std::string> AreaItemsFor(int) const override { return areaItems; }
    unsigned AreasRevision() const override { return revision; }

    CallLog& calls;
    bool areasLoad = true;
    std::string loginUser;
    std::string userName;
    std::string token;
    std::vector<std::string> areaItems;
    unsigned revision = 0;
};

class CFakeRoleQuery : public IRoleQuery {
public:
    explicit CFakeRoleQuery(CallLog& log) : calls(log) {}

    void Start() override { calls.push_back("StartRoleQuery"); }
    void Cancel() override { calls.push_back("CancelRoleQuery"); }
    bool HasHeroSkins() const override { return heroSkins; }
    void Reset() override { calls.push_back("ResetRoleData"); }
    void SetArea(const GameArea& area) override {
        calls.push_back("SetAreaId:" + std::to_string(area.areaId));
        calls.push_back("SetSystemType:" + std::to_string(area.systemType));
    }
    RoleSummaryResult BuildSummary(std::u16string& text) override {
        calls.push_back("BuildRoleSummary");
        text += summary;
        return summaryResult;
    }

    CallLog& calls;
    bool heroSkins = false;
    std::u16string summary;
    RoleSummaryResult summaryResult = RoleSummaryResult::Built;
};

class CFakePublication : public IPublication {
public:
    explicit CFakePublication(CallLog& log) : calls(log) {}

    // Accepted: an answer without a status, which shows nothing. Refused: an
    // outcome of the program's end, which shows nothing either. submitReply,
    // when set, is the marketplace's answer instead. The request leaves
    // (beforeSending runs) unless submitSends is false.
    SubmitOutcome Submit(const ListingInfo& listing, const std::function<void()>& beforeSending) override {
        calls.push_back("SubmitListing");
        listings.push_back(listing);
        if (submitSends && beforeSending) beforeSending();
        if (duringRequest) duringRequest();
        SubmitOutcome outcome;
        outcome.reply.kind = submitResult ? ListingReply::Kind::NoStatus : ListingReply::Kind::Failed;
        outcome.ending = !submitResult;
        if (submitReply) {
            outcome.reply = *submitReply;
            outcome.ending = false;
        }
        return outcome;
    }
    // Stored: the slot keeps uploadAddress followed by the slot number.
    UploadOutcome Upload(int slot, const std::string& pathUtf8, TransferProgress progress) override {
        calls.push_back("UploadPicture:" + std::to_string(slot) + ":" + pathUtf8);
        uploadProgress = std::move(progress);
        if (duringRequest) duringRequest();
        uploadProgress = nullptr;
        UploadOutcome outcome;
        if (uploadResult) {
            pictures[slot] = uploadAddress + std::to_string(slot);
            outcome.reply = {UploadReply::Kind::Answered, 1, pictures[slot]};
        }
        return outcome;
    }
    void RemovePicture(int slot) override {
        calls.push_back("RemovePicture:" + std::to_string(slot));
        pictures.erase(slot);
    }
    std::map<int, std::string> Pictures() const override { return pictures; }
    void RestorePicture(int slot, const std::string& address) override {
        calls.push_back("RestorePicture:" + std::to_string(slot) + ":" + address);
        pictures[slot] = address;
    }

    CallLog& calls;
    bool submitResult = true;
    std::optional<ListingReply> submitReply;
    bool submitSends = true;
    bool uploadResult = true;
    // Runs inside Submit and Upload, while the task's request would be out.
    std::function<void()> duringRequest;
    // The running upload's progress callback, while duringRequest runs.
    TransferProgress uploadProgress;
    std::string uploadAddress = "http://pictures/";
    std::map<int, std::string> pictures;
    std::vector<ListingInfo> listings;  // every listing Submit was given
};

}  // namespace ldxtest
