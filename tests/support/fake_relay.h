#pragma once
// An application relay for window tests: it records what the windows ask of
// the application and answers from fields the test sets.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/settings.h"
#include "ui/app_relay.h"

namespace ldxtest {

class CFakeRelay : public CAppRelay {
public:
    CFakeRelay() : settings(CSettings::Defaults()) {}

    const CSettings& Settings() const override { return settings; }
    void QuitApp() override { calls.push_back("QuitApp"); }
    void StopWorkers() override { calls.push_back("StopWorkers"); }
    void ShowPublishWindow() override { calls.push_back("ShowPublishWindow"); }
    void HideLoginWindow() override { calls.push_back("HideLoginWindow"); }
    void ShowHeroWindow() override { calls.push_back("ShowHeroWindow"); }
    void HandOverToPublish() override { calls.push_back("HandOverToPublish"); }
    void NotifyHeroWindow() override { calls.push_back("NotifyHeroWindow"); }
    kit::HWND GetHeroWindowHandle() const override { return heroWindow; }
    kit::HWND GetPublishWindowHandle() const override { return publishWindow; }
    void QueueTask(std::function<void()> task) override {
        calls.push_back("QueueTask");
        if (task) task();
    }
    void StartRoleQuery() override { calls.push_back("StartRoleQuery"); }
    void CancelRoleQuery() override { calls.push_back("CancelRoleQuery"); }
    bool HasHeroSkins() const override { return heroSkins; }
    void ResetRoleData() override { calls.push_back("ResetRoleData"); }
    void SetAreaId(int id) override { calls.push_back("SetAreaId:" + std::to_string(id)); }
    void SetSystemType(int type) override { calls.push_back("SetSystemType:" + std::to_string(type)); }
    void BuildRoleSummary(std::u16string& text) override {
        calls.push_back("BuildRoleSummary");
        text += summary;
    }
    bool SubmitListing(const ListingInfo& listing) override {
        calls.push_back("SubmitListing");
        listings.push_back(listing);
        if (duringRequest) duringRequest();
        return submitResult;
    }
    bool UploadPicture(int slot, const std::string& pathUtf8, TransferProgress progress) override {
        calls.push_back("UploadPicture:" + std::to_string(slot) + ":" + pathUtf8);
        uploadProgress = std::move(progress);
        if (duringRequest) duringRequest();
        uploadProgress = nullptr;
        if (uploadResult) pictures[slot] = uploadAddress + std::to_string(slot);
        return uploadResult;
    }
    bool RemovePicture(int slot) override {
        calls.push_back("RemovePicture:" + std::to_string(slot));
        pictures.erase(slot);
        return true;
    }
    std::map<int, std::string> UploadedPictures() const override { return pictures; }
    void RestorePicture(int slot, const std::string& address) override {
        calls.push_back("RestorePicture:" + std::to_string(slot) + ":" + address);
        pictures[slot] = address;
    }
    void SetUserName(const std::string& name) override {
        calls.push_back("SetUserName:" + name);
        userName = name;
    }
    std::string GetUserName() const override { return userName; }
    std::string GetToken() const override { return token; }
    void MakeToken() override {
        calls.push_back("MakeToken");
        token = "token-of-" + userName;
    }
    bool LoadServerAreas() override {
        calls.push_back("LoadServerAreas");
        return areasLoad;
    }
    void FillAreaCombo(int type) override { calls.push_back("FillAreaCombo:" + std::to_string(type)); }
    std::string GetAreaName(int) const override { return " "; }

    CSettings settings;
    kit::HWND heroWindow = nullptr;
    kit::HWND publishWindow = nullptr;
    bool areasLoad = true;
    bool heroSkins = false;
    std::u16string summary;
    std::string userName;
    std::string token;
    std::vector<std::string> calls;
    bool submitResult = true;
    bool uploadResult = true;
    // Runs inside SubmitListing and UploadPicture, while the task's request would be out.
    std::function<void()> duringRequest;
    // The running upload's progress callback, while duringRequest runs.
    TransferProgress uploadProgress;
    // What an accepted upload stores for slot k: this text followed by k.
    std::string uploadAddress = "http://pictures/";
    std::map<int, std::string> pictures;
    std::vector<ListingInfo> listings;  // every listing SubmitListing was given
};

}  // namespace ldxtest
