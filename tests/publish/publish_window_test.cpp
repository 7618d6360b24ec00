// The publish window's listing checks, its publish and modify tasks, the
// picture slots and the upload button, over doubles of the services it is
// given, whose requests answer as the test says. The request's own document and exchange are tested
// with the marketplace code.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "drafts/listing_draft.h"
#include "drafts/pasted_pictures.h"
#include "kit/system.h"
#include "publish/publishwnd.h"
#include "support/fake_services.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

namespace {

using kit::automation::Boxes;
using kit::automation::FindControl;

class PublishWindowTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The session double lists the same areas for both systems.
        session.areaItems = {"一区", "二区", "三区"};
        MakeWindow();
    }
    // A new window, as the program's next start makes it.
    void MakeWindow() {
        publish.reset();
        publish = std::make_unique<CPublishWnd>(session, roleQuery, publication, navigator, u"publish.xml",
                                                u"PublishWnd");
        publish->SetAutomationName("publish");
        ASSERT_NE(publish->Create(nullptr, u"发布", kit::WS_VISIBLE, 0), nullptr);
        publish->FillAreaCombo(1);
    }
    // Pastes a PNG and waits for its upload.
    void PastePicture() {
        publish->OnImagePasted(std::string("\x89PNG\r\n\x1a\n", 8));
        Settle();
    }
    void TearDown() override {
        publish.reset();
        KitTest::TearDown();
    }
    void Settle() { kit::automation::RunUntil([] { return kit::automation::Idle(); }, 2000); }
    void Type(const char* control, const std::string& text) {
        ASSERT_TRUE(kit::automation::Type("publish", control, text, &why)) << why;
    }
    void Click(const char* control) {
        ASSERT_TRUE(kit::automation::Click("publish", control, &why)) << why;
        Settle();
    }
    std::u16string Text(const char* control) { return FindControl("publish", control)->GetText(); }
    std::string Text8(const char* control) { return ToUtf8(Text(control)); }
    bool Enabled(const char* control) { return FindControl("publish", control)->IsEnabled(); }
    bool Visible(const char* control) { return FindControl("publish", control)->IsVisible(); }
    // The texts of the boxes shown since the last call.
    std::vector<std::string> TakeBoxes() {
        std::vector<std::string> texts;
        while (auto box = kit::automation::TakeUncheckedBox()) texts.push_back(box->text);
        return texts;
    }
    void FillRequired() {
        Type("editUser", "gameuser1");
        Type("editPwd", "secret");
        Type("editProduct", "国服小乔");
    }
    int Submits() const { return static_cast<int>(publication.listings.size()); }
    // Uploads one picture through the dialog; the publication answers uploadResult.
    void Upload(const std::string& path) {
        kit::automation::QueuePick(path);
        Click("btnUpload");
    }

    ldxtest::CallLog calls;
    ldxtest::CFakeSession session{calls};
    ldxtest::CFakeRoleQuery roleQuery{calls};
    ldxtest::CFakePublication publication{calls};
    ldxtest::CFakeNavigator navigator{calls};
    std::unique_ptr<CPublishWnd> publish;
    std::string why;
};

TEST_F(PublishWindowTest, FirstStageChecksInOrder) {
    const struct {
        const char* user;
        const char* password;
        const char* product;
        const char* limit;
        const char* message;  // "" when the check passes
    } cases[] = {
        {"", "", "", "", "请输入游戏登录账号！"},
        {"u", "", "", "", "请输入游戏登录密码！"},
        {"u", "p", "", "99", "请输入商品名称！"},
        {"u", "p", "t", "11", "限制租赁次数不能超过10次！"},
        {"u", "p", "t", "10", ""},
        {"u", "p", "t", "", ""},
        {" ", " ", " ", "0", ""},  // blanks are not empty
    };
    for (const auto& c : cases) {
        Type("editUser", c.user);
        Type("editPwd", c.password);
        Type("editProduct", c.product);
        Type("editLimit", c.limit);
        EXPECT_EQ(publish->CheckInput(), *c.message == 0) << c.message;
        const auto boxes = TakeBoxes();
        if (*c.message)
            EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(boxes.empty());
    }
    // A stage-1 refusal leaves the button alone.
    Type("editUser", "");
    Click("btnPub");
    EXPECT_TRUE(Enabled("btnPub"));
    EXPECT_EQ(Submits(), 0);
    for (const auto& box : Boxes()) {
        EXPECT_EQ(box.caption, "提示");
        EXPECT_EQ(box.owner, "publish");
    }
}

TEST_F(PublishWindowTest, ModifyModeChecksOnlyTheShelfId) {
    Click("optMod");
    EXPECT_TRUE(publish->CheckInput());  // "0" passes; the hidden account boxes are not looked at
    Type("editActID", "");
    EXPECT_FALSE(publish->CheckInput());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"请输入货架id"});
}

TEST_F(PublishWindowTest, SecondStageChecksRestoreTheButton) {
    FillRequired();
    const struct {
        const char* product;
        std::vector<std::string> labels;
        const char* message;
    } cases[] = {
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", {}, "商品名称不能超过30个字符"},
        {"a", {"王者荣耀国服"}, "账号标签不能超过5个字符"},
        {"a", {"王者荣耀ab"}, "账号标签不能超过5个字符"},
        {"a", {"a b"}, "账号标签只允许输入数字，字母，中文"},
        // Characters, then length, label by label: the first label's length
        // is refused before the second one's characters are looked at.
        {"a", {"", "王者荣耀国服", "a_b"}, "账号标签不能超过5个字符"},
        {"a", {"王者！"}, "账号标签只允许输入数字，字母，中文"},
    };
    for (const auto& c : cases) {
        Type("editProduct", c.product);
        const char* boxes[] = {"editLabel", "editLabel_1", "editLabel_2", "editLabel_3"};
        for (std::size_t i = 0; i < 4; ++i) Type(boxes[i], i < c.labels.size() ? c.labels[i] : "");
        Click("btnPub");
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.message}) << c.product;
        EXPECT_TRUE(Enabled("btnPub"));
        EXPECT_EQ(Text("btnPub"), u"确认发布");
    }
    EXPECT_EQ(Submits(), 0);
    // Exactly 30 characters and five Chinese characters pass.
    Type("editProduct", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    Type("editLabel", "王者荣耀国");
    for (const char* box : {"editLabel_1", "editLabel_2", "editLabel_3"}) Type(box, "");
    Click("btnPub");
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Submits(), 1);
}

