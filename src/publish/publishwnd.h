#pragma once
// The publish window: the rental listing form, in publish or modify mode. It
// lists the session's areas, hands the chosen system and area to the role
// query, shows its summary, and sends the form and screenshots through the
// publication.

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "appservices/market_session.h"
#include "appservices/publication.h"
#include "appservices/role_query.h"
#include "drafts/draft_keeper.h"
#include "drafts/pasted_pictures.h"
#include "records/listing_record.h"
#include "publish/upload_queue.h"
#include "ui/skinned_wnd.h"

class CPublishWnd : public CSkinnedWnd {
public:
    CPublishWnd(IMarketSession& session, IRoleQuery& roleQuery, IPublication& publication, CNavigator& navigator,
                std::u16string skinFile, std::u16string className)
        : CSkinnedWnd(navigator, std::move(skinFile), std::move(className)),
          m_session(session),
          m_roleQuery(roleQuery),
          m_publication(publication) {}

    void InitWindow() override;
    void OnClick(kit::TNotifyUI& msg) override;
    void Notify(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam, bool& handled) override;

    // The area combo: emptied to its prompt, one area added, and filled with
    // the session's areas of a system type.
    void ResetAreaCombo();
    void AddAreaItem(const char* nameUtf8);
    void FillAreaCombo(int type);

    // Picture slots 1..5: the lowest free one, or -1 when all are taken.
    int FirstFreeSlot() const;
    void ReleaseSlot(int slot);

    // The hero button: hands the chosen area and system over to the hero-info
    // window's QQ sign-in.
    void StartHeroHandOver();
    // The role summary of the last query, into the hero text.
    void ShowRoleSummary();

    // The listing checks before anything changes; shows the first failing
    // check's box. Publish mode: account, password, title, the limit; modify
    // mode: the shelf ID.
    bool CheckInput();

    // The publish button in publish mode: the remaining checks while the form
    // is copied into the listing record, then the publish task.
    void StartPublish();
    // The publish button in modify mode: the shelf ID, then the modify task.
    void StartModify();
    // On a worker: the request, then the window's steps on the UI thread.
    // keeper is the seller's draft, marked as sent before the publish leaves.
    void PublishTask(const ListingInfo& listing, const std::shared_ptr<CDraftKeeper>& keeper);
    void ModifyTask(const ListingInfo& listing);

    // Before a publish is sent: a title or description that looks like it
    // holds contact details asks the seller whether to go on. True to go on.
    bool ConfirmNoContactDetails();

    // The upload button: the limit, the file dialog (one or more pictures),
    // then the upload queue.
    void StartUpload();
    // Files dropped on the picture area or the upload button, and an image
    // pasted into the window, join the same queue.
    void OnFilesDropped(kit::CControlUI* control, const std::vector<std::u16string>& paths) override;
    void OnImagePasted(const std::string& png) override;
    // On a worker: the upload into the lowest free slot, then the window's
    // steps on the UI thread.
    void UploadTask(const std::u16string& path);

    // A seller has signed in and reached this window: their kept draft, if
    // any, is offered back (once the window is up), and from then on the
    // form is kept as a draft of theirs while they type. An area list that
    // arrived with the sign-in fills the combo (Android's areas).
    void SellerArrived();
    // Shown with the focus, then as SellerArrived.
    void Arrive() override;
    // The form as a draft, and a draft put back into the form.
    ListingDraft CaptureDraft() const;
    void RestoreDraft(const ListingDraft& draft);
    // Writes the form's draft now (the program is ending, or focus moved on).
    void FlushDraft();
    // A loop ended from elsewhere (another window's end, a quit message) may
    // come within the pause the draft waits for after typing.
    void ProgramEnds() override;
    // How long typing must pause before the draft is written.
    static constexpr std::chrono::milliseconds kDraftDelay{400};
    // The question that offers a kept draft back: today's words, or for a
    // listing that was sent (and not refused) that it may be on sale since
    // then, in local time to the minute.
    static std::u16string DraftOfferText(const ListingDraft& draft);
    // A slot's text while its upload runs.
    static std::u16string UploadProgressText(int percent);

    int Mode() const { return m_mode; }
    int SystemType() const { return m_systemType; }
    int PictureCount() const { return m_pictureCount; }
    const ListingInfo& Listing() const { return m_listing; }

private:
    static constexpr int kSlotCount = 5;

    IMarketSession& m_session;
    IRoleQuery& m_roleQuery;
    IPublication& m_publication;
    // The session's area list the combo was last filled from.
    unsigned m_areasRevision = 0;

