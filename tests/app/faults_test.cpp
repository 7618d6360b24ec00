// Every request of the program against every way a peer can fail: the
// program runs headless against the stand-ins, with a fault server between
// them that spoils exactly one kind of request. For each pair the seller must
// see the message meant for that request's failure (or none where none is
// meant), the program must neither crash nor hang, the windows must keep
// answering while a peer keeps quiet or drips, closing the program must end
// such a wait, and the publish form must keep what the seller typed.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/mainapp.h"
#include "game/wzry.h"
#include "automation/automation.h"
#include "kit/control.h"
#include "kit/system.h"
#include "kit/window.h"
#include "cipher/cipher.h"
#include "market/server_area.h"
#include "net/downloader.h"
#include "support/fault_server.h"
#include "support/hang_guard.h"
#include "support/kit_fixture.h"
#include "support/standin_process.h"
#include "text/encoding.h"

namespace ldxtest {
// Test names and failures name the fault, not its number.
inline void PrintTo(Fault fault, std::ostream* out) { *out << FaultName(fault); }
}  // namespace ldxtest

namespace {

using ldxtest::Fault;
namespace automation = kit::automation;

// The program's requests, in the order a seller meets them.
enum class Req { VersionGate, Champions, Skins, SignIn, Areas, RoleAttr, HeroSkin, Upload, Publish, Modify };

const char* ReqName(Req req) {
    switch (req) {
    case Req::VersionGate: return "VersionGate";
    case Req::Champions: return "Champions";
    case Req::Skins: return "Skins";
    case Req::SignIn: return "SignIn";
    case Req::Areas: return "Areas";
    case Req::RoleAttr: return "RoleAttr";
    case Req::HeroSkin: return "HeroSkin";
    case Req::Upload: return "Upload";
    case Req::Publish: return "Publish";
    case Req::Modify: return "Modify";
    }
    return "?";
}

void PrintTo(Req req, std::ostream* out) { *out << ReqName(req); }

// Which request this is; nothing for the requests no row is about.
std::optional<Req> Classify(const ldxtest::FaultRequest& request, const std::string& key) {
    const std::string path = request.Path();
    if (path == "/login/zsLogin") return Req::SignIn;
    if (path == "/biz/hero/champion.js") return Req::Champions;
    if (path == "/biz/hero/skins.js") return Req::Skins;
    if (path == "/main") return Req::RoleAttr;
    if (path == "/yxzj/web201605/GetHeroSkin.php") return Req::HeroSkin;
    if (path != "/business/Qorvel") return std::nullopt;
    const std::string action = DecryptText(request.Query(), key).value_or("");
    const auto is = [&action](const char* name) { return action.rfind(name, 0) == 0; };
    if (is("GetCommonSetting")) return Req::VersionGate;
    if (is("getWzryServer")) return Req::Areas;
    if (is("UploadGamePic")) return Req::Upload;
    if (is("qorvel")) return Req::Publish;
    if (is("lolEditHelper")) return Req::Modify;
    return std::nullopt;
}

bool IsMarketRequest(Req req) {
    return req == Req::VersionGate || req == Req::SignIn || req == Req::Areas || req == Req::Upload ||
           req == Req::Publish || req == Req::Modify;
}

// The requests that offer gzip: for them broken gzip fails the transfer; the
// others get the bytes as they came, which then do not read.
bool OffersGzip(Req req) {
    return req == Req::SignIn || req == Req::Upload || req == Req::Publish || req == Req::Modify;
}

bool Hangs(Fault fault) { return fault == Fault::Silence || fault == Fault::Drip; }

// The transfer itself fails: the client's request returns false.
bool TransferFails(Req req, Fault fault) {
    switch (fault) {
    case Fault::Refused:
    case Fault::NotFound:
    case Fault::ServerError:
    case Fault::RedirectLoop:
    case Fault::ShortBody:
    case Fault::Huge: return true;
    case Fault::BrokenGzip: return OffersGzip(req);
    default: return false;
    }
}

constexpr const char* kNoHeroes = "获取英雄皮肤数据失败";
constexpr const char* kExitQuestion = "确认退出程序吗？";
constexpr const char* kGameUser = "game-account-7";
constexpr const char* kGamePassword = "game-secret-7";
constexpr const char* kTitle = "荣耀王者全英雄";

struct Env {
    ldxtest::CScopedWorkDir work;
    ldxtest::CStandinProcess standin;
    std::string standinIni;  // the stand-in's own settings file
    std::string key;
};

class FaultTableTest : public ldxtest::KitTest, public ::testing::WithParamInterface<std::tuple<Req, Fault>> {
protected:
    static void SetUpTestSuite() {
        CDownloader::GlobalInit();
        env = new Env;
        std::string why;
        if (!env->standin.Start(env->work.Path(), {}, &why)) {
            startError = why;
            return;
        }
        std::ifstream in(env->work.Path() + "/ldxconfig.ini");
        std::stringstream text;
        text << in.rdbuf();
        env->standinIni = text.str();
        env->key = "Ldx17048";
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }

    void SetUp() override {
        KitTest::SetUp();
        ASSERT_TRUE(startError.empty()) << startError;
        std::tie(req, fault) = GetParam();
        server = std::make_unique<ldxtest::CFaultServer>(ldxtest::CFaultServer::ForwardTo(env->standin.HttpBase()),
                                                         env->key);
        const Req target = req;
        const Fault chosen = fault;
        const std::string key = env->key;
        auto seen = seenByKind;
        server->SetClassifier([target, chosen, key, seen](const ldxtest::FaultRequest& request) {
            const std::optional<Req> which = Classify(request, key);
            if (which) ++(*seen)[static_cast<std::size_t>(*which)];
            if (which != target) return ldxtest::FaultChoice{};
            return ldxtest::FaultChoice{chosen, IsMarketRequest(target)};
        });
        ASSERT_TRUE(server->Start());
        WriteSettings();

        instanceDir = env->work.Path() + "/instance-" + ReqName(req) + "-" + ldxtest::FaultName(fault);
        std::filesystem::create_directories(instanceDir);
        setenv("LDX_INSTANCE_DIR", instanceDir.c_str(), 1);
        // Each case keeps its drafts apart: a case run after another in the
        // same process must not be offered the draft that one left.
        if (const char* state = std::getenv("XDG_STATE_HOME")) processStateHome = state;
        setenv("XDG_STATE_HOME", (instanceDir + "/state").c_str(), 1);
        app = std::make_unique<CMainApp>();
    }

    void TearDown() override {
        if (app) {
            app->StopWorkers();
            app.reset();
        }
        Drain();
        server.reset();
        unsetenv("LDX_INSTANCE_DIR");
        if (!processStateHome.empty()) setenv("XDG_STATE_HOME", processStateHome.c_str(), 1);
        KitTest::TearDown();
    }

    // The program's own requests go through the fault server; the browser's
    // pages (the QQ sign-in) straight to the stand-in.
    void WriteSettings() {
        std::istringstream in(env->standinIni);
        std::ofstream out(env->work.Path() + "/ldxconfig.ini", std::ios::trunc);
        const std::string from = env->standin.HttpBase();
        std::string line;
        while (std::getline(in, line)) {
            const std::string name = line.substr(0, line.find('='));
            for (const char* proxied : {"upload", "publish", "login", "site", "role_attr", "hero_skin", "lol_site"})
                if (name == proxied && line.find(from) != std::string::npos)
                    line.replace(line.find(from), from.size(), server->Base());
            out << line << "\n";
        }
    }

    // The boxes a failure showed (the exit question is the seller's own doing).
    std::vector<automation::BoxRecord> FailureBoxes() const {
        std::vector<automation::BoxRecord> boxes;
        for (const auto& box : automation::Boxes())
            if (box.text != kExitQuestion) boxes.push_back(box);
        return boxes;
    }
    void ExpectBoxes(const std::vector<std::string>& texts) {
        std::vector<std::string> seen;
        for (const auto& box : FailureBoxes()) seen.push_back(box.text);
        EXPECT_EQ(seen, texts);
    }