TEST_F(PublishWindowTest, PublishCopiesTheFormIntoTheListing) {
    FillRequired();
    Type("editLabel", "全英雄");
    Type("editLabel_2", "v8");
    Type("editMoney", "12.5");
    Type("editMorning", "");
    Type("editNight", "");
    Type("editDeposit", "押金");
    Type("editLimit", "3");
    Type("redtDesp", "第一行\r\n\"引号\" \\ 反斜杠");
    ASSERT_TRUE(kit::automation::Select("publish", "comStart", 8, &why)) << why;
    ASSERT_TRUE(kit::automation::Select("publish", "comPay", 1, &why)) << why;
    Settle();
    TakeBoxes();  // the compensation notice
    Click("btnPub");
    ASSERT_EQ(Submits(), 1);
    const ListingInfo& sent = publication.listings.back();
    EXPECT_EQ(sent.actid, "");
    EXPECT_EQ(sent.user, "gameuser1");
    EXPECT_EQ(sent.passwd, "secret");
    EXPECT_EQ(sent.product, "国服小乔");
    EXPECT_EQ(sent.labels, (std::vector<std::string>{"全英雄", "v8"}));
    EXPECT_TRUE(sent.appointment);
    EXPECT_TRUE(sent.ranking);
    EXPECT_TRUE(sent.errorpay);
    EXPECT_EQ(sent.limit, 3);
    EXPECT_EQ(sent.money, 12.5f);
    EXPECT_EQ(sent.deposit, 0.0f);
    EXPECT_EQ(sent.morning, 5.0f);
    EXPECT_EQ(sent.night, 9.0f);
    EXPECT_EQ(sent.ten, 10.0f);
    EXPECT_EQ(sent.week, 168.0f);
    EXPECT_EQ(sent.longest, 30.0f);
    EXPECT_EQ(sent.starttime, "08:00");
    EXPECT_EQ(sent.endtime, "24:00");
    EXPECT_EQ(sent.description, "第一行\r\n\"引号\" \\ 反斜杠");
}

TEST_F(PublishWindowTest, ButtonWhileThePublishRunsAndAfterIt) {
    FillRequired();
    std::u16string textDuring;
    bool enabledDuring = true;
    bool uploadUsable = false;
    publication.duringRequest = [&] {
        textDuring = Text("btnPub");
        enabledDuring = Enabled("btnPub");
        uploadUsable = Enabled("btnUpload");
    };
    publication.submitResult = false;
    Click("btnPub");
    EXPECT_EQ(textDuring, u"发布中...");
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(uploadUsable);
    EXPECT_EQ(Text("btnPub"), u"确认发布");
    EXPECT_TRUE(Enabled("btnPub"));
    // A refused publish leaves the form as it was.
    EXPECT_EQ(Text8("editUser"), "gameuser1");
    EXPECT_EQ(Text8("editProduct"), "国服小乔");

    // The after-task text is the task's, not the mode's.
    publication.duringRequest = [&] { ASSERT_TRUE(kit::automation::Click("publish", "optMod", &why)); };
    Click("btnPub");
    EXPECT_EQ(Text("btnPub"), u"确认发布");
    EXPECT_EQ(publish->Mode(), 1);
}

TEST_F(PublishWindowTest, SuccessfulPublishEmptiesTheFormForTheNextListing) {
    FillRequired();
    for (const char* box : {"editLabel", "editLabel_1", "editLabel_2", "editLabel_3"}) Type(box, "ab");
    Type("redtDesp", "描述");
    Type("editMoney", "3");
    ASSERT_TRUE(kit::automation::Select("publish", "comArea", 2, &why)) << why;
    FindControl("publish", "editRoleName")->SetText(u"小明");
    FindControl("publish", "redtHero")->SetText(u"summary");
    Upload("/tmp/a.png");
    Upload("/tmp/b.png");
    ASSERT_EQ(publish->PictureCount(), 2);
    calls.clear();

    Click("btnPub");
    for (const char* box : {"editUser", "editPwd", "editRoleName", "redtHero", "editProduct", "editLabel",
                            "editLabel_1", "editLabel_2", "editLabel_3", "redtDesp"})
        EXPECT_EQ(Text(box), u"") << box;
    EXPECT_EQ(static_cast<kit::CComboUI*>(FindControl("publish", "comArea"))->GetCurSel(), 0);
    EXPECT_EQ(Text("editMoney"), u"3");  // prices and rules stay
    EXPECT_EQ(publish->PictureCount(), 0);
    EXPECT_FALSE(Visible("pic1"));
    EXPECT_FALSE(Visible("pic2"));
    EXPECT_EQ(publish->FirstFreeSlot(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"QueueTask", "SubmitListing", "RemovePicture:1",
                                                     "RemovePicture:2"}));

    // The next listing sends only what was typed for it.
    FillRequired();
    Type("editLabel_3", "xy");
    Click("btnPub");
    ASSERT_EQ(Submits(), 2);
    EXPECT_EQ(publication.listings.back().labels, std::vector<std::string>{"xy"});
    EXPECT_EQ(publication.listings.back().description, "");
}