    void FillHourCombos();
    void SwitchMode(int mode);
    // Frees a taken picture slot, whether the seller closed it or a publish
    // emptied the form: its address forgotten, its bit cleared, its control
    // hidden, its pasted picture's file let go, one picture fewer.
    void EmptySlot(int slot);
    // The slot no longer holds its pasted picture: the file goes once no
    // draft names it (at once when no draft is kept).
    void LetGoOfPastedPicture(int slot);
    // Runs a step of a task on the UI thread, unless the window is gone by then.
    void OnUiThread(std::function<void()> step);
    // A control's text (empty for a missing control), as UTF-8, and as code page 936.
    static std::u16string TextOf(const kit::CControlUI* control);
    static std::string Utf8Of(const kit::CControlUI* control);
    static std::string NarrowOf(const kit::CControlUI* control);
    // A price or time box: its default when empty, else its leading number.
    static float FloatOf(const kit::CControlUI* control, float whenEmpty);
    // Gives btnPub back to the seller with text.
    void RestorePublishButton(const char16_t* text);
    // The running upload's figure in its slot, and the slot given back.
    void ShowUploadProgress(int slot, int percent);
    void EndUploadProgress(int slot);
    kit::CControlUI* SlotCloseButton(int slot) const;
    // Queues the pictures that fit beside those shown, waiting and uploading
    // (saying once that at most five fit when some do not), and starts the
    // first when no upload runs.
    void QueuePictures(std::vector<QueuedPicture> pictures);
    void UploadNext();
    bool OnPictureArea(const kit::CControlUI* control) const;
    // The form changed: its draft is kept (debounced), once drafts are on.
    void DraftChanged();
    void OfferDraft(const std::string& folder, const std::string& user);
    // The option of a group that is not optAppYes / optRankYes ("不允许").
    kit::COptionUI* OtherOption(kit::COptionUI* option) const;
    // The rule, price and time boxes in the draft's order.
    using NumberBoxes = std::array<kit::CControlUI*, ListingDraft::kNumberCount>;
    NumberBoxes NumberBoxesInOrder() const;

    int m_pictureCount = 0;
    // Bit k-1 set while slot k holds an upload. Read by the upload task on a
    // worker, written on the UI thread.
    std::atomic<int> m_slots{0};
    int m_mode = 0;
    int m_systemType = 1;

    kit::CComboUI* m_comArea = nullptr;
    kit::CComboUI* m_comStart = nullptr;
    kit::CComboUI* m_comEnd = nullptr;
    kit::CComboUI* m_comPay = nullptr;
    kit::CRichEditUI* m_redtHero = nullptr;
    kit::CControlUI* m_verDetail = nullptr;
    kit::CControlUI* m_horAct = nullptr;
    kit::CControlUI* m_horUser = nullptr;
    kit::CControlUI* m_horPwd = nullptr;
    kit::CButtonUI* m_btnPub = nullptr;
    kit::CButtonUI* m_btnUpload = nullptr;
    kit::CControlUI* m_editActID = nullptr;
    kit::CControlUI* m_editUser = nullptr;
    kit::CControlUI* m_editPwd = nullptr;
    kit::CControlUI* m_editRoleName = nullptr;
    kit::CControlUI* m_editProduct = nullptr;
    std::array<kit::CControlUI*, 4> m_editLabels{};
    kit::COptionUI* m_optAppYes = nullptr;
    kit::COptionUI* m_optRankYes = nullptr;
    kit::CControlUI* m_editLimit = nullptr;
    kit::CControlUI* m_editMoney = nullptr;
    kit::CControlUI* m_editDeposit = nullptr;
    kit::CControlUI* m_editTen = nullptr;
    kit::CControlUI* m_editMorning = nullptr;
    kit::CControlUI* m_editNight = nullptr;
    kit::CControlUI* m_editDay = nullptr;
    kit::CControlUI* m_editWeek = nullptr;
    kit::CControlUI* m_editShort = nullptr;
    kit::CControlUI* m_editLong = nullptr;
    kit::CControlUI* m_redtDesp = nullptr;
    // The picture slots pic1..pic5 (children of horPics); fixed after InitWindow.
    std::array<kit::CControlUI*, kSlotCount> m_pics{};

    // The path of the upload running or last run.
    std::u16string m_selectedFile;
    // On the UI thread: the pictures waiting, the one uploading, and the
    // pasted pictures' files the slots show (empty for a picked file).
    CUploadQueue m_uploads;
    std::optional<QueuedPicture> m_uploading;
    std::array<std::string, kSlotCount> m_pastedFiles{};
    // Where pasted pictures are written; made with the window.
    std::unique_ptr<CPastedPictures> m_pastedPictures;
    // The signed-in seller whose draft the form is, and its keeper once the
    // offer of their old draft is settled.
    std::string m_draftUser;
    // Shared with a publish task on a worker, which marks the draft as sent.
    std::shared_ptr<CDraftKeeper> m_draftKeeper;
    // Set while a draft is put back: the form's changes are not the seller's.
    bool m_restoring = false;
    ListingInfo m_listing;
    // Lives as long as the window; task steps posted to the UI thread check it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
