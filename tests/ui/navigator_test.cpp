// The navigator: each step reaches the window at its place and no other, the
// hand-over reaches the publish window in one step, and a window that goes
// leaves its place empty.

#include "ui/navigator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/system.h"
#include "support/kit_fixture.h"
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
    std::unique_ptr<CRecordingWnd> Make(CNavigator::Place place, const std::string& name) {
        auto window = std::make_unique<CRecordingWnd>(navigator, log, name);
        window->SetAutomationName(name);
        EXPECT_NE(window->Create(nullptr, u"w", 0, 0), nullptr);
        navigator.Put(place, window.get());
        return window;
    }

    std::vector<std::string> log;
    CNavigator navigator;
};

TEST_F(NavigatorTest, EachStepReachesTheWindowAtItsPlace) {
    auto login = Make(CNavigator::Place::Login, "login");
    auto publish = Make(CNavigator::Place::Publish, "publish");
    auto hero = Make(CNavigator::Place::Hero, "hero");
    login->ShowWindow(true);
    EXPECT_EQ(navigator.PublishWindow(), publish->GetHWND());
    EXPECT_EQ(navigator.HeroWindow(), hero->GetHWND());

    navigator.HideLoginWindow();
    EXPECT_FALSE(login->IsVisible());
    navigator.ShowHeroWindow();
    navigator.ShowPublishWindow();
    EXPECT_TRUE(hero->IsVisible());
    EXPECT_TRUE(publish->IsVisible());
    EXPECT_TRUE(publish->HasFocus());
    Drain();
    EXPECT_EQ(log, (std::vector<std::string>{"hero arrives", "publish arrives"}));
}

// The hero-info window's hand-over: the data-ready message to the publish
// window itself, and the publish window shown, with nobody in between.
TEST_F(NavigatorTest, TheHandOverTellsThePublishWindowAndShowsIt) {
    auto publish = Make(CNavigator::Place::Publish, "publish");
    auto hero = Make(CNavigator::Place::Hero, "hero");
    navigator.HandOverToPublish();
    Drain();
    const std::vector<std::string> expected = {"publish arrives", "publish hears " + std::to_string(UM_HERO_DATA_READY)};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(publish->IsVisible());
}

TEST_F(NavigatorTest, EmptyPlacesAndGoneWindowsAreNeitherShownNorTold) {
    navigator.ShowPublishWindow();
    navigator.HideLoginWindow();
    navigator.ShowHeroWindow();
    navigator.HandOverToPublish();
    EXPECT_EQ(navigator.PublishWindow(), nullptr);
    EXPECT_EQ(navigator.HeroWindow(), nullptr);

    auto publish = Make(CNavigator::Place::Publish, "publish");
    ASSERT_NE(navigator.PublishWindow(), nullptr);
    publish.reset();
    EXPECT_EQ(navigator.PublishWindow(), nullptr);
    navigator.HandOverToPublish();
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