TEST_F(PublishWindowTest, ModifySendsTheShelfIdAndTheLastPublishLabels) {
    FillRequired();
    Type("editLabel", "ab");
    publication.submitResult = false;
    Click("btnPub");
    Click("optMod");
    EXPECT_FALSE(Visible("verDetail"));
    EXPECT_TRUE(Visible("horAct"));
    EXPECT_EQ(Text("btnPub"), u"确认修改");
    Type("editActID", "12345");
    ASSERT_TRUE(kit::automation::Select("publish", "comArea", 1, &why)) << why;
    FindControl("publish", "editRoleName")->SetText(u"小明");
    std::u16string textDuring;
    publication.duringRequest = [&] { textDuring = Text("btnPub"); };
    publication.submitResult = true;
    Click("btnPub");
    ASSERT_EQ(Submits(), 2);
    EXPECT_EQ(textDuring, u"修改中...");
    EXPECT_EQ(publication.listings.back().actid, "12345");
    EXPECT_EQ(publication.listings.back().labels, std::vector<std::string>{"ab"});
    EXPECT_EQ(Text("editActID"), u"0");
    EXPECT_EQ(Text("editRoleName"), u"");
    EXPECT_EQ(static_cast<kit::CComboUI*>(FindControl("publish", "comArea"))->GetCurSel(), 0);
    EXPECT_EQ(Text("btnPub"), u"确认修改");
    EXPECT_TRUE(Enabled("btnPub"));

    // Refused: the shelf ID stays.
    Type("editActID", "777");
    publication.submitResult = false;
    Click("btnPub");
    EXPECT_EQ(Text("editActID"), u"777");
    // A publish after a modify sends no shelf ID.
    Click("optPub");
    FillRequired();
    publication.submitResult = true;
    Click("btnPub");
    EXPECT_EQ(publication.listings.back().actid, "");
}

TEST_F(PublishWindowTest, UploadFillsTheLowestFreeSlot) {
    std::u16string textDuring;
    publication.duringRequest = [&] { textDuring = Text("btnUpload"); };
    Upload("/tmp/截图/一.png");
    EXPECT_EQ(textDuring, u"上传中...");
    EXPECT_EQ(Text("btnUpload"), u"上传");
    EXPECT_TRUE(Enabled("btnUpload"));
    EXPECT_TRUE(Visible("pic1"));
    EXPECT_EQ(FindControl("publish", "pic1")->GetBkImage(), u"/tmp/截图/一.png");
    Upload("/tmp/2.jpg");
    Upload("/tmp/3.png");
    EXPECT_EQ(publish->PictureCount(), 3);

    // Closing slot 2 frees it; the next upload lands there.
    calls.clear();
    Click("pic2/close");
    EXPECT_FALSE(Visible("pic2"));
    EXPECT_EQ(publish->PictureCount(), 2);
    Upload("/tmp/4.png");
    EXPECT_EQ(calls, (std::vector<std::string>{"RemovePicture:2", "QueueTask", "UploadPicture:2:/tmp/4.png"}));
    EXPECT_TRUE(Visible("pic2"));
    EXPECT_EQ(FindControl("publish", "pic2")->GetBkImage(), u"/tmp/4.png");

    // Five at most: no dialog for a sixth.
    Upload("/tmp/5.png");
    Upload("/tmp/6.png");
    EXPECT_EQ(publish->PictureCount(), 5);
    EXPECT_EQ(publish->FirstFreeSlot(), -1);
    calls.clear();
    kit::automation::QueuePick("/tmp/7.png");
    Click("btnUpload");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"最多能上传5张截图！"});
    EXPECT_TRUE(calls.empty());
}

TEST_F(PublishWindowTest, FailedOrCancelledUploadLeavesTheSlotFree) {
    kit::automation::QueuePick(std::nullopt);
    Click("btnUpload");
    EXPECT_EQ(Text("btnUpload"), u"上传图片");
    EXPECT_TRUE(calls.empty());

    publication.uploadResult = false;
    Upload("/tmp/a.png");
    EXPECT_FALSE(Visible("pic1"));
    EXPECT_EQ(publish->PictureCount(), 0);
    EXPECT_EQ(publish->FirstFreeSlot(), 1);
    EXPECT_EQ(Text("btnUpload"), u"上传");
    EXPECT_TRUE(Enabled("btnUpload"));
}

TEST_F(PublishWindowTest, PublishIsRefusedWhileAnUploadRuns) {
    FillRequired();
    // The seller presses the publish button while the upload is still out.
    publication.duringRequest = [&] {
        publication.duringRequest = nullptr;
        ASSERT_TRUE(kit::automation::Click("publish", "btnPub", &why));
    };
    Upload("/tmp/a.png");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"正在上传图片，请在图片上传成功后发布"});
    EXPECT_EQ(Submits(), 0);
    EXPECT_TRUE(Enabled("btnPub"));
    EXPECT_EQ(Text("btnPub"), u"确认发布");
}

// --- upload progress ---------------------------------------------------------

// What the dump says of a control: its part of the last dump line.
std::string DumpedControl(const std::string& name) {
    const std::vector<std::string> lines = kit::automation::Transcript();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->find("\"event\":\"dump\"") == std::string::npos) continue;
        const std::size_t start = line->find("{\"name\":\"" + name + "\"");
        if (start == std::string::npos) return {};
        return line->substr(start, line->find('}', start) - start + 1);
    }
    return {};
}

