// The seller's passwords once their requests are made: the sign-in password
// and the game password leave no copy in the program's memory (the edit
// boxes keep what was typed, as UTF-16), and the settings file is warned
// about when others may read the keys in it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/mainapp.h"
#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "kit/system.h"
#include "publish/publishwnd.h"
#include "support/app_windows.h"
#include "support/kit_fixture.h"
#include "support/log_catcher.h"
#include "support/standin_process.h"
#include "ui/places.h"

namespace {

// The probes are given as UTF-16 only, so this test never holds their UTF-8
// form itself: any UTF-8 copy in memory is the program's.
// Long enough for an allocation size the sign-in's own work does not reuse at
// once, so that a copy let go unwiped is still there to be found.
constexpr char16_t kSignInProbe[] =
    u"Sx-memory-probe-Q7Lw2Vn9Rk4Tz8Hp3Jd6Fm-a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8s9T0u1V2w3X4y5Z6-"
    u"Lr5Ke8Wd2Qs7Mb4Nx1Tf6Gh3Yp9Zc0Vj5Ua8Ro2Ie7Oy4";
constexpr char16_t kGameProbe[] = u"Gm-memory-probe-W5Yc8Ub1Nq6Xe3Ks9Lg2Pv";
constexpr char16_t kScannerProbe[] = u"Sc-memory-probe-H4Dt7Zr2Mx9Bf5Qa1Wn8Jy";

// Whether the UTF-8 bytes of probe from its 17th character on lie anywhere in
// this process's writable memory but the main thread's stack. The first 16
// bytes of a freed block are overwritten by the allocator's own bookkeeping;
// the rest stays until the block is used again, so the tail is what betrays a
// copy that was let go without being wiped. The scan allocates nothing on the
// heap. The UI thread's stack is left out: the dynamic linker saves the vector
// registers there when it binds a function on its first call, and they may
// still hold 32 bytes of whatever text was copied last; no variable of the
// program holds those.
bool TailInWritableMemory(const char16_t* probe) {
    const std::size_t start = 16, length = std::char_traits<char16_t>::length(probe);
    if (length <= start) return false;
    const std::size_t tail = length - start;
    constexpr std::size_t kChunk = 1 << 20, kMapsSize = 1 << 20;
    char* buffer = static_cast<char*>(mmap(nullptr, kChunk + kMapsSize, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (buffer == MAP_FAILED) return false;
    char* maps = buffer + kChunk;
    const auto own = reinterpret_cast<std::uintptr_t>(buffer);
    bool found = false;
    const int mapsFd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    const int memFd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::size_t mapsLength = 0;
    for (ssize_t n; mapsFd >= 0 && mapsLength < kMapsSize - 1 &&
                    (n = read(mapsFd, maps + mapsLength, kMapsSize - 1 - mapsLength)) > 0;)
        mapsLength += static_cast<std::size_t>(n);
    maps[mapsLength] = '\0';
    for (char* line = maps; memFd >= 0 && !found && line && *line;) {
        char* next = std::strchr(line, '\n');
        if (next) *next++ = '\0';
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) == 3 && perms[0] == 'r' && perms[1] == 'w' &&
            !std::strstr(line, "[vvar]") && !std::strstr(line, "[stack]") && !(from <= own && own < to)) {
            for (unsigned long at = from; at < to && !found;) {
                const std::size_t want = static_cast<std::size_t>(std::min<unsigned long>(kChunk, to - at));
                const ssize_t got = pread(memFd, buffer, want, static_cast<off_t>(at));
                if (got <= 0) break;
                const std::size_t size = static_cast<std::size_t>(got);
                for (std::size_t i = 0; i + tail <= size && !found; ++i) {
                    std::size_t k = 0;
                    while (k < tail && static_cast<unsigned char>(buffer[i + k]) == probe[start + k]) ++k;
                    found = k == tail;
                }
                // Overlap the chunks so that a copy across their border is seen.
                at += size > tail ? size - tail : size;
            }
        }
        line = next;
    }
    if (mapsFd >= 0) close(mapsFd);
    if (memFd >= 0) close(memFd);
    munmap(buffer, kChunk + kMapsSize);
    return found;
}

class SecretsTest : public ldxtest::KitTest {
protected:
    void SetEdit(const char* window, const char* control, const char16_t* text) {
        kit::CControlUI* edit = kit::automation::FindControl(window, control);
        ASSERT_NE(edit, nullptr) << control;
        edit->SetText(text);
    }
    bool BoxSaying(const std::string& text) {
        for (const auto& box : kit::automation::Boxes())
            if (box.text == text) return true;
        return false;
    }
    void EndApp(CMainApp& app) {
        app.StopWorkers();
        app.EndWindows();
        unsetenv("LDX_INSTANCE_DIR");
    }
    std::string why;
};

// The scan itself finds a copy that was freed without a wipe.
TEST_F(SecretsTest, ScanFindsAFreedCopy) {
    EXPECT_FALSE(TailInWritableMemory(kScannerProbe));
    {
        std::string copy;
        copy.reserve(64);
        for (const char16_t* c = kScannerProbe; *c; ++c) copy.push_back(static_cast<char>(*c));
        EXPECT_TRUE(TailInWritableMemory(kScannerProbe));
    }
    EXPECT_TRUE(TailInWritableMemory(kScannerProbe)) << "a freed block keeps its bytes";
}

TEST_F(SecretsTest, PasswordsAreNotKeptAfterTheirRequests) {
    ldxtest::CScopedWorkDir work;
    setenv("LDX_INSTANCE_DIR", work.Path().c_str(), 1);
    ldxtest::CStandinProcess standin;
    ASSERT_TRUE(standin.Start(work.Path(), {}, &why)) << why;
    CMainApp& app = ldxtest::TestApp();
    ASSERT_TRUE(app.Startup());

    // A sign-in the marketplace refuses: the password went out all the same.
    SetEdit("login", "txt_name", u"seller01");
    SetEdit("login", "txt_pwd", kSignInProbe);
    ASSERT_TRUE(kit::automation::Click("login", "btn_login", &why)) << why;
    ASSERT_TRUE(kit::automation::RunUntil([&] { return BoxSaying("账号或密码错误"); }, 10000));
    EXPECT_FALSE(TailInWritableMemory(kSignInProbe)) << "a copy of the sign-in password is left";
    EXPECT_EQ(kit::automation::FindControl("login", "txt_pwd")->GetText(), kSignInProbe) << "the edit keeps it";

    SetEdit("login", "txt_pwd", u"lendrix-demo");
    ASSERT_TRUE(kit::automation::Click("login", "btn_login", &why)) << why;
    ASSERT_TRUE(kit::automation::RunUntil([&] { return app.Window<CPublishWnd>(places::kPublish)->IsVisible(); }, 10000));

    // A publish that passes the window's checks and is queued; the worker
    // stops it for want of role data, after the record was copied.
    SetEdit("publish", "editUser", u"gameuser1");
    SetEdit("publish", "editPwd", kGameProbe);
    SetEdit("publish", "editProduct", u"国服小乔");
    ASSERT_TRUE(kit::automation::Click("publish", "btnPub", &why)) << why;
    ASSERT_TRUE(kit::automation::RunUntil(
        [&] {
            return BoxSaying("请先获取英雄和皮肤信息") &&
                   kit::automation::FindControl("publish", "btnPub")->IsEnabled();
        },
        10000));
    // The task has ended once the workers are joined.
    app.StopWorkers();
    EXPECT_FALSE(TailInWritableMemory(kGameProbe)) << "a copy of the game password is left";
    EXPECT_EQ(kit::automation::FindControl("publish", "editPwd")->GetText(), kGameProbe) << "the edit keeps it";
    EndApp(app);
}

// What the program prints, what the transcript records and the log of failed
// requests never carry either password, also when the windows' whole model is
// dumped, as a failing scenario does; the log never carries the token or the
// keys either, also when the requests that carry them fail.
TEST_F(SecretsTest, PasswordsNeverReachStderrOrTheTranscript) {
    ldxtest::CScopedWorkDir work;
    setenv("LDX_INSTANCE_DIR", work.Path().c_str(), 1);
    ldxtest::CStandinProcess standin;
    ASSERT_TRUE(standin.Start(work.Path(), {}, &why)) << why;
    const std::string transcript = work.Path() + "/transcript.jsonl";
    kit::automation::SetTranscriptFile(transcript);
    ::testing::internal::CaptureStderr();
    ldxtest::CLogCatcher log;
    CMainApp& app = ldxtest::TestApp();
    const bool started = app.Startup();
    const std::string signInPassword = "log-probe-sign-in-5yQ2";
    const std::string gamePassword = "log-probe-game-8rT4";
    bool reachedPublish = false;
    if (started) {
        kit::automation::Type("login", "txt_name", "seller01", &why);
        kit::automation::Type("login", "txt_pwd", signInPassword, &why);
        kit::automation::Click("login", "btn_login", &why);
        kit::automation::RunUntil([&] { return BoxSaying("账号或密码错误"); }, 10000);
        kit::automation::Dump("login", &why);
        SetEdit("login", "txt_pwd", u"lendrix-demo");
        kit::automation::Click("login", "btn_login", &why);
        reachedPublish = kit::automation::RunUntil([&] { return app.Window<CPublishWnd>(places::kPublish)->IsVisible(); }, 10000);
        kit::automation::Type("publish", "editUser", "gameuser1", &why);
        kit::automation::Type("publish", "editPwd", gamePassword, &why);
        kit::automation::Type("publish", "editProduct", "国服小乔", &why);
        kit::automation::Click("publish", "btnPub", &why);
        kit::automation::RunUntil([&] { return BoxSaying("请先获取英雄和皮肤信息"); }, 10000);
        kit::automation::Dump("publish", &why);
    }
    // The marketplace gone: the sign-in (the password in its fields) and the
    // area list (the user and token in its query) fail.
    standin.Stop();
    if (reachedPublish) {
        app.m_session.SignInWithAccount("seller01", signInPassword, nullptr);
        app.m_session.LoadServerAreas(nullptr);
    }
    const std::vector<std::string> logged = log.Take();
    std::string logText;
    for (const std::string& line : logged) logText += line + "\n";
    const std::string errors = ::testing::internal::GetCapturedStderr();
    kit::automation::SetTranscriptFile("");
    ASSERT_TRUE(started);
    ASSERT_TRUE(reachedPublish);
    std::ifstream in(transcript);
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(recorded.find("账号或密码错误"), std::string::npos) << "the transcript was written";
    EXPECT_NE(recorded.find("editPwd"), std::string::npos) << "the dump was written";
    for (const std::string& secret : {signInPassword, gamePassword, std::string("lendrix-demo")}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(recorded.find(secret), std::string::npos);
        EXPECT_EQ(errors.find(secret), std::string::npos);
        EXPECT_EQ(logText.find(secret), std::string::npos);
    }
    EXPECT_EQ(logged.size(), 2u) << logText;
    EXPECT_NE(logText.find("sign-in request to "), std::string::npos) << logText;
    EXPECT_NE(logText.find("server areas request to "), std::string::npos) << logText;
    const std::string token = app.m_session.Token();
    ASSERT_FALSE(token.empty());
    for (const std::string& secret : {token, app.Settings().transportKey, app.Settings().passwordKey}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(logText.find(secret), std::string::npos);
    }
    EndApp(app);
}

// Keys others can read: a warning on stderr that names the file; the program
// starts all the same. A private file starts without a word.
class SettingsModeTest : public SecretsTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SettingsModeTest, OthersReadingTheKeysIsWarnedAboutAndTheProgramRuns) {
    const unsigned mode = GetParam();
    ldxtest::CScopedWorkDir work;
    setenv("LDX_INSTANCE_DIR", work.Path().c_str(), 1);
    ldxtest::CStandinProcess standin;
    ASSERT_TRUE(standin.Start(work.Path(), {}, &why)) << why;
    const std::string config = work.Path() + "/ldxconfig.ini";
    ASSERT_EQ(::chmod(config.c_str(), mode), 0);

    CMainApp& app = ldxtest::TestApp();
    ::testing::internal::CaptureStderr();
    const bool started = app.Startup();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    if (mode & 077) {
        EXPECT_NE(errors.find("warning"), std::string::npos) << errors;
        EXPECT_NE(errors.find("ldxconfig.ini"), std::string::npos) << errors;
    } else {
        EXPECT_EQ(errors.find("ldxconfig.ini"), std::string::npos) << errors;
    }
    const CLoginWnd* login = app.Window<CLoginWnd>(places::kLogin);
    EXPECT_TRUE(login && login->IsVisible());
    EndApp(app);
}

INSTANTIATE_TEST_SUITE_P(Modes, SettingsModeTest, ::testing::Values(0644u, 0640u, 0600u));

}  // namespace
