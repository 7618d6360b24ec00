// What the seller is shown for a publish or modify answer, the role-data
// guard, and the boxes of a screenshot upload: the publication's requests
// against a loopback marketplace, and the publish window's boxes of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "appservices/market_session.h"
#include "appservices/publication.h"
#include "appservices/role_query.h"
#include "config/settings.h"
#include "cipher/cipher.h"
#include "game/wzry.h"
#include "net/downloader.h"
#include "publish/listing_submit.h"
#include "publish/publishwnd.h"
#include "support/fake_services.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"

namespace {

const std::string kKey = "T7k#pQ2m";

class ListingSubmitTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CDownloader::GlobalInit();
        publish = std::make_unique<CPublishWnd>(fakeSession, fakeRoleQuery, fakePublication, navigator,
                                                u"publish.xml", u"PublishWnd");
        publish->SetAutomationName("publish");
        ASSERT_NE(publish->Create(nullptr, u"发布", kit::WS_VISIBLE, 0), nullptr);
        settings = CSettings::Defaults();
        settings.transportKey = kKey;
        settings.passwordKey = "P4ssw0rdKey16chr";
        server.Post("/business/Qorvel", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(reply, "text/plain");
        });
        ASSERT_TRUE(server.Start());
        settings.site = server.Url("");
        session.SetClient(&client);
        session.SetUserName("seller01");
        session.MakeToken();
        roleQuery.SetClient(&client);
        publication.SetClient(&client);
    }
    void TearDown() override {
        publish.reset();
        KitTest::TearDown();
    }

    // The window only names the boxes' owner.
    ldxtest::CallLog calls;
    ldxtest::CFakeSession fakeSession{calls};
    ldxtest::CFakeRoleQuery fakeRoleQuery{calls};
    ldxtest::CFakePublication fakePublication{calls};
    ldxtest::CFakeNavigator navigator{calls};
    std::unique_ptr<CPublishWnd> publish;
    CSettings settings;
    ldxtest::CHttpTestServer server;
    CDownloader client{true};
    CMarketSession session{settings};
    CRoleQuery roleQuery{settings};
    CPublication publication{settings, session, roleQuery};
    int status = 200;
    std::string reply;
};

TEST_F(ListingSubmitTest, EveryAnswerShowsWhatItSays) {
    using Kind = ListingReply::Kind;
    struct Case {
        const char* name;
        ListingReply reply;
        bool modify;
        bool accepted;
        const char* caption;  // "" for no box
        const char* text;
        bool owned;
    };
    const Case cases[] = {
        {"accepted", {Kind::Answered, 1, "发布成功，商品编号：7", {}, {}}, false, true, "友情提醒", "发布成功，商品编号：7", false},
        {"no status", {Kind::NoStatus, -1, "", {}, {}}, false, true, "", "", false},
        {"refused", {Kind::Answered, 2, "标题含有联系方式", {}, {}}, false, false, "友情提醒", "标题含有联系方式", false},
        {"status 0", {Kind::Answered, 0, "缺少商品数据", {}, {}}, true, false, "友情提醒", "缺少商品数据", false},
        {"banned", {Kind::Answered, 3017, "账号已封禁", "外挂", "2027-01-01"}, false, false, "友情提醒",
         "账号已封禁\r\n封禁原因：外挂\r\n结束时间：2027-01-01", false},
        {"banned, no end", {Kind::Answered, 3017, "封", "外挂", {}}, false, false, "友情提醒", "封\r\n封禁原因：外挂\r\n结束时间：",
         false},
        {"banned, no reason", {Kind::Answered, 3017, "封", {}, "明天"}, false, false, "友情提醒", "封\r\n封禁原因：明天", false},
        {"publish failed", {Kind::Failed, -1, "", {}, {}}, false, false, "提示", "发布失败", true},
        {"modify failed", {Kind::Failed, -1, "", {}, {}}, true, false, "提示", "修改失败", true},
    };
    for (const Case& c : cases) {
        kit::automation::ClearTranscript();
        EXPECT_EQ(ShowListingOutcome(c.reply, c.modify, publish->GetHWND()), c.accepted) << c.name;
        Drain();
        auto box = kit::automation::TakeUncheckedBox();
        if (!*c.caption) {
            EXPECT_FALSE(box) << c.name;
            continue;
        }
        ASSERT_TRUE(box) << c.name;
        EXPECT_EQ(box->caption, c.caption) << c.name;
        EXPECT_EQ(box->text, c.text) << c.name;
        EXPECT_EQ(box->hasOwner, c.owned) << c.name;
        EXPECT_FALSE(kit::automation::TakeUncheckedBox()) << c.name;
    }
}