TEST_F(PublishWindowTest, UploadShowsItsProgressInTheSlotThenThePicture) {
    Upload("/tmp/first.png");
    ASSERT_TRUE(Visible("pic1"));
    struct Seen {
        std::u16string text;
        bool visible = false;
        bool closeVisible = false;
        std::u16string bkimage;
        int pictures = 0;
    };
    std::vector<Seen> seen;
    std::string dumped;
    publication.duringRequest = [&] {
        // The sending as libcurl reports it; the figure reaches the slot through the UI thread.
        for (const auto& [done, total] : std::vector<std::pair<int, int>>{{0, 1000}, {3, 1000}, {420, 1000}, {1000, 1000}}) {
            publication.uploadProgress(done, total);
            kit::automation::RunUntil([] { return kit::automation::Idle(); }, 2000);
            seen.push_back({Text("pic2"), Visible("pic2"), Visible("pic2/close"),
                            FindControl("publish", "pic2")->GetBkImage(), publish->PictureCount()});
            if (done == 420) {
                ASSERT_TRUE(kit::automation::Dump("publish", &why)) << why;
                dumped = DumpedControl("pic2");
            }
        }
    };
    Upload("/tmp/second.png");
    ASSERT_EQ(seen.size(), 4u);
    const char16_t* figures[] = {u"上传中 0%", u"上传中 0%", u"上传中 42%", u"上传中 100%"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].text, figures[i]);
        EXPECT_TRUE(seen[i].visible);
        EXPECT_FALSE(seen[i].closeVisible) << "nothing to remove while it uploads";
        EXPECT_EQ(seen[i].bkimage, u"");
        EXPECT_EQ(seen[i].pictures, 1) << "the slot is not taken yet";
    }
    EXPECT_EQ(dumped,
              R"({"name":"pic2","kind":"layout","text":"上传中 42%","visible":true,"enabled":true})");
    // The other slot is untouched by the figure.
    EXPECT_EQ(Text("pic1"), u"");
    EXPECT_EQ(FindControl("publish", "pic1")->GetBkImage(), u"/tmp/first.png");

    // Done: the picture, the close button, no figure.
    EXPECT_EQ(Text("pic2"), u"");
    EXPECT_TRUE(Visible("pic2"));
    EXPECT_TRUE(Visible("pic2/close"));
    EXPECT_EQ(FindControl("publish", "pic2")->GetBkImage(), u"/tmp/second.png");
    EXPECT_EQ(publish->PictureCount(), 2);
    ASSERT_TRUE(kit::automation::Dump("publish", &why)) << why;
    EXPECT_EQ(DumpedControl("pic2"),
              R"({"name":"pic2","kind":"layout","text":"","visible":true,"enabled":true,"bkimage":"/tmp/second.png"})");
}

TEST_F(PublishWindowTest, FailedUploadTakesItsFigureAway) {
    // The slot once held a picture that was removed: its old image must not
    // come back with the figure, nor after the failure.
    Upload("/tmp/old.png");
    Click("pic1/close");
    publication.uploadResult = false;
    std::u16string during;
    publication.duringRequest = [&] {
        publication.uploadProgress(500, 1000);
        kit::automation::RunUntil([] { return kit::automation::Idle(); }, 2000);
        during = Text("pic1");
        // The close button is hidden; a click on it changes nothing.
        ASSERT_TRUE(kit::automation::Click("publish", "pic1/close", &why)) << why;
    };
    Upload("/tmp/a.png");
    EXPECT_EQ(during, u"上传中 50%");
    EXPECT_FALSE(Visible("pic1"));
    EXPECT_EQ(Text("pic1"), u"");
    EXPECT_TRUE(Visible("pic1/close"));
    EXPECT_EQ(publish->PictureCount(), 0);
    EXPECT_EQ(publish->FirstFreeSlot(), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RemovePicture:1"), 1);
    // The next upload goes into the slot as usual.
    publication.uploadResult = true;
    publication.duringRequest = nullptr;
    Upload("/tmp/b.png");
    EXPECT_TRUE(Visible("pic1"));
    EXPECT_EQ(publish->PictureCount(), 1);
}

// With no draft kept (no seller has arrived), a pasted picture's file lives
// as long as a slot shows it, however the slot is freed: by its close button
// or by the publish that empties the form. A failed upload keeps none.
TEST_F(PublishWindowTest, AFreedSlotLetsGoOfItsPastedPicturesFile) {
    namespace fs = std::filesystem;
    const fs::path folder = PastedPictureFolder(*DraftFolder());
    publication.uploadResult = false;
    PastePicture();
    TakeBoxes();
    EXPECT_EQ(publish->PictureCount(), 0);
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "nothing kept of a failed upload";
    publication.uploadResult = true;
    PastePicture();
    PastePicture();
    ASSERT_EQ(publish->PictureCount(), 2);
    const fs::path first = ToUtf8(FindControl("publish", "pic1")->GetBkImage());
    const fs::path second = ToUtf8(FindControl("publish", "pic2")->GetBkImage());
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(second.parent_path(), folder);
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));

    Click("pic2/close");
    EXPECT_FALSE(Visible("pic2"));
    EXPECT_EQ(publish->PictureCount(), 1);
    EXPECT_FALSE(fs::exists(second)) << "no slot shows it any more";
    EXPECT_TRUE(fs::exists(first)) << "its slot still shows it";

    FillRequired();
    Click("btnPub");
    ASSERT_EQ(Submits(), 1);
    EXPECT_EQ(publish->PictureCount(), 0);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(folder));
}

// --- contact details ---------------------------------------------------------

