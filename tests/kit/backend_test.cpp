// Choosing the backend: from a table by name or automatically, once per
// process, with a reason whenever the choice is refused; and backend modules
// loaded only when built for this build's interface version.

#include <gtest/gtest.h>

#include "kit/backend_module.h"
#include "support/fake_backend.h"

namespace {

// Drives CBackendChoice with small tables whose entries start, decline silently or fail with a
// reason, then checks which backend runs and what reason comes back. A start function that returns
// null has not started, and the text it leaves, or doesn't, tells a failure from a decline.
// g_started counts runs of StartFake alone, so a test can show that it ran once or not at all. The
// later tests leave these tables for the choice shared by the whole process and for modules loaded
// from disk.
int g_started = 0;

std::unique_ptr<kit::IBackend> StartFake(std::string*) {
    ++g_started;
    return std::make_unique<ldxtest::CFakeBackend>("fake");
}
std::unique_ptr<kit::IBackend> StartOther(std::string*) {
    return std::make_unique<ldxtest::CFakeBackend>("other");
}
// Nothing here to run on: declines without a word.
std::unique_ptr<kit::IBackend> Decline(std::string*) { return nullptr; }
// Should have run but could not.
std::unique_ptr<kit::IBackend> Break(std::string* why) {
    // The reason is optional, so a null pointer must not be written through. Setting the text is
    // what sets this entry apart from Decline, which also returns null.
    if (why) *why = "the device did not open";
    return nullptr;
}

const kit::BackendEntry kQuiet{"quiet", Decline};
const kit::BackendEntry kBroken{"broken", Break};
const kit::BackendEntry kFake{"fake", StartFake};
const kit::BackendEntry kOther{"other", StartOther};

class BackendChoiceTest : public ::testing::Test {
protected:
    // The counter outlives each test, so without the reset the exact counts checked below would
    // depend on which tests ran before.
    void SetUp() override { g_started = 0; }
    static std::string Running(const kit::CBackendChoice& choice) {
        // Asks Current(), which may be null, and not the choice's own Running(), which would start
        // a backend just by being asked.
        return choice.Current() ? choice.Current()->Name() : "nothing";
    }
};

TEST_F(BackendChoiceTest, AnUnknownNameIsRefusedAndTheReasonListsTheTable) {
    kit::CBackendChoice choice({kQuiet, kFake});
    std::string why;
    EXPECT_FALSE(choice.Select("gtk", &why));
    EXPECT_NE(why.find("\"gtk\""), std::string::npos) << why;
    // The names appear in table order, parted by a space.
    EXPECT_NE(why.find("quiet fake"), std::string::npos) << why;
    EXPECT_EQ(Running(choice), "nothing");
}

TEST_F(BackendChoiceTest, TheAutomaticChoicePassesOverBackendsWithNothingToRunOn) {
    kit::CBackendChoice choice({kQuiet, kFake, kOther});
    std::string why;
    EXPECT_TRUE(choice.Select("", &why)) << why;
    EXPECT_EQ(Running(choice), "fake");
    // Quiet was tried first and declined, and that must leave no reason behind once fake has
    // started.
    EXPECT_TRUE(why.empty()) << why;
}

TEST_F(BackendChoiceTest, TheAutomaticChoiceStopsAtABackendThatFailed) {
    kit::CBackendChoice choice({kQuiet, kBroken, kFake});
    std::string why;
    // Fake comes after broken and could start, yet a failure ends the search; only a silent
    // decline lets it go on.
    EXPECT_FALSE(choice.Select("", &why));
    EXPECT_EQ(why, "the device did not open");
    EXPECT_EQ(Running(choice), "nothing");
    // The caller may then name the one it falls back to.
    EXPECT_TRUE(choice.Select("fake", &why));
    EXPECT_EQ(Running(choice), "fake");
}

TEST_F(BackendChoiceTest, ABackendThatCannotRunIsRefusedWithAReason) {
    kit::CBackendChoice choice({kQuiet, kBroken});
    std::string why;
    EXPECT_FALSE(choice.Select("quiet", &why));
    // Decline writes nothing, so the reason for a backend asked for by name has to come from
    // Select itself.
    EXPECT_NE(why.find("quiet"), std::string::npos) << why;
    EXPECT_FALSE(choice.Select("broken", &why));
    EXPECT_EQ(why, "the device did not open");
    // The last call left the very text expected next; without clearing it, a Select that wrote
    // nothing would still pass.
    why.clear();
    EXPECT_FALSE(choice.Select("", &why));
    EXPECT_EQ(why, "the device did not open");
    EXPECT_EQ(Running(choice), "nothing");
}

TEST_F(BackendChoiceTest, OnceABackendRunsNoOtherMayStart) {
    kit::CBackendChoice choice({kFake, kOther});
    std::string why;
    ASSERT_TRUE(choice.Select("fake", &why));
    kit::IBackend* first = choice.Current();

    EXPECT_FALSE(choice.Select("other", &why));
    // The refusal names both sides: the backend already running and the one asked for.
    EXPECT_NE(why.find("fake"), std::string::npos) << why;
    EXPECT_NE(why.find("other"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(choice.Select(kit::BackendEntry{"outside", StartOther}, &why));
    EXPECT_FALSE(why.empty());
    // Asking again for the one that runs, by name or by choice, changes nothing.
    EXPECT_TRUE(choice.Select("fake", nullptr));
    EXPECT_TRUE(choice.Select("", nullptr));
    EXPECT_EQ(choice.Current(), first);
    EXPECT_EQ(g_started, 1);
}

TEST_F(BackendChoiceTest, ABackendFromOutsideTheTableRunsUnderTheSameRules) {
    kit::CBackendChoice choice({kOther});
    std::string why;
    EXPECT_TRUE(choice.Select(kFake, &why)) << why;
    EXPECT_EQ(Running(choice), "fake");
    EXPECT_FALSE(choice.Select("other", &why));
}

TEST_F(BackendChoiceTest, AUseWithoutASelectionStartsTheLastEntryAndKeepsIt) {
    kit::CBackendChoice choice({kFake, kOther});
    kit::IBackend& running = choice.Running();
    EXPECT_STREQ(running.Name(), "other");
    // Fake stands first in the table but was never tried: use without a selection goes straight to
    // the last entry, unlike the automatic choice.
    EXPECT_EQ(g_started, 0);
    std::string why;
    EXPECT_FALSE(choice.Select("fake", &why));
    EXPECT_EQ(&choice.Running(), &running);
}

TEST(KitBackends, TheHeadlessBackendRunsAnywhereAndShowsNoWindows) {
    const auto& table = kit::BackendTable();
    ASSERT_FALSE(table.empty());
    EXPECT_STREQ(table.back().name, "headless");
    // The tests of this program run headless: nothing else may start beside it.
    kit::IBackend& backend = kit::Backend();
    EXPECT_FALSE(kit::ShowsWindows());
    std::string why;
    EXPECT_TRUE(kit::SelectBackend("headless", &why)) << why;
    EXPECT_FALSE(kit::SelectBackend("nosuch", &why));
    EXPECT_FALSE(kit::SelectBackend(kFake, &why));
    // Neither the repeated selection nor the two refused ones may replace the object, so addresses
    // are compared, not names.
    EXPECT_EQ(&kit::Backend(), &backend);
}

TEST(BackendModules, AModuleOfThisInterfaceVersionGivesItsBackend) {
    std::string why;
    const kit::BackendEntry* entry = kit::LoadBackendModule(LDX_BACKEND_MODULE_0, &why);
    ASSERT_TRUE(entry) << why;
    EXPECT_STREQ(entry->name, "module");
    auto backend = entry->create(&why);
    ASSERT_TRUE(backend);
    EXPECT_STREQ(backend->Name(), "module");
}

TEST(BackendModules, OtherModulesAreRefusedWithAClearReason) {
    struct {
        const char* path;
        // Only a part of the message has to match. With an interface version of 3, the first case
        // would expect "version 4, this program has version 3".
        std::string reason;
    } cases[] = {
        {LDX_BACKEND_MODULE_1, "was built for backend interface version " +
                                   std::to_string(kit::kBackendAbiVersion + 1) +
                                   ", this program has version " + std::to_string(kit::kBackendAbiVersion)},
        {"libc.so.6", "is not a backend module"},
        {"/nonexistent/ldx-none.so", "cannot load the backend module"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(kit::LoadBackendModule(c.path, &why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

}  // namespace
