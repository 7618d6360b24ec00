// The control model as a seller meets it: typing limits, option groups, combo
// selection and its notification, hidden and disabled controls, and the skin
// builder's handling of shared looks, unknown elements and bad skins, and a
// window whose skin cannot be built.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "kit/builder.h"
#include "text/encoding.h"
#include "support/kit_fixture.h"

using ldxtest::CTextSkinWnd;
using ldxtest::KitTest;

namespace {

const char* kSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30">
  <Default name="Button" value="textcolor=&quot;#FF112233&quot; text=&quot;default&quot;" />
  <VerticalLayout name="root">
    <Edit name="name" maxchar="4" />
    <Edit name="digits" numberonly="true" />
    <Edit name="ro" readonly="true" text="fixed" />
    <Edit name="pwd" password="true" />
    <Edit name="unlimited" maxchar="0" />
    <RichEdit name="notes" multiline="false" />
    <RichEdit name="short" multiline="true" maxchar="4" />
    <Option name="a" group="g" selected="true" />
    <Option name="b" group="g" />
    <Option name="solo" />
    <Button name="btn" />
    <Button name="btnHidden" visible="false" text="own" />
    <Button name="btnOff" enabled="false" />
    <HorizontalLayout name="row" visible="false"><Button name="inner" /></HorizontalLayout>
    <Combo name="combo">
      <ListLabelElement text="one" userdata="1" />
      <ListLabelElement text="two" userdata="2" selected="true" />
      <ListLabelElement text="three" />
    </Combo>
  </VerticalLayout>
</Window>)";

class ControlsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        wnd = std::make_unique<CTextSkinWnd>(kSkin);
        ASSERT_NE(wnd->Create(nullptr, u"t", kit::WS_VISIBLE, 0), nullptr);
        wnd->SetAutomationName("t");
    }
    void TearDown() override {
        wnd.reset();
        KitTest::TearDown();
    }
    std::string Text(const char* name) { return ToUtf8(wnd->PaintManager().FindControl(name)->GetText()); }
    std::unique_ptr<CTextSkinWnd> wnd;
};

TEST_F(ControlsTest, TypingFollowsTheEditsLimits) {
    struct Case {
        const char* control;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"name", "abcdef", "abcd"},        // maxchar counts characters
        {"name", "账号名称超长", "账号名称"},  // ... in UTF-16 units, not bytes
        {"name", "a😀bc", "a😀b"},         // a pair counts as two and is never split
        {"name", "abc😀", "abc"},
        {"digits", "12a3-4", "1234"},      // digits only drops every other key
        {"ro", "changed", "fixed"},        // read-only keeps its text
        {"pwd", "secret", "secret"},       // masking is the view's business
        {"unlimited", "0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"},
        {"notes", "line\nnext", "linenext"},  // a single-line rich edit takes no line break
        {"notes", "0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"},
        {"short", "a\nbcdef", "a\nbc"},       // a rich edit's maxchar counts UTF-16 units too
        {"short", "abc\xF0\x9F\x98\x80", "abc"},  // and never keeps half a surrogate pair
    };
    for (const Case& c : cases) {
        std::string why;
        ASSERT_TRUE(kit::automation::Type("t", c.control, c.typed, &why)) << why;
        EXPECT_EQ(Text(c.control), c.expected) << c.control << " <- " << c.typed;
    }
}

TEST_F(ControlsTest, TypingNotifiesTextChangedOnlyOnChange) {
    std::string why;
    kit::automation::Type("t", "name", "ab", &why);
    kit::automation::Type("t", "name", "ab", &why);
    EXPECT_EQ(std::count(wnd->notes.begin(), wnd->notes.end(), "textchanged:name"), 1);
}