TEST_F(PublishWindowTest, ContactDetailsAskBeforeThePublishIsSent) {
    const struct {
        const char* title;
        const char* description;
        const char* question;  // nullptr: no box
    } cases[] = {
        {"国服小乔 微信 abc123", "", "标题里有像联系方式的内容：“微信 abc123”。仍然发布吗？"},
        {"国服小乔", "有事加QQ 12345678", "描述里有像联系方式的内容：“QQ 12345678”。仍然发布吗？"},
        {"vx:seller9", "电话13812345678",
         "标题里有像联系方式的内容：“vx:seller9”。描述里有像联系方式的内容：“13812345678”。仍然发布吗？"},
        {"QQ区 王者50星", "微信区 2024赛季", nullptr},
    };
    FillRequired();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Type("editProduct", c.title);
        Type("redtDesp", c.description);
        const int before = Submits();
        if (c.question) {
            // No: back to the form, nothing sent.
            kit::automation::QueueAnswer(kit::IDNO);
            Click("btnPub");
            const std::vector<kit::automation::BoxRecord> boxes = Boxes();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().caption, "提示");
            EXPECT_EQ(boxes.back().buttons, "YesNo");
            EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.question});
            EXPECT_EQ(Submits(), before);
            EXPECT_TRUE(Enabled("btnPub"));
            EXPECT_EQ(Text("btnPub"), u"确认发布");
            EXPECT_EQ(Text8("editProduct"), c.title);
            // Yes: it goes out as typed.
            kit::automation::QueueAnswer(kit::IDYES);
            publication.submitResult = false;  // keep the form for the next case
            Click("btnPub");
            EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.question});
            ASSERT_EQ(Submits(), before + 1);
            EXPECT_EQ(publication.listings.back().product, c.title);
        } else {
            publication.submitResult = false;
            Click("btnPub");
            EXPECT_TRUE(TakeBoxes().empty());
            EXPECT_EQ(Submits(), before + 1);
        }
    }
}

TEST_F(PublishWindowTest, ContactDetailsAreAskedAfterTheOtherChecksAndNotForAModify) {
    // A refused label is told first, and alone.
    FillRequired();
    Type("editProduct", "微信 abc123");
    Type("editLabel", "a_b");
    Click("btnPub");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"账号标签只允许输入数字，字母，中文"});
    // A modify sends neither title nor description.
    Type("editLabel", "");
    Click("optMod");
    Type("editActID", "12345");
    Click("btnPub");
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Submits(), 1);
    EXPECT_EQ(publication.listings.back().actid, "12345");
}

// --- drafts ------------------------------------------------------------------

class PublishDraftTest : public PublishWindowTest {
protected:
    void SetUp() override {
        PublishWindowTest::SetUp();
        folder = *DraftFolder();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        session.userName = "seller01";
    }
    void TearDown() override {
        PublishWindowTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path DraftPath(const std::string& user) const {
        return std::filesystem::path(folder) / DraftFileName(user);
    }
    std::string DraftBytes(const std::string& user) const {
        std::ifstream in(DraftPath(user), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Arrive() {
        publish->SellerArrived();
        Settle();
    }
    // The title of the user's draft on disk; "(none)" without a draft.
    std::string DraftTitle(const std::string& user) const {
        const std::optional<ListingDraft> draft = ReadDraftFile(folder, user);
        return draft ? draft->title : "(none)";
    }
    // What the keeper's thread writes in its own time.
    bool DraftBecomes(const std::function<bool(const std::optional<ListingDraft>&)>& condition) {
        return kit::automation::RunUntil([&] { return condition(ReadDraftFile(folder, "seller01")); }, 10000);
    }
    ListingDraft SavedDraft() const {
        ListingDraft draft;
        draft.account = "gameuser9";
        draft.title = "草稿里的标题";
        draft.labels = {"全英雄", "", "v8", ""};
        draft.appointment = false;
        draft.ranking = true;
        draft.numbers[ListingDraft::kMoney] = "12.5";
        draft.numbers[ListingDraft::kLongest] = "48";
        draft.startIndex = 8;
        draft.endIndex = 2;
        draft.payIndex = 1;
        draft.areaIndex = 2;
        draft.description = "第一行\r\n第二行";
        draft.pictures = {{1, "/tmp/一.png", "http://pictures/a.png"}, {3, "/tmp/三.jpg", "http://pictures/c.jpg"}};
        return draft;
    }

    std::string folder;
};

TEST_F(PublishDraftTest, TypingKeepsADraftWithoutThePassword) {
    Arrive();
    EXPECT_TRUE(TakeBoxes().empty()) << "no draft, nothing offered";
    Type("editUser", "gameuser1");
    Type("editPwd", "Secret-Pw-77");
    Type("editProduct", "国服小乔");
    Type("editLabel_1", "全英雄");
    Type("editMoney", "12.5");
    Type("redtDesp", "描述\r\n第二行");
    ASSERT_TRUE(kit::automation::Select("publish", "comPay", 1, &why)) << why;
    Click("optRankYes");
    Upload("/tmp/截图/一.png");
    Upload("/tmp/二.jpg");
    Click("pic1/close");
    Upload("/tmp/三.png");  // back into slot 1

    ASSERT_TRUE(DraftBecomes([](const auto& d) { return d && d->pictures.size() == 2; }));
    const std::optional<ListingDraft> kept = ReadDraftFile(folder, "seller01");
    ASSERT_TRUE(kept);
    const ListingDraft& draft = *kept;
    EXPECT_EQ(draft.account, "gameuser1");
    EXPECT_EQ(draft.title, "国服小乔");
    EXPECT_EQ(draft.labels[1], "全英雄");
    EXPECT_EQ(draft.numbers[ListingDraft::kMoney], "12.5");
    EXPECT_EQ(draft.description, "描述\r\n第二行");
    EXPECT_EQ(draft.payIndex, 1);
    EXPECT_EQ(draft.pictures, (std::vector<ListingDraft::Picture>{{1, "/tmp/三.png", "http://pictures/1"},
                                                                   {2, "/tmp/二.jpg", "http://pictures/2"}}));
    EXPECT_EQ(DraftBytes("seller01").find("Secret-Pw-77"), std::string::npos);
}

TEST_F(PublishDraftTest, ClosingTheProgramWritesWhatWasTypedLast) {
    Arrive();
    Type("editProduct", "最后一笔");
    // The close button ends the program before the typing pause has passed.
    kit::automation::QueueAnswer(kit::IDYES);
    Click("btnClose");
    EXPECT_EQ(DraftTitle("seller01"), "最后一笔");
}

// A loop ended from elsewhere: the program's end tells every window it made,
// and this one writes what was typed within the typing pause.
TEST_F(PublishDraftTest, TheProgramsEndWritesWhatWasTypedLast) {
    Arrive();
    Type("editProduct", "最后一笔");
    CSkinnedWnd& window = *publish;
    window.ProgramEnds();
    EXPECT_EQ(DraftTitle("seller01"), "最后一笔");
}

TEST_F(PublishDraftTest, YesPutsTheDraftBack) {
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", SavedDraft()));
    kit::automation::QueueAnswer(kit::IDYES);
    Arrive();
    const std::vector<kit::automation::BoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, "YesNo");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"上次填写的商品还没有发布，要恢复吗？\r\n选“否”将删除这份草稿。"});

