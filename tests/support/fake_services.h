#pragma once
// Doubles of the services a window is given, for window tests: each records
// what the window asks of it in a call log shared by the doubles of one test
// (so the order across services shows) and answers from fields the test sets.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    explicit CFakeNavigator(CallLog& log) : calls(log) {}

    void Show(std::string_view place) const override { calls.push_back("Show " + std::string(place)); }
    void Hide(std::string_view place) const override { calls.push_back("Hide " + std::string(place)); }
    // Recorded with the message, as HandOverStep names it.
    void HandOver(std::string_view place, kit::UINT message) const override {
        calls.push_back(HandOverStep(place, message));
    }
    kit::HWND WindowAt(std::string_view place) const override {
        const auto found = windows.find(place);
        return found == windows.end() ? nullptr : found->second;
    }
    // Runs the task at once, on the caller's thread.
    void QueueTask(std::function<void()> task) const override {
        calls.push_back("QueueTask");
        if (task) task();
    }
    void StopWorkers() const override { calls.push_back("StopWorkers"); }

    static std::string HandOverStep(std::string_view place, kit::UINT message) {
        return "HandOver " + std::string(place) + " " + std::to_string(message);
    }

    CallLog& calls;
    // The handle at each place the test set; null elsewhere.
    std::map<std::string, kit::HWND, std::less<>> windows;
};

class CFakeSession : public IMarketSession {
public:
    explicit CFakeSession(CallLog& log) : calls(log) {}

    // The login user is kept, then accountSignIn answers (not sent without one).
    SignInReply SignInWithAccount(const std::string& name, const std::string& password,
                                  const CCancelToken* cancel) override {
        loginUser = name;
        return accountSignIn ? accountSignIn(name, password, cancel) : SignInReply{};
    }
    std::optional<std::string> SignInWithQQ(const std::string& envelope) const override {
        calls.push_back("SignInWithQQ");
        return qqSignIn ? qqSignIn(envelope) : std::nullopt;
    }
    std::string RegisterPageAddress() const override { return registerPage; }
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
        if (duringAreas) duringAreas();
        if (areasLoad) ++revision;
        return areasLoad;
    }
    // The same areas for both systems.
    std::vector<std::string> AreaItemsFor(int) const override { return areaItems; }
    unsigned AreasRevision() const override { return revision; }

    CallLog& calls;
    std::function<SignInReply(const std::string&, const std::string&, const CCancelToken*)> accountSignIn;
    std::function<std::optional<std::string>(const std::string&)> qqSignIn;
    std::string registerPage = "http://market.example/login/register.html";
    // Runs inside LoadServerAreas, while the list would be on its way.
    std::function<void()> duringAreas;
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

    std::string SignInAddress() const override { return signInAddress; }
    using IRoleQuery::Start;
    void Start(std::function<void()> onFinished, std::function<void(bool finished)> onEnded) override {
        calls.push_back("StartRoleQuery");
        finished = std::move(onFinished);
        ended = std::move(onEnded);
    }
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
    std::string signInAddress = "https://qq.example/cgi-bin/xlogin";
    // What the last Start was told to run at the query's end.
    std::function<void()> finished;
    std::function<void(bool)> ended;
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
