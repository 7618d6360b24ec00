// The layout engine: where the controls of a container sit for skins of each
// kind (columns, rows, floating controls, plain containers, scrolling
// columns), and the program's login skin placed as a whole, before and after
// it switches to the QQ panel.

#include "kit/layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "kit/builder.h"
#include "kit/window.h"

namespace {

// Builds control trees from skin XML, runs the layout over them without drawing, and compares the
// resulting rectangles with numbers worked out by hand. The fixture parses a skin and hands the
// tree to its paint manager; LayoutChildren then places one container's children relative to that
// container. PlaceTree repeats this down a whole tree and turns the results into window
// coordinates. Box stands in for RECT in these comparisons, with an equality and a printed form of
// its own.
struct Box {
    int left, top, right, bottom;
    bool operator==(const Box&) const = default;
};

// GoogleTest finds this by argument lookup and prints the four edges when boxes differ, also
// inside a map.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "{" << b.left << "," << b.top << "," << b.right << "," << b.bottom << "}";
}

Box BoxOf(const kit::RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }

// The manager takes over each tree that Build makes, so tests hold plain pointers into it and do
// not delete them.
class LayoutTest : public ::testing::Test {
protected:
    kit::CControlUI* Build(const std::string& xml) {
        std::string why;
        auto root = kit::CDialogBuilder().Create(xml, nullptr, &m_manager, &why);
        // A fatal ASSERT cannot be used in a function that returns a value, so a skin that fails
        // to parse is only reported here and each caller asserts on the returned pointer.
        EXPECT_TRUE(root) << why;
        m_manager.AttachDialog(std::move(root));
        return m_manager.GetRoot();
    }
    // The boxes of a container's named children, relative to the container.
    std::map<std::string, Box> Children(kit::CControlUI* container, int width, int height,
                                        kit::SIZE* content) {
        // Keyed by name: two children with the same name, or two without one, would fall into a
        // single entry, so each control in the table's skins has a name of its own.
        std::map<std::string, Box> boxes;
        for (const kit::Placement& p : kit::LayoutChildren(container, width, height, content))
            boxes[p.control->GetName()] = BoxOf(p.rect);
        return boxes;
    }

    kit::CPaintManagerUI m_manager{nullptr};
};

// The skin is the container alone, since the test adds the Window element around it. Boxes are
// relative to the container's top left corner, and content is the size LayoutChildren reports
// back.
struct LayoutCase {
    const char* what;
    const char* skin;
    int width, height;
    std::map<std::string, Box> boxes;  // every child placed, and nothing else
    kit::SIZE content;
};

// Where coordinates must stop in the huge gap case: b would start at 10 + 2147483647, beyond int,
// so its top and bottom both stay at this value, and so does the content height.
constexpr int kMax = std::numeric_limits<int>::max();