    EXPECT_EQ(Text8("editUser"), "gameuser9");
    EXPECT_EQ(Text8("editPwd"), "");
    EXPECT_EQ(Text8("editProduct"), "草稿里的标题");
    EXPECT_EQ(Text8("editLabel"), "全英雄");
    EXPECT_EQ(Text8("editLabel_2"), "v8");
    EXPECT_EQ(Text8("editMoney"), "12.5");
    EXPECT_EQ(Text8("editLong"), "48");
    EXPECT_EQ(Text8("editDeposit"), "0");
    EXPECT_EQ(Text8("redtDesp"), "第一行\r\n第二行");
    EXPECT_FALSE(static_cast<kit::COptionUI*>(FindControl("publish", "optAppYes"))->IsSelected());
    EXPECT_TRUE(static_cast<kit::COptionUI*>(FindControl("publish", "optRankYes"))->IsSelected());
    EXPECT_EQ(static_cast<kit::CComboUI*>(FindControl("publish", "comStart"))->GetCurSel(), 8);
    EXPECT_EQ(static_cast<kit::CComboUI*>(FindControl("publish", "comEnd"))->GetCurSel(), 2);
    EXPECT_EQ(static_cast<kit::CComboUI*>(FindControl("publish", "comPay"))->GetCurSel(), 1);
    EXPECT_EQ(static_cast<kit::CComboUI*>(FindControl("publish", "comArea"))->GetCurSel(), 2);
    // The pictures are back in their slots with their addresses.
    EXPECT_TRUE(Visible("pic1"));
    EXPECT_FALSE(Visible("pic2"));
    EXPECT_TRUE(Visible("pic3"));
    EXPECT_EQ(FindControl("publish", "pic3")->GetBkImage(), u"/tmp/三.jpg");
    EXPECT_EQ(publish->PictureCount(), 2);
    EXPECT_EQ(publish->FirstFreeSlot(), 2);
    EXPECT_EQ(publication.pictures, (std::map<int, std::string>{{1, "http://pictures/a.png"}, {3, "http://pictures/c.jpg"}}));
    // Putting the compensation choice back is not the seller choosing it.
    EXPECT_TRUE(TakeBoxes().empty());
    // The form as restored is the draft itself.
    EXPECT_EQ(publish->CaptureDraft(), SavedDraft());

    // Published: the draft is gone.
    Type("editPwd", "pw");
    Click("btnPub");
    ASSERT_EQ(Submits(), 1);
    EXPECT_EQ(publication.listings[0].product, "草稿里的标题");
    EXPECT_EQ(publication.listings[0].money, 12.5f);
    EXPECT_FALSE(std::filesystem::exists(DraftPath("seller01")));
    // And it stays gone: the emptied form is no listing.
    Click("optAppYes");
    publish->FlushDraft();
    EXPECT_FALSE(std::filesystem::exists(DraftPath("seller01")));
}

// A draft whose listing was sent and never refused is offered with the time
// it was sent, in local time, and what to check first; Yes still puts it back.
TEST_F(PublishDraftTest, ASentDraftIsOfferedAsMaybeOnSaleSinceItWasSent) {
    const char* zone = std::getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "CST-8", 1);  // UTC+8, as the sellers' clocks
    ::tzset();
    ListingDraft sent = SavedDraft();
    sent.sentAt = 1797384600;  // 2026-12-16 01:30 UTC
    const std::string offer =
        "上次填写的商品在 2026-12-16 09:30 已经提交发布，可能已经在售。\r\n"
        "请先到店铺的商品列表里查看，确认没有发布成功再恢复。要恢复吗？\r\n选“否”将删除这份草稿。";
    EXPECT_EQ(ToUtf8(CPublishWnd::DraftOfferText(sent)), offer);
    EXPECT_EQ(ToUtf8(CPublishWnd::DraftOfferText(SavedDraft())),
              "上次填写的商品还没有发布，要恢复吗？\r\n选“否”将删除这份草稿。");

    ASSERT_TRUE(WriteDraftFile(folder, "seller01", sent));
    kit::automation::QueueAnswer(kit::IDYES);
    Arrive();
    const std::vector<kit::automation::BoxRecord> boxes = Boxes();
    zone ? ::setenv("TZ", savedZone.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, offer);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].buttons, "YesNo");
    EXPECT_EQ(boxes[0].owner, "publish");
    EXPECT_EQ(publish->CaptureDraft(), SavedDraft());
}

