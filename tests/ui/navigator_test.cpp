// The navigator: each step reaches the window at its place and no other, any
// name is a place, the hand-over reaches its window in one step, and a window
// that goes leaves its place empty.

#include "ui/navigator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/system.h"
#include "support/kit_fixture.h"
#include "ui/places.h"
#include "ui/skinned_wnd.h"

namespace {

// A program window that says what reached it.
class CRecordingWnd : public CSkinnedWnd {
public:
    CRecordingWnd(CNavigator& navigator, std::vector<std::string>& log, std::string name)
        : CSkinnedWnd(navigator, u"UserLogin.xml", u"XmlWnd"), m_log(log), m_name(std::move(name)) {}

    void Arrive() override {
        m_log.push_back(m_name + " arrives");
        CSkinnedWnd::Arrive();
    }
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM, kit::LPARAM, bool& handled) override {
        m_log.push_back(m_name + " hears " + std::to_string(msg));
        handled = false;
        return 0;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class NavigatorTest : public ldxtest::KitTest {
protected:
    std::unique_ptr<CRecordingWnd> Make(std::string_view place) {
        auto window = std::make_unique<CRecordingWnd>(navigator, log, std::string(place));
        window->SetAutomationName(std::string(place));
        EXPECT_NE(window->Create(nullptr, u"w", 0, 0), nullptr);
        navigator.Put(place, window.get());
        return window;
    }

    std::vector<std::string> log;
    CNavigator navigator;
};

TEST_F(NavigatorTest, EachStepReachesTheWindowAtItsPlace) {
    auto login = Make(places::kLogin);
    auto publish = Make(places::kPublish);
    auto hero = Make(places::kHero);
    login->ShowWindow(true);
    EXPECT_EQ(navigator.WindowAt(places::kPublish), publish->GetHWND());
    EXPECT_EQ(navigator.WindowAt(places::kHero), hero->GetHWND());
    EXPECT_EQ(navigator.WindowAt(places::kLogin), login->GetHWND());

    navigator.Hide(places::kLogin);
    EXPECT_FALSE(login->IsVisible());
    navigator.Show(places::kHero);
    navigator.Show(places::kPublish);
    EXPECT_TRUE(hero->IsVisible());
    EXPECT_TRUE(publish->IsVisible());
    EXPECT_TRUE(publish->HasFocus());
    Drain();
    EXPECT_EQ(log, (std::vector<std::string>{"hero arrives", "publish arrives"}));
}

// A place is the window's name: one the navigator was never told of works as
// the others do, and a window put at a taken place takes it over.
TEST_F(NavigatorTest, AnyNameIsAPlaceAndTheLastWindowPutThereHoldsIt) {
    auto first = Make("ledger");
    auto second = Make("ledger");
    EXPECT_EQ(navigator.WindowAt("ledger"), second->GetHWND());
    navigator.Show("ledger");
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(navigator.WindowAt("ledge"), nullptr);
    // The window that lost its place going leaves the new one there.
    first.reset();
    EXPECT_EQ(navigator.WindowAt("ledger"), second->GetHWND());
    Drain();
    EXPECT_EQ(log, (std::vector<std::string>{"ledger arrives"}));
}

// The hero-info window's hand-over: the data-ready message to the publish
// window itself, and the publish window shown, with nobody in between.
TEST_F(NavigatorTest, TheHandOverTellsTheWindowAndShowsIt) {
    auto publish = Make(places::kPublish);
    auto hero = Make(places::kHero);
    navigator.HandOver(places::kPublish, UM_HERO_DATA_READY);
    Drain();
    const std::vector<std::string> expected = {"publish arrives", "publish hears " + std::to_string(UM_HERO_DATA_READY)};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(publish->IsVisible());
    EXPECT_FALSE(hero->IsVisible());
}

TEST_F(NavigatorTest, EmptyPlacesAndGoneWindowsAreNeitherShownNorTold) {
    navigator.Show(places::kPublish);
    navigator.Hide(places::kLogin);
    navigator.Show(places::kHero);
    navigator.HandOver(places::kPublish, UM_HERO_DATA_READY);
    EXPECT_EQ(navigator.WindowAt(places::kPublish), nullptr);
    EXPECT_EQ(navigator.WindowAt(places::kHero), nullptr);

    auto publish = Make(places::kPublish);
    ASSERT_NE(navigator.WindowAt(places::kPublish), nullptr);
    publish.reset();
    EXPECT_EQ(navigator.WindowAt(places::kPublish), nullptr);
    navigator.HandOver(places::kPublish, UM_HERO_DATA_READY);
    Drain();
    EXPECT_TRUE(log.empty());
}

TEST_F(NavigatorTest, WorkGoesToTheWorkersItWasGivenAndIsDroppedWithoutThem) {
    bool ran = false;
    navigator.QueueTask([&ran] { ran = true; });
    navigator.StopWorkers();
    EXPECT_FALSE(ran);

    int stops = 0;
    navigator.SetWorkers({[](std::function<void()> task) { task(); }, [&stops] { ++stops; }});
    navigator.QueueTask([&ran] { ran = true; });
    navigator.StopWorkers();
    EXPECT_TRUE(ran);
    EXPECT_EQ(stops, 1);
}

}  // namespace
