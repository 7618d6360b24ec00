// The kit's end in order: everything the kit holds for the process goes, the
// backend with it, and whatever still uses the kit afterwards (a window a
// static object releases after main) finds it started afresh. Each case runs
// in a child process, so this program's own kit stays as it is.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/backend_select.h"
#include "kit/resource.h"
#include "kit/system.h"
#include "support/fake_backend.h"
#include "support/kit_fixture.h"

namespace {

bool g_fakeEnded = false;

class CEndingBackend : public ldxtest::CFakeBackend {
public:
    CEndingBackend() : CFakeBackend("ending") {}
    ~CEndingBackend() override { g_fakeEnded = true; }
};

std::unique_ptr<kit::IBackend> StartEnding(std::string*) { return std::make_unique<CEndingBackend>(); }

// Fails the child with what went wrong.
void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

const char* const kSkin = R"(<Window size="200,100"><VerticalLayout><Button name="ok" text="OK"/></VerticalLayout></Window>)";

TEST(KitEnd, EndsTheBackendAndTheRuntimeAndALaterUseStartsAfresh) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Whatever this program had started goes first.
            kit::EndRuntime();
            Check(kit::SelectBackend(kit::BackendEntry{"ending", StartEnding}), "the fake backend starts");
            kit::SetUiThread();
            static const char blob[] = "kept";
            kit::RegisterResource("TEST", 7, blob, sizeof blob - 1);
            auto* window = new ldxtest::CTextSkinWnd(kSkin);
            Check(window->Create(nullptr, u"end", 0, 0) != nullptr, "the window is made");
            kit::PostMessage(window->GetHWND(), kit::WM_USER + 1, 0, 0);
            Check(kit::HasPendingMessages(), "a message waits");

            kit::EndRuntime();
            Check(g_fakeEnded, "the backend ended");
            Check(kit::LiveWindows().empty(), "the runtime forgot the windows");
            Check(!kit::HasPendingMessages(), "the queue went with the runtime");
            Check(!kit::FindResource("TEST", 7).has_value(), "the resources went");
            // A window released after the end still leaves quietly, through
            // a kit started afresh on the backend that runs anywhere.
            delete window;
            Check(!kit::ShowsWindows(), "the fresh kit runs headless");
            kit::EndRuntime();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KitEnd, EndingTwiceOrBeforeAnyUseIsHarmless) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::EndRuntime();
            kit::EndRuntime();
            Check(kit::LiveWindows().empty(), "a fresh runtime has no windows");
            kit::EndRuntime();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