TEST_F(ControlsTest, OptionGroupKeepsOneSelected) {
    auto* a = wnd->Get<kit::COptionUI>("a", "Option");
    auto* b = wnd->Get<kit::COptionUI>("b", "Option");
    auto* solo = wnd->Get<kit::COptionUI>("solo", "Option");
    std::string why;
    ASSERT_TRUE(kit::automation::Click("t", "b", &why));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    kit::automation::Click("t", "b", &why);  // clicking the selected one keeps it
    EXPECT_TRUE(b->IsSelected());
    kit::automation::Click("t", "solo", &why);
    kit::automation::Click("t", "solo", &why);  // without a group it toggles
    EXPECT_FALSE(solo->IsSelected());
    EXPECT_EQ(wnd->clicks, (std::vector<std::string>{"b", "b", "solo", "solo"}));
}

TEST_F(ControlsTest, HiddenOrDisabledControlsIgnoreTheSeller) {
    std::string why;
    for (const char* name : {"btnHidden", "btnOff", "inner"}) {
        EXPECT_TRUE(kit::automation::Click("t", name, &why)) << name;
    }
    EXPECT_TRUE(wnd->clicks.empty());
    wnd->PaintManager().FindControl("row")->SetVisible(true);
    kit::automation::Click("t", "inner", &why);
    EXPECT_EQ(wnd->clicks, std::vector<std::string>{"inner"});
    // A window that is not on screen cannot be reached either.
    wnd->ShowWindow(false);
    kit::automation::Click("t", "btn", &why);
    EXPECT_EQ(wnd->clicks.size(), 1u);
}

TEST_F(ControlsTest, MissingControlsAreErrors) {
    std::string why;
    EXPECT_FALSE(kit::automation::Click("t", "nothere", &why));
    EXPECT_NE(why.find("nothere"), std::string::npos);
    EXPECT_FALSE(kit::automation::Click("nowindow", "btn", &why));
    EXPECT_FALSE(kit::automation::Type("t", "btn", "x", &why));
    EXPECT_FALSE(kit::automation::Select("t", "combo", 3, &why));
}

TEST_F(ControlsTest, ComboSelectionNotifiesOnlyOnChange) {
    auto* combo = wnd->Get<kit::CComboUI>("combo", "Combo");
    EXPECT_EQ(combo->GetCurSel(), 1);  // the item the skin selected
    EXPECT_EQ(Text("combo"), "two");
    std::string why;
    ASSERT_TRUE(kit::automation::Select("t", "combo", 1, &why));
    EXPECT_TRUE(std::find(wnd->notes.begin(), wnd->notes.end(), "itemselect:combo") == wnd->notes.end());
    ASSERT_TRUE(kit::automation::Select("t", "combo", 2, &why));
    EXPECT_EQ(std::count(wnd->notes.begin(), wnd->notes.end(), "itemselect:combo"), 1);
    EXPECT_EQ(ToUtf8(combo->GetItemAt(0)->GetUserData()), "1");
}

TEST_F(ControlsTest, SharedLooksComeFirstAndTheElementWins) {
    auto* btn = wnd->PaintManager().FindControl("btn");
    EXPECT_EQ(btn->GetAttribute("textcolor"), "#FF112233");
    EXPECT_EQ(Text("btn"), "default");
    EXPECT_EQ(Text("btnHidden"), "own");
}