// The draft is marked as sent on the disk before the publish request leaves
// (the publication double reads it as the request goes); afterwards a
// publish takes the draft, a refusal takes the mark, and a transfer that
// failed or the program's end leave it: the listing may be stored.
TEST_F(PublishDraftTest, APublishMarksTheDraftBeforeItLeavesUntilTheAnswerSettlesIt) {
    enum class After { Gone, Unmarked, Marked };
    const struct {
        const char* what;
        std::function<void(ldxtest::CFakePublication&)> answer;
        bool leaves;
        After after;
    } cases[] = {
        {"accepted", [](auto&) {}, true, After::Gone},
        {"accepted with status 1",
         [](auto& p) { p.submitReply = ListingReply{ListingReply::Kind::Answered, 1, "发布成功", {}, {}}; }, true,
         After::Gone},
        {"refused", [](auto& p) { p.submitReply = ListingReply{ListingReply::Kind::Answered, 2, "标题违规", {}, {}}; },
         true, After::Unmarked},
        {"banned",
         [](auto& p) { p.submitReply = ListingReply{ListingReply::Kind::Answered, 3017, "封禁", "外挂", "明天"}; },
         true, After::Unmarked},
        {"transfer failed", [](auto& p) { p.submitReply = ListingReply{}; }, true, After::Marked},
        {"program ended", [](auto& p) { p.submitResult = false; }, true, After::Marked},
        {"never sent",  // the request could not be made: nothing left
         [](auto& p) {
             p.submitSends = false;
             p.submitReply = ListingReply{};
         },
         false, After::Unmarked},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A seller of their own each time: a keeper and a draft of their own.
        const std::string user = "seller" + std::to_string(++round);
        session.userName = user;
        Arrive();
        publication.submitReply.reset();
        publication.submitResult = true;
        publication.submitSends = true;
        c.answer(publication);
        std::optional<ListingDraft> whileSent;
        publication.duringRequest = [&] { whileSent = ReadDraftFile(folder, user); };
        FillRequired();
        Type("editProduct", std::string("标题") + std::to_string(round));
        const std::int64_t before = std::time(nullptr);
        Click("btnPub");
        const std::int64_t after = std::time(nullptr);
        TakeBoxes();

        if (c.leaves) {
            ASSERT_TRUE(whileSent) << "the draft was not on the disk as the request went";
            EXPECT_EQ(whileSent->title, std::string("标题") + std::to_string(round));
            ASSERT_TRUE(whileSent->sentAt);
            EXPECT_GE(*whileSent->sentAt, before);
            EXPECT_LE(*whileSent->sentAt, after);
        } else {
            EXPECT_FALSE(whileSent && whileSent->sentAt);
        }
        publish->FlushDraft();
        switch (c.after) {
        case After::Gone:
            EXPECT_FALSE(std::filesystem::exists(DraftPath(user)));
            break;
        case After::Unmarked:
            EXPECT_TRUE(kit::automation::RunUntil(
                [&] {
                    const std::optional<ListingDraft> draft = ReadDraftFile(folder, user);
                    return draft && !draft->sentAt;
                },
                10000));
            break;
        case After::Marked:
            ASSERT_TRUE(whileSent);
            EXPECT_EQ(ReadDraftFile(folder, user).value_or(ListingDraft()).sentAt, whileSent->sentAt);
            break;
        }
    }
    publication.duringRequest = nullptr;
}

// A modify changes a listing that is on sale already: sent twice, it changes
// the same listing twice. Its request marks nothing.
// A restored listing that was sent keeps its mark through the seller's edits
// and the program's end: only the marketplace's answer or a deletion settle it.
TEST_F(PublishDraftTest, ARestoredSentDraftKeepsItsMarkWhenEdited) {
    ListingDraft sent = SavedDraft();
    sent.sentAt = 1797384600;
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", sent));
    kit::automation::QueueAnswer(kit::IDYES);
    Arrive();
    TakeBoxes();
    publish->FlushDraft();
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), sent) << "restored and left as it was";
    Type("editLabel_3", "改过");
    publish->FlushDraft();
    std::optional<ListingDraft> kept = ReadDraftFile(folder, "seller01");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->labels[3], "改过");
    EXPECT_EQ(kept->sentAt, sent.sentAt);

    // The next start offers it as sent again.
    MakeWindow();
    kit::automation::QueueAnswer(kit::IDNO);
    Arrive();
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("可能已经在售"), std::string::npos) << boxes[0];
    EXPECT_FALSE(std::filesystem::exists(DraftPath("seller01")));
}

// Every route that empties a slot, for a pasted and for a picked picture: the
// pasted file goes once no slot and no draft holds it; a picked file is the
// seller's own and is never touched.
TEST_F(PublishDraftTest, AnEmptiedSlotsPastedFileGoesAndAPickedOneStays) {
    namespace fs = std::filesystem;
    enum class Route { CloseButton, Publish, DeletedAtOffer };
    const fs::path picked = fs::path(folder).parent_path() / "picked.png";
    std::ofstream(picked, std::ios::binary) << "\x89PNG\r\n\x1a\n picked";
    for (const Route route : {Route::CloseButton, Route::Publish, Route::DeletedAtOffer}) {
        for (const bool pasted : {true, false}) {
            const char* routes[] = {"close button", "publish", "deleted at the offer"};
            SCOPED_TRACE(std::string(routes[static_cast<int>(route)]) + (pasted ? ", pasted" : ", picked"));
            MakeWindow();
            std::string path;
            if (route == Route::DeletedAtOffer) {
                path = pasted ? CPastedPictures(folder).Write("\x89PNG", ".png").value_or("") : picked.string();
                ListingDraft draft = SavedDraft();
                draft.pictures = {{1, path, "http://pictures/1"}};
                ASSERT_TRUE(WriteDraftFile(folder, "seller01", draft));
                MakeWindow();  // its start-up sweep keeps what a draft names
                ASSERT_TRUE(fs::exists(path));
                kit::automation::QueueAnswer(kit::IDNO);
                Arrive();
                TakeBoxes();
                EXPECT_FALSE(fs::exists(DraftPath("seller01")));
            } else {
                Arrive();
                if (pasted)
                    PastePicture();
                else
                    Upload(picked.string());
                path = ToUtf8(FindControl("publish", "pic1")->GetBkImage());
                ASSERT_TRUE(DraftBecomes([&](const auto& d) { return d && d->pictures.size() == 1; }));
                EXPECT_EQ(ReadDraftFile(folder, "seller01")->pictures[0].path, path);
                if (route == Route::CloseButton) {
                    Click("pic1/close");
                } else {
                    FillRequired();
                    const int before = Submits();
                    Click("btnPub");
                    ASSERT_EQ(Submits(), before + 1);
                }
                EXPECT_FALSE(Visible("pic1"));
                // No draft may name a file that is gone.
                ASSERT_TRUE(DraftBecomes([&](const auto& d) { return !d || d->pictures.empty(); }));
            }
            if (pasted) {
                EXPECT_EQ(fs::path(path).parent_path(), fs::path(PastedPictureFolder(folder)));
                EXPECT_TRUE(kit::automation::RunUntil([&] { return !fs::exists(path); }, 10000));
            } else {
                EXPECT_EQ(path, picked.string());
                EXPECT_TRUE(fs::exists(picked));
            }
            std::error_code ignored;
            fs::remove(DraftPath("seller01"), ignored);
        }
    }
}