TEST_F(LayoutTest, PlacesTheChildrenOfEachKindOfContainer) {
    // In the first case the height of 200 less the insets leaves 180. Two gaps of 4, a's 20 and
    // c's 30 with its paddings of 5 and 5 take 68, so b gets 112 and runs from 34 to 146; the
    // hidden child adds neither height nor gap. In the row, 300 less three gaps of 10 and the
    // fixed 50 and 60 leaves 160, so y and z are 80 wide each. The scrolling column needs 3 * 30 +
    // 2 * 5 + 4 = 104, with the bottom inset counted.
    const LayoutCase cases[] = {
        {"a column: inset, gap, fixed heights, paddings, one stretching child; hidden children take no room",
         R"(<VerticalLayout inset="10,10,10,10" childpadding="4">
              <Control name="a" height="20" />
              <Control name="b" padding="3,0,7,0" />
              <Control name="hidden" height="50" visible="false" />
              <Control name="c" height="30" width="100" padding="0,5,0,5" />
            </VerticalLayout>)",
         200,
         200,
         {{"a", {10, 10, 190, 30}}, {"b", {13, 34, 183, 146}}, {"c", {10, 155, 110, 185}}},
         {200, 200}},
        {"a row: two stretching children share what the fixed ones leave",
         R"(<HorizontalLayout childpadding="10">
              <Control name="x" width="50" />
              <Control name="y" height="20" />
              <Control name="z" />
              <Control name="w" width="60" />
            </HorizontalLayout>)",
         300,
         40,
         {{"x", {0, 0, 50, 40}}, {"y", {60, 0, 140, 20}}, {"z", {150, 0, 230, 40}}, {"w", {240, 0, 300, 40}}},
         {300, 40}},
        {"stretching children share by whole pixels, the remainder stays unused",
         R"(<VerticalLayout><Control name="p" /><Control name="q" /><Control name="r" /></VerticalLayout>)",
         10,
         100,
         {{"p", {0, 0, 10, 33}}, {"q", {0, 33, 10, 66}}, {"r", {0, 66, 10, 99}}},
         {10, 100}},
        {"fixed children larger than the box leave a stretching one nothing",
         R"(<VerticalLayout>
              <Control name="a" height="40" /><Control name="b" height="40" /><Control name="c" />
            </VerticalLayout>)",
         100,
         50,
         {{"a", {0, 0, 100, 40}}, {"b", {0, 40, 100, 80}}, {"c", {0, 80, 100, 80}}},
         {100, 50}},
        {"floating children sit at their pos, outside the flow; a width given after pos wins",
         R"(<VerticalLayout inset="5,5,5,5">
              <Control name="f" float="true" pos="30,40,80,60" />
              <Control name="g" height="10" />
              <Control name="h" float="true" pos="30,40,80,60" width="70" />
            </VerticalLayout>)",
         200,
         100,
         {{"f", {30, 40, 80, 60}}, {"g", {5, 5, 195, 15}}, {"h", {30, 40, 100, 60}}},
         {200, 100}},
        {"a plain container gives each child the whole inner box, less its padding",
         R"(<Container inset="5,5,5,5">
              <Control name="p" />
              <Control name="q" width="40" height="30" padding="2,3,0,0" />
            </Container>)",
         200,
         100,
         {{"p", {5, 5, 195, 95}}, {"q", {7, 8, 47, 38}}},
         {200, 100}},
        {"a scrolling column is as tall as its children need",
         R"(<VerticalLayout vscrollbar="true" inset="0,0,0,4" childpadding="5">
              <Control name="a" height="30" /><Control name="b" height="30" /><Control name="c" height="30" />
            </VerticalLayout>)",
         100,
         50,
         {{"a", {0, 0, 100, 30}}, {"b", {0, 35, 100, 65}}, {"c", {0, 70, 100, 100}}},
         {100, 104}},
        {"a column that does not scroll keeps its own size whatever overflows",
         R"(<VerticalLayout childpadding="5">
              <Control name="a" height="30" /><Control name="b" height="30" />
            </VerticalLayout>)",
         100,
         50,
         {{"a", {0, 0, 100, 30}}, {"b", {0, 35, 100, 65}}},
         {100, 50}},
        {"a gap at the end of the int range puts what follows at the far end, not round to the front",
         R"(<VerticalLayout vscrollbar="true" childpadding="2147483647">
              <Control name="a" height="10" /><Control name="b" height="10" /><Control name="c" />
            </VerticalLayout>)",
         100,
         50,
         {{"a", {0, 0, 100, 10}}, {"b", {0, kMax, 100, kMax}}, {"c", {0, kMax, 100, kMax}}},
         {100, kMax}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The root that comes back is the container inside the Window element, not the window
        // itself.
        kit::CControlUI* container = Build(std::string("<Window>") + c.skin + "</Window>");
        ASSERT_TRUE(container);
        // No case expects -1, so a size that was never filled in shows up as a failure.
        kit::SIZE content{-1, -1};
        // Comparing whole maps also catches a child that should not have been placed, such as the
        // hidden one. This call fills content, so it has to come before the two checks below.
        EXPECT_EQ(Children(container, c.width, c.height, &content), c.boxes);
        EXPECT_EQ(content.cx, c.content.cx);
        EXPECT_EQ(content.cy, c.content.cy);
    }
}