    bool Visible(const char* window) {
        kit::CWindowWnd* wnd = automation::FindWindow(window);
        return wnd && wnd->IsVisible();
    }
    std::string Text(const char* window, const char* control) {
        kit::CControlUI* c = automation::FindControl(window, control);
        return c ? ToUtf8(c->GetText()) : "<none>";
    }
    // Waits on this thread, without the loop, for what another thread does.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
        for (int waited = 0; !condition(); waited += 10) {
            if (waited >= timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    bool Enabled(const char* window, const char* control) {
        kit::CControlUI* c = automation::FindControl(window, control);
        return c && c->IsEnabled();
    }
    void Do(bool ok, const std::string& why) { ASSERT_TRUE(ok) << why; }

    // The steps a seller takes before the request of the row goes out.
    void SignIn() {
        std::string why;
        Do(automation::Type("login", "txt_name", "seller01", &why), why);
        Do(automation::Type("login", "txt_pwd", "lendrix-demo", &why), why);
        Do(automation::Click("login", "btn_login", &why), why);
    }
    void StartRoleQuery() {
        std::string why;
        Do(automation::Click("publish", "Android", &why), why);
        Do(automation::Select("publish", "comArea", 1, &why), why);
        Do(automation::Click("publish", "btnHero", &why), why);
        ASSERT_TRUE(automation::RunUntil(
            [] {
                std::string ignored;
                return automation::PageHasElement(automation::FindControl("hero", "ie"), "login_button", &ignored)
                    .value_or(false);
            },
            20000));
        Do(automation::PageType("hero", "ie", "u", "20230001", &why), why);
        Do(automation::PageType("hero", "ie", "p", "demo-pass-1", &why), why);
        Do(automation::PageClick("hero", "ie", "login_button", &why), why);
    }
    // Until the role query has handed back to the publish window (with or
    // without heroes) or, when it never does, the faulted request has come
    // and gone.
    void WaitForRoleQuery() {
        automation::RunUntil([this] { return Visible("publish") || !FailureBoxes().empty(); }, 20000);
    }
    void FetchRole() {
        StartRoleQuery();
        WaitForRoleQuery();
        ASSERT_TRUE(Visible("publish"));
        ASSERT_TRUE(FailureBoxes().empty());
    }
    void StartUpload() {
        std::string why;
        automation::QueuePick(std::string(LDX_SOURCE_DIR) + "/tests/scenarios/data/pictures/shot1.png");
        Do(automation::Click("publish", "btnUpload", &why), why);
    }
    void FillForm() {
        std::string why;
        Do(automation::Type("publish", "editUser", kGameUser, &why), why);
        Do(automation::Type("publish", "editPwd", kGamePassword, &why), why);
        Do(automation::Type("publish", "editProduct", kTitle, &why), why);
    }
    // What FillForm typed is still there.
    void ExpectFormKept() {
        EXPECT_EQ(Text("publish", "editUser"), kGameUser);
        EXPECT_EQ(Text("publish", "editPwd"), kGamePassword);
        EXPECT_EQ(Text("publish", "editProduct"), kTitle);
    }
    void StartPublish() {
        FillForm();
        std::string why;
        Do(automation::Click("publish", "btnPub", &why), why);
    }
    void StartModify() {
        std::string why;
        Do(automation::Click("publish", "optMod", &why), why);
        Do(automation::Type("publish", "editActID", "12345", &why), why);
        Do(automation::Click("publish", "btnPub", &why), why);
    }
    void UntilEnabled(const char* control) {
        EXPECT_TRUE(automation::RunUntil([this, control] { return Enabled("publish", control); }, 20000))
            << control << " stayed disabled";
    }
    // Up to the point where the row's request goes out.
    void RunUpTo(Req row) {
        ASSERT_TRUE(app->Startup());
        SignIn();
        if (row == Req::SignIn || row == Req::Areas) return;
        ASSERT_TRUE(Visible("publish"));
        if (row == Req::Upload || row == Req::RoleAttr || row == Req::HeroSkin) return;
        FetchRole();
    }

    void CheckStartUp();
    void CheckHangingStartUp();
    void CheckHangingOnUiThread();
    void CheckHangingBesideUi();

    static Env* env;
    static std::string startError;
    Req req{};
    Fault fault{};
    // Requests of each kind the server has seen.
    std::shared_ptr<std::array<std::atomic<int>, 10>> seenByKind = std::make_shared<std::array<std::atomic<int>, 10>>();
    int Seen(Req kind) const { return (*seenByKind)[static_cast<std::size_t>(kind)].load(); }
    std::unique_ptr<ldxtest::CFaultServer> server;
    std::unique_ptr<CMainApp> app;
    std::string instanceDir;
    std::string processStateHome;
};

Env* FaultTableTest::env = nullptr;
std::string FaultTableTest::startError;

bool IsStartUp(Req req) { return req == Req::VersionGate || req == Req::Champions || req == Req::Skins; }

// What start-up does with each failure: the version gate falls back to
// network time when it cannot ask (and ends silently on an answer it cannot
// read); the League of Legends lists end it with their own messages.
void FaultTableTest::CheckStartUp() {
    const bool started = app->Startup();
    EXPECT_GE(server->FaultedCount(), 1) << "the request of the row was never made";
    if (req == Req::VersionGate) {
        EXPECT_EQ(started, TransferFails(req, fault));
        ExpectBoxes({});
        if (started) {
            EXPECT_TRUE(Visible("login"));
        }
        return;
    }
    EXPECT_FALSE(started);
    ExpectBoxes({req == Req::Champions ? kNoHeroes : "获取皮肤数据失败"});
}

// Start-up has no window yet to keep alive: it waits for its peer as the
// library lets it. It must not give up by itself, and a peer that hangs up
// ends it as a failed transfer.
void FaultTableTest::CheckHangingStartUp() {
    std::atomic<bool> returned{false};
    bool started = false;
    std::thread ui([&] {
        started = app->Startup();
        returned = true;
    });
    EXPECT_TRUE(server->WaitForFaulted(20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load()) << "start-up gave up on a peer that was still there";
    EXPECT_TRUE(automation::Boxes().empty());
    server->HangUp();
    ui.join();
    kit::SetUiThread();
    if (req == Req::VersionGate) {
        EXPECT_TRUE(started);
        ExpectBoxes({});
    } else {
        EXPECT_FALSE(started);
        ExpectBoxes({req == Req::Champions ? kNoHeroes : "获取皮肤数据失败"});
    }
}

// The sign-in and the server-area list: the UI thread waits, but its loop
// goes on, and the close button ends the wait.
void FaultTableTest::CheckHangingOnUiThread() {
    ASSERT_TRUE(app->Startup());
    std::atomic<bool> probed{false};
    std::atomic<bool> answered{false};
    std::thread seller([&] {
        if (!server->WaitForFaulted(20000)) return;
        kit::PostToUi([&answered] { answered = true; });
        for (int i = 0; i < 1000 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        probed = true;
        kit::PostToUi([] {
            std::string why;
            automation::Click("login", "btnClose", &why);
        });
    });
    ldxtest::CHangGuard hang([this] { server->HangUp(); });
    SignIn();
    EXPECT_TRUE(hang.Finish()) << "the wait for the peer held the UI thread";
    seller.join();
    EXPECT_TRUE(probed.load());
    EXPECT_TRUE(answered.load()) << "the windows stopped answering while the request was out";
    EXPECT_FALSE(automation::RunUntil(nullptr, 2000)) << "closing the program did not end it";
    EXPECT_TRUE(WaitUntil([this] { return server->FaultedClientGone(); }, 5000))
        << "the request was still out after the program ended";
    ExpectBoxes({});
    EXPECT_FALSE(Visible("publish"));
}

// The role query and the publish window's requests run beside the UI
// thread: the windows answer, and closing the program ends the request.
void FaultTableTest::CheckHangingBesideUi() {
    RunUpTo(req);
    if (HasFatalFailure()) return;
    switch (req) {
    case Req::RoleAttr:
    case Req::HeroSkin: StartRoleQuery(); break;
    case Req::Upload: StartUpload(); break;
    case Req::Publish: StartPublish(); break;
    case Req::Modify: StartModify(); break;
    default: FAIL();
    }
    ASSERT_TRUE(automation::RunUntil([this] { return server->FaultedCount() > 0; }, 20000));
    std::atomic<bool> answered{false};
    std::thread other([&answered] { kit::PostToUi([&answered] { answered = true; }); });
    other.join();
    EXPECT_TRUE(automation::RunUntil([&answered] { return answered.load(); }, 5000));
    automation::RunFor(200);
    ExpectBoxes({});

    ldxtest::CHangGuard hang([this] { server->HangUp(); });
    std::string why;
    if (req == Req::RoleAttr || req == Req::HeroSkin)
        EXPECT_TRUE(automation::Close("hero", &why)) << why;
    else
        EXPECT_TRUE(automation::Click("publish", "btnClose", &why)) << why;  // Yes to the exit question
    EXPECT_FALSE(automation::RunUntil(nullptr, 2000)) << "closing the program did not end it";
    app->StopWorkers();
    EXPECT_TRUE(hang.Finish()) << "the request on the wire held the end of the program";
    EXPECT_TRUE(WaitUntil([this] { return server->FaultedClientGone(); }, 5000))
        << "the request was still out after the program ended";
    ExpectBoxes({});
    if (req == Req::Publish) ExpectFormKept();
    if (req == Req::Modify) {
        EXPECT_EQ(Text("publish", "editActID"), "12345");
    }
}

TEST_P(FaultTableTest, TheSellerSeesTheFailureAndLosesNothing) {
    if (Hangs(fault)) {
        if (IsStartUp(req)) return CheckHangingStartUp();
        if (req == Req::SignIn || req == Req::Areas) return CheckHangingOnUiThread();
        return CheckHangingBesideUi();
    }
    if (IsStartUp(req)) return CheckStartUp();

    RunUpTo(req);
    if (HasFatalFailure()) return;
    const bool transfer = TransferFails(req, fault);
    switch (req) {
    case Req::SignIn:
        // A failed transfer is met with silence; an answer that does not read
        // says the sign-in failed. Either way the seller stays at the login.
        ExpectBoxes(transfer ? std::vector<std::string>{} : std::vector<std::string>{"登录失败"});
        EXPECT_TRUE(Visible("login"));
        EXPECT_FALSE(Visible("publish"));
        EXPECT_EQ(Text("login", "txt_name"), "seller01");
        break;
    case Req::Areas:
        ExpectBoxes({"获取区服信息失败"});
        EXPECT_TRUE(Visible("publish")) << "the sign-in itself succeeded";
        break;
    case Req::RoleAttr:
    case Req::HeroSkin:
        StartRoleQuery();
        if (HasFatalFailure()) return;
        if (req == Req::RoleAttr && transfer) {
            // Nothing comes back: the hero-info window stays with its page.
            EXPECT_TRUE(automation::RunUntil([this] { return server->FaultedCount() > 0; }, 20000));
            automation::RunFor(500);
            ExpectBoxes({});
            EXPECT_TRUE(Visible("hero"));
            EXPECT_FALSE(Visible("publish"));
        } else {
            WaitForRoleQuery();
            automation::RunUntil([this] { return Visible("publish"); }, 5000);
            ExpectBoxes({kNoHeroes});
            EXPECT_TRUE(Visible("publish"));
            EXPECT_FALSE(Visible("hero"));
        }
        break;
    case Req::Upload:
        StartUpload();
        UntilEnabled("btnUpload");
        ExpectBoxes(transfer ? std::vector<std::string>{} : std::vector<std::string>{"上传失败"});
        EXPECT_EQ(Text("publish", "btnUpload"), "上传");
        EXPECT_FALSE(automation::FindControl("publish", "pic1")->IsVisible()) << "a failed upload took a slot";
        EXPECT_TRUE(app->m_publication.Pictures().empty());
        break;
    case Req::Publish:
        StartPublish();
        UntilEnabled("btnPub");
        EXPECT_EQ(Text("publish", "btnPub"), "确认发布");
        if (fault == Fault::NoStatus) {
            // An answer without a status counts as accepted: no box, the form
            // is emptied for the next listing.
            ExpectBoxes({});
            EXPECT_EQ(Text("publish", "editProduct"), "");
        } else {
            ExpectBoxes({"发布失败"});
            ExpectFormKept();
        }
        break;
    case Req::Modify:
        StartModify();
        UntilEnabled("btnPub");
        EXPECT_EQ(Text("publish", "btnPub"), "确认修改");
        if (fault == Fault::NoStatus) {
            ExpectBoxes({});
            EXPECT_EQ(Text("publish", "editActID"), "0");
        } else {
            ExpectBoxes({"修改失败"});
            EXPECT_EQ(Text("publish", "editActID"), "12345");
        }
        break;
    default: FAIL();
    }
    if (fault == Fault::RedirectLoop) {
        EXPECT_LT(server->FaultedCount(), 100) << "the redirect loop was followed without a limit";
    }
}

// While the sign-in or the area list waits, the loop runs: a second click on
// the sign-in button must not start a second sign-in beside the first.
class SecondSignInTest : public FaultTableTest {};

TEST_P(SecondSignInTest, WaitsForTheFirst) {
    ASSERT_TRUE(app->Startup());
    std::thread seller([this] {
        if (!server->WaitForFaulted(20000)) return;
        kit::PostToUi([] {
            std::string why;
            automation::Click("login", "btn_login", &why);
        });
        kit::PostToUi([] {
            std::string why;
            automation::Click("login", "btnClose", &why);
        });
    });
    ldxtest::CHangGuard hang([this] { server->HangUp(); });
    SignIn();
    EXPECT_TRUE(hang.Finish());
    seller.join();
    EXPECT_FALSE(automation::RunUntil(nullptr, 2000));
    EXPECT_EQ(Seen(Req::SignIn), 1);
    EXPECT_EQ(Seen(Req::Areas), req == Req::Areas ? 1 : 0);
    ExpectBoxes({});
}

INSTANTIATE_TEST_SUITE_P(WhileWaiting, SecondSignInTest,
                         ::testing::Values(std::make_tuple(Req::SignIn, Fault::Silence),
                                           std::make_tuple(Req::Areas, Fault::Silence)),
                         [](const ::testing::TestParamInfo<std::tuple<Req, Fault>>& info) {
                             return std::string(ReqName(std::get<0>(info.param)));
                         });

std::vector<std::tuple<Req, Fault>> AllPairs() {
    std::vector<std::tuple<Req, Fault>> pairs;
    for (Req req : {Req::VersionGate, Req::Champions, Req::Skins, Req::SignIn, Req::Areas, Req::RoleAttr,
                    Req::HeroSkin, Req::Upload, Req::Publish, Req::Modify})
        for (Fault fault : ldxtest::AllFaults()) pairs.emplace_back(req, fault);
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, FaultTableTest, ::testing::ValuesIn(AllPairs()),
                         [](const ::testing::TestParamInfo<std::tuple<Req, Fault>>& info) {
                             return std::string(ReqName(std::get<0>(info.param))) + "_" +
                                    ldxtest::FaultName(std::get<1>(info.param));
                         });

}  // namespace