// Quitting with a pasted picture in its slot keeps it beside the draft, and
// the restored draft shows it again.
TEST_F(PublishDraftTest, APastedPictureOutlivesTheProgramWithItsDraft) {
    namespace fs = std::filesystem;
    Arrive();
    Type("editProduct", "带截图");
    PastePicture();
    const std::string path = ToUtf8(FindControl("publish", "pic1")->GetBkImage());
    ASSERT_EQ(fs::path(path).parent_path(), fs::path(PastedPictureFolder(folder)));
    kit::automation::QueueAnswer(kit::IDYES);
    Click("btnClose");
    TakeBoxes();
    ASSERT_EQ(ReadDraftFile(folder, "seller01").value_or(ListingDraft()).pictures.size(), 1u);
    EXPECT_EQ(ReadDraftFile(folder, "seller01")->pictures[0].path, path);

    MakeWindow();
    ASSERT_TRUE(fs::exists(path));
    kit::automation::QueueAnswer(kit::IDYES);
    Arrive();
    TakeBoxes();
    EXPECT_TRUE(Visible("pic1"));
    EXPECT_EQ(ToUtf8(FindControl("publish", "pic1")->GetBkImage()), path);
    // Restored, it is the slot's file again: its close button lets it go.
    Click("pic1/close");
    EXPECT_TRUE(kit::automation::RunUntil([&] { return !fs::exists(path); }, 10000));
    EXPECT_TRUE(DraftBecomes([](const auto& d) { return d && d->pictures.empty(); }));
}

TEST_F(PublishDraftTest, AModifyLeavesTheDraftUnmarked) {
    Arrive();
    Type("editProduct", "草稿标题");
    publish->FlushDraft();
    Click("optMod");
    Type("editActID", "12345");
    std::optional<ListingDraft> whileSent;
    publication.duringRequest = [&] { whileSent = ReadDraftFile(folder, "seller01"); };
    Click("btnPub");
    publication.duringRequest = nullptr;
    ASSERT_EQ(Submits(), 1);
    ASSERT_TRUE(whileSent);
    EXPECT_FALSE(whileSent->sentAt);
    publish->FlushDraft();
    EXPECT_FALSE(ReadDraftFile(folder, "seller01").value_or(ListingDraft()).sentAt);
}

TEST_F(PublishDraftTest, NoDeletesTheDraftAndLeavesTheFormAsItWas) {
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", SavedDraft()));
    kit::automation::QueueAnswer(kit::IDNO);
    Arrive();
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(DraftPath("seller01")));
    EXPECT_EQ(Text8("editProduct"), "");
    EXPECT_FALSE(Visible("pic1"));
    EXPECT_TRUE(publication.pictures.empty());
    EXPECT_EQ(publish->CaptureDraft(), ListingDraft());
}

TEST_F(PublishDraftTest, OnlyTheSignedInSellersDraftIsOfferedAndOnlyOnce) {
    ListingDraft other = SavedDraft();
    other.title = "别人的";
    ASSERT_TRUE(WriteDraftFile(folder, "seller02", other));
    Arrive();
    EXPECT_TRUE(TakeBoxes().empty());
    Type("editProduct", "我的");
    publish->FlushDraft();
    EXPECT_EQ(DraftTitle("seller01"), "我的");
    EXPECT_EQ(ReadDraftFile(folder, "seller02"), other);

    // Back from the hero window: the same seller, no second offer.
    Arrive();
    EXPECT_TRUE(TakeBoxes().empty());

    // Another seller in the same run is offered theirs; the first keeps theirs.
    session.userName = "seller02";
    kit::automation::QueueAnswer(kit::IDYES);
    Arrive();
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_EQ(Text8("editProduct"), "别人的");
    EXPECT_EQ(DraftTitle("seller01"), "我的");
}

TEST_F(PublishDraftTest, ATornDraftIsNotOffered) {
    const std::string whole = DraftToJson(SavedDraft(), "seller01");
    std::filesystem::create_directories(folder);
    std::ofstream(DraftPath("seller01"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(std::filesystem::path(folder) / ".draft-seller01.json.XyZ123", std::ios::binary) << whole;
    Arrive();
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Text8("editProduct"), "");
    // The next keeping replaces it.
    Type("editProduct", "新的");
    publish->FlushDraft();
    EXPECT_EQ(DraftTitle("seller01"), "新的");
}

}  // namespace