// The marketplace's reply, from the wire to the box: JSON that is not an
// object fails as an unreadable reply does (the form stays filled); an
// object without a status is accepted without a box.
TEST_F(ListingSubmitTest, AReplyThatIsNotAnObjectFailsAndOneWithoutStatusIsAccepted) {
    ASSERT_TRUE(roleQuery.Game().TakeSkinCatalogue(R"([{"ename":105,"cname":"廉颇","skin_name":"a|b"}])"));
    roleQuery.Game().TakeHeroSkinReply(
        R"(var r = {"iRet":0,"data":{"hero_skin_list":{"HeroListStr":["105"]},"idip_info":{}}};)");
    roleQuery.Game().SetRoleDataReady(1);
    roleQuery.SetArea({1, 1011});
    const struct {
        const char* json;
        bool modify;
        bool accepted;
        const char* box;  // "" for none
    } cases[] = {
        {R"([{"status":"1","content":"发布成功"}])", false, false, "发布失败"},
        {"1", false, false, "发布失败"},
        {R"("发布成功")", false, false, "发布失败"},
        {"[]", true, false, "修改失败"},
        {R"({"content":"发布成功"})", false, true, ""},
        {"{}", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        reply = EncryptText(c.json, kKey).value();
        ListingInfo listing;
        if (c.modify) listing.actid = "12345";
        const std::size_t sent = server.RequestCount();
        EXPECT_EQ(ShowSubmitOutcome(publication.Submit(listing, {}), c.modify, publish->GetHWND()), c.accepted);
        EXPECT_EQ(server.RequestCount(), sent + 1);
        Drain();
        auto box = kit::automation::TakeUncheckedBox();
        if (!*c.box) {
            EXPECT_FALSE(box);
            continue;
        }
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, c.box);
        EXPECT_EQ(box->caption, "提示");
        EXPECT_EQ(box->owner, "publish");
    }
}

TEST_F(ListingSubmitTest, NoRoleDataSendsNothingAndClearsTheMark) {
    roleQuery.Game().SetRoleDataReady(1);
    ListingInfo listing;
    listing.actid = "12345";
    EXPECT_FALSE(ShowSubmitOutcome(publication.Submit(listing, {}), true, publish->GetHWND()));
    EXPECT_EQ(roleQuery.Game().RoleDataReady(), 0);
    EXPECT_EQ(server.RequestCount(), 0u);
    auto box = kit::automation::TakeUncheckedBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "请先获取英雄和皮肤信息");
    EXPECT_EQ(box->caption, "提示");
    EXPECT_EQ(box->owner, "publish");
}

class UploadBoxesTest : public ListingSubmitTest {
protected:
    void SetUp() override {
        ListingSubmitTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("ldx-upload-boxes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "一.png").string();
        std::ofstream(path, std::ios::binary) << "\x89PNG";
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        ListingSubmitTest::TearDown();
    }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(UploadBoxesTest, AnswersAndFailures) {
    const struct {
        const char* name;
        int status;
        std::string reply;
        bool stored;
        const char* text;  // "" for no box
    } cases[] = {
        {"stored", 200, EncryptText(R"({"status":"1","content":"http://m.example/p/a.png"})", kKey).value(), true, ""},
        {"refused", 200, EncryptText(R"({"status":"0","content":"图片太大"})", kKey).value(), false, "图片太大"},
        {"unreadable", 200, "zz", false, "上传失败"},
        {"no status", 200, EncryptText(R"({"content":"x"})", kKey).value(), false, "上传失败"},
        {"transfer failed", 500, "", false, ""},
    };
    for (const auto& c : cases) {
        publication.RemovePicture(2);
        status = c.status;
        reply = c.reply;
        EXPECT_EQ(ShowUploadOutcome(publication.Upload(2, path, nullptr), publish->GetHWND()), c.stored) << c.name;
        Drain();
        EXPECT_EQ(publication.Pictures().count(2), c.stored ? 1u : 0u) << c.name;
        auto box = kit::automation::TakeUncheckedBox();
        if (!*c.text) {
            EXPECT_FALSE(box) << c.name;
            continue;
        }
        ASSERT_TRUE(box) << c.name;
        EXPECT_EQ(box->text, c.text) << c.name;
        EXPECT_EQ(box->caption, "提示") << c.name;
        EXPECT_EQ(box->owner, "publish") << c.name;
    }
    EXPECT_EQ(publication.Pictures().size(), 0u);
}

}  // namespace