TEST(SkinBuilder, RefusesWhatItCannotBuild) {
    struct Case {
        const char* xml;
        const char* reason;
    } cases[] = {
        {"<Window><VerticalLayout>", "well-formed"},
        {"<Dialog/>", "<Window>"},
        {"<Window size=\"1,1\"/>", "no controls"},
        {"<Window><Fancy/></Window>", "Fancy"},
        {"<Window><Button><Label/></Button></Window>", "cannot hold"},
    };
    for (const Case& c : cases) {
        kit::CPaintManagerUI manager(nullptr);
        std::string why;
        EXPECT_EQ(kit::CDialogBuilder().Create(c.xml, nullptr, &manager, &why), nullptr) << c.xml;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A window whose skin cannot be built is not created, and says why; the
// process goes on so the program can decide what to do.
class BadSkinTest : public KitTest {};

TEST_F(BadSkinTest, CreateFailsWithTheReasonAndTheProcessGoesOn) {
    CTextSkinWnd wnd("<Window><Fancy/></Window>");
    EXPECT_EQ(wnd.Create(nullptr, u"t", kit::WS_VISIBLE, 0), nullptr);
    EXPECT_EQ(wnd.GetHWND(), nullptr);
    EXPECT_FALSE(wnd.IsVisible());
    EXPECT_EQ(wnd.GetSkinError(), "skin.xml: unknown skin element <Fancy>");
    EXPECT_TRUE(kit::automation::Transcript().empty());  // never shown

    CTextSkinWnd good(kSkin);
    ASSERT_NE(good.Create(nullptr, u"t", 0, 0), nullptr);
    EXPECT_EQ(good.GetSkinError(), "");
}

TEST(SkinBuilder, AsksTheCallbackForUnknownElements) {
    struct Factory : kit::IDialogBuilderCallback {
        kit::CControlUI* CreateControl(const std::string& name) override {
            asked.push_back(name);
            return name == "Special" ? new kit::CLabelUI : nullptr;
        }
        std::vector<std::string> asked;
    } factory;
    kit::CPaintManagerUI manager(nullptr);
    std::string why;
    auto root = kit::CDialogBuilder().Create(
        "<Window size=\"10,20\" caption=\"0,0,0,5\"><VerticalLayout><Special name=\"s\"/><Button/></VerticalLayout>"
        "</Window>",
        &factory, &manager, &why);
    ASSERT_NE(root, nullptr) << why;
    EXPECT_EQ(factory.asked, std::vector<std::string>{"Special"});  // known elements never reach it
    EXPECT_EQ(manager.m_initSize.cx, 10);
    EXPECT_EQ(manager.m_caption.bottom, 5);
}

TEST(SkinAttributes, ColoursAndRects) {
    EXPECT_EQ(kit::ParseColor("#FFCDCDCD"), 0xFFCDCDCDu);
    EXPECT_EQ(kit::ParseColor("#FF0000"), 0xFFFF0000u);  // no alpha means opaque
    kit::RECT r = kit::ParseRect("70,40,390,70");
    EXPECT_EQ(r.Width(), 320);
    EXPECT_EQ(r.Height(), 30);
    EXPECT_EQ(kit::ParseRect("5").left, 5);
}

// Sides at the ends of the int range: the size is held to the range instead
// of overflowing, both for a bare rect and for a control's pos in a skin.
TEST(SkinAttributes, ExtremePositionsGiveSizesInRange) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct {
        const char* pos;
        int width;
        int height;
    } cases[] = {
        {"-2147483648,0,1", kMax, 0},
        {"0,-2147483648,0,1", 0, kMax},
        {"2147483647,0,-2147483648,0", kMin, 0},
        {"0,1,0,-2147483648", 0, kMin},
        {"-2147483648,-2147483648,2147483647,2147483647", kMax, kMax},
        {"-2147483648,0,-1,5", kMax, 5},
        {"10,20,-5,8", -15, -12},
        {"70,40,390,70", 320, 30},
    };
    for (const auto& c : cases) {
        const kit::RECT r = kit::ParseRect(c.pos);
        EXPECT_EQ(r.Width(), c.width) << c.pos;
        EXPECT_EQ(r.Height(), c.height) << c.pos;

        kit::CPaintManagerUI manager(nullptr);
        std::string why;
        const std::string xml = std::string("<Window size=\"10,10\"><VerticalLayout><Button name=\"b\" pos=\"") +
                                c.pos + "\"/></VerticalLayout></Window>";
        auto root = kit::CDialogBuilder().Create(xml, nullptr, &manager, &why);
        ASSERT_NE(root, nullptr) << why;
        const kit::CControlUI* button = root->GetItemAt(0);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetFixedWidth(), c.width) << c.pos;
        EXPECT_EQ(button->GetFixedHeight(), c.height) << c.pos;
    }
}

}  // namespace