// Scrolling takes both a vertical layout and the vscrollbar attribute: the row sets the attribute
// and still does not count. The combo has a child element, yet it is not a container whose
// children get placed.
TEST_F(LayoutTest, OnlyContainersOtherThanCombosAndRichEditsHoldLaidOutChildren) {
    kit::CControlUI* root = Build(R"(<Window><VerticalLayout vscrollbar="true">
        <HorizontalLayout name="row" vscrollbar="true" /><Container name="box" /><Button name="btn" />
        <Combo name="combo"><ListLabelElement text="one" /></Combo><RichEdit name="notes" />
      </VerticalLayout></Window>)");
    ASSERT_TRUE(root);
    EXPECT_TRUE(kit::HoldsLaidOutChildren(root));
    EXPECT_TRUE(kit::IsScrollingColumn(root));
    struct {
        const char* name;
        bool holds, scrolls;
    } cases[] = {{"row", true, false},
                 {"box", true, false},
                 {"btn", false, false},
                 {"combo", false, false},
                 {"notes", false, false}};
    for (const auto& c : cases) {
        kit::CControlUI* control = m_manager.FindControl(c.name);
        ASSERT_TRUE(control) << c.name;
        EXPECT_EQ(kit::HoldsLaidOutChildren(control), c.holds) << c.name;
        EXPECT_EQ(kit::IsScrollingColumn(control), c.scrolls) << c.name;
    }
}

// Places a whole tree as a drawing backend does: every named control's box in
// window coordinates.
void PlaceTree(kit::CControlUI* control, const kit::RECT& box, std::map<std::string, Box>& out) {
    if (!control->GetName().empty()) out[control->GetName()] = BoxOf(box);
    // Combos, rich edits and plain controls end the descent here, so whatever they contain gets no
    // box.
    if (!kit::HoldsLaidOutChildren(control)) return;
    for (const kit::Placement& p : kit::LayoutChildren(control, box.Width(), box.Height(), nullptr)) {
        const kit::RECT& r = p.rect;
        // Child rectangles are relative to their parent, so the parent's corner is added at each
        // level: a child at top 41 in a box whose top is 60 lands at 101.
        PlaceTree(p.control,
                  kit::RECT{box.left + r.left, box.top + r.top, box.left + r.right, box.top + r.bottom}, out);
    }
}

TEST_F(LayoutTest, TheLoginSkinPlacesItsFieldsAndButtonsAndThenTheQqPanel) {
    // The paths are joined as adjacent literals, so LDX_SOURCE_DIR has to be defined as a quoted
    // string. The skin is the program's own, and moving a control in it changes the numbers
    // expected below.
    std::ifstream file(LDX_SOURCE_DIR "/src/skin/UserLogin.xml");
    std::stringstream xml;
    xml << file.rdbuf();
    kit::CControlUI* root = Build(xml.str());
    ASSERT_TRUE(root);
    // Read after Build, because the initial size comes with the skin.
    const kit::RECT window{0, 0, m_manager.m_initSize.cx, m_manager.m_initSize.cy};

    std::map<std::string, Box> boxes;
    PlaceTree(root, window, boxes);
    // Indexing the map adds a zero box for a name that was not placed, so a missing control fails
    // as {0,0,0,0}. Absence itself has to be tested with count, as for the panel below.
    EXPECT_EQ(boxes["btnClose"], (Box{354, 17, 380, 63}));
    EXPECT_EQ(boxes["verNormal"], (Box{0, 60, 390, 330}));
    EXPECT_EQ(boxes["txt_name"], (Box{115, 101, 325, 129}));
    EXPECT_EQ(boxes["txt_pwd"], (Box{115, 146, 325, 176}));
    EXPECT_EQ(boxes["btn_login"], (Box{128, 200, 185, 230}));
    EXPECT_EQ(boxes["btn_register"], (Box{253, 200, 313, 230}));
    EXPECT_FALSE(boxes.count("ie"));  // the QQ panel is hidden

    m_manager.FindControl("verNormal")->SetVisible(false);
    m_manager.FindControl("verQQ")->SetVisible(true);
    // PlaceTree only adds or overwrites entries, so without this txt_name would survive from the
    // first pass and the last check would fail.
    boxes.clear();
    PlaceTree(root, window, boxes);
    // The panel takes exactly the box that verNormal had before it was hidden.
    EXPECT_EQ(boxes["ie"], (Box{0, 60, 390, 330}));
    EXPECT_FALSE(boxes.count("txt_name"));
}

}  // namespace
