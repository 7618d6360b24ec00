// The skin files are data the windows depend on by name: a control renamed or
// moved, a start state lost or an image missing only shows up when a window is
// built. These checks read the files as they ship, with the same XML parser the
// kit uses.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/resource.h"

namespace {

// LDX_SOURCE_DIR has to be a string literal, because it is joined to "/src/skin" at compile time.
// The XML is read from this folder in the source tree; the image test alone also reads the linked
// package.
const std::string kSkinDir = LDX_SOURCE_DIR "/src/skin";

// Parses a file on its first request and keeps the document for the whole run, since the nodes the
// tests hold are only handles into it. std::map never moves its elements, so loading another skin
// leaves earlier references and nodes valid. A failed load is reported once, by the test that
// asked first; later callers get whatever document was left, without a second parse error.
const pugi::xml_document& Skin(const std::string& file) {
    static std::map<std::string, pugi::xml_document> cache;
    auto [it, fresh] = cache.try_emplace(file);
    if (fresh) {
        pugi::xml_parse_result result = it->second.load_file((kSkinDir + "/" + file).c_str());
        EXPECT_TRUE(result) << file << ": " << result.description() << " at " << result.offset;
    }
    return it->second;
}

// The name is compared in C++ and not put into the XPath text, so it needs no quoting there.
// Duplicates are all returned, which lets callers check how often a name occurs.
std::vector<pugi::xml_node> ByName(const std::string& file, const std::string& name) {
    std::vector<pugi::xml_node> found;
    for (const pugi::xpath_node& hit : Skin(file).select_nodes("//*[@name]"))
        if (name == hit.node().attribute("name").value()) found.push_back(hit.node());
    return found;
}

// Uses EXPECT because ASSERT works only in functions returning void. A missing control is
// therefore reported here and comes back as a null node, which callers must stop on themselves;
// with duplicates the failure is recorded and the first one is returned.
pugi::xml_node One(const std::string& file, const std::string& name) {
    std::vector<pugi::xml_node> nodes = ByName(file, name);
    EXPECT_EQ(nodes.size(), 1u) << file << ": control " << name;
    return nodes.empty() ? pugi::xml_node() : nodes.front();
}

// The search starts at the parent, so a control does not count as inside itself, and nesting at
// any depth counts. It ends above the document node, whose parent is null.
bool IsInside(pugi::xml_node node, const std::string& ancestorName) {
    for (pugi::xml_node p = node.parent(); p; p = p.parent())
        if (ancestorName == p.attribute("name").value()) return true;
    return false;
}

// Reads only the first 24 bytes: the 8-byte signature, then the length and type of the first
// chunk, 4 bytes each, then width at offset 16 and height at offset 20. Shorter data or another
// signature gives nullopt.
std::optional<std::pair<int, int>> PngSize(const std::string& bytes) {
    std::array<unsigned char, 24> head{};
    if (bytes.size() < head.size()) return std::nullopt;
    std::copy_n(bytes.begin(), head.size(), head.begin());
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), head.begin())) return std::nullopt;
    // PNG stores integers with the highest byte first, so 00 00 02 58 is 2 * 256 + 88 = 600. Each
    // byte is widened to an unsigned 32-bit value before the shift, as shifting a large byte by 24
    // in a plain int would reach the sign bit.
    auto be32 = [&](int at) {
        return static_cast<int>(std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
                                std::uint32_t{head[at + 2]} << 8 | std::uint32_t{head[at + 3]});
    };
    return std::make_pair(be32(16), be32(20));
}

// Splits a comma list such as "0,0,0,60" into {0, 0, 0, 60}. An empty field counts as 0, so "5,,7"
// gives {5, 0, 7} and an empty text gives {0}. The result thus has at least one element, and
// callers that need four values must check the size. Text that is not a number makes std::stoi
// throw, which fails the test.
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> out;
    std::string cur;
    // The added comma makes the last number end like the others; without it, that number would
    // stay in cur and be lost.
    for (char c : text + ",") {
        if (c == ',') {
            out.push_back(cur.empty() ? 0 : std::stoi(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

// key="value" or key='value' pairs, as used in image descriptions and in the
// value lists of <Default>.
std::map<std::string, std::string> Pairs(const std::string& text, char quote) {
    // Parsing stops at the first '=' that is not followed by the wanted quote. A bare file name
    // therefore yields an empty map, which the image test takes to mean that the whole text is the
    // name.
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (true) {
        size_t eq = text.find('=', at);
        if (eq == std::string::npos || eq + 1 >= text.size() || text[eq + 1] != quote) break;
        // The key begins after the nearest space before the '='; the first pair has no such space
        // and begins at 0. In file='a.png' the '=' is at 4 and the closing quote at 11, so the
        // value is the 11 - 4 - 2 = 5 characters from 6 on, and the next search starts at 12.
        size_t keyStart = text.find_last_of(' ', eq);
        keyStart = keyStart == std::string::npos ? 0 : keyStart + 1;
        size_t end = text.find(quote, eq + 2);
        if (end == std::string::npos) break;
        out[text.substr(keyStart, eq - keyStart)] = text.substr(eq + 2, end - eq - 2);
        at = end + 1;
    }
    return out;
}

// The where text names file, element, control and attribute for failure messages; description is
// the attribute value as written, either a bare file name or a list of single-quoted pairs.
struct ImageRef {
    std::string where;
    std::string description;
};

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test must come first: with a shorter s the unsigned subtraction would wrap around
    // and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Finds images by the attribute name's ending, so bkimage and shadowimage are both caught without
// a list of known attributes. An empty value is collected too and fails later in the image test.
std::vector<ImageRef> ImageRefs(const std::string& file) {
    std::vector<ImageRef> refs;
    for (const pugi::xpath_node& hit : Skin(file).select_nodes("//*")) {
        pugi::xml_node node = hit.node();
        std::string where = file + ": <" + std::string(node.name()) + " " + node.attribute("name").value() + ">";
        for (pugi::xml_attribute a : node.attributes()) {
            if (EndsWith(a.name(), "image")) refs.push_back({where + " " + a.name(), a.value()});
        }
        // A <Default> element packs attributes for other controls into its value text. The outer
        // pairs use double quotes, so an inner description such as file='a.png' passes through
        // whole and is split later with the single quote.
        if (std::string(node.name()) == "Default") {
            for (auto& [key, value] : Pairs(node.attribute("value").value(), '"'))
                if (EndsWith(key, "image")) refs.push_back({where + " " + key, value});
        }
    }
    return refs;
}

// Only the image test loops over this list. The other tests name their files in their own tables,
// so a new skin has to be added there as well.
const std::vector<std::string> kSkins = {"UserLogin.xml", "hexmere.xml", "publish.xml"};

TEST(SkinFiles, AreUtf8WindowsWithTheirFrame) {
    struct Case {
        const char* file;
        const char* size;
        const char* mininfo;  // nullptr: not set
        bool shadow;
    };
    const Case cases[] = {
        {"UserLogin.xml", "390,330", nullptr, true},
        {"hexmere.xml", "600,700", "600,700", false},
        {"publish.xml", "600,700", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The raw first line is read because the parsed document does not show how the file
        // begins. rfind with position 0 is a prefix test: anything may follow the encoding, but
        // nothing, not even a byte order mark, may precede the declaration.
        std::ifstream in(kSkinDir + "/" + c.file);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind(R"(<?xml version="1.0" encoding="utf-8")", 0), 0u) << first;

        pugi::xml_node root = Skin(c.file).document_element();
        // An ASSERT inside the loop leaves the whole test, so the files after a failing one are
        // not checked in that run.
        ASSERT_STREQ(root.name(), "Window");
        EXPECT_STREQ(root.attribute("size").value(), c.size);
        EXPECT_STREQ(root.attribute("caption").value(), "0,0,0,60");
        EXPECT_STREQ(root.attribute("roundcorner").value(), "3,3");
        // pugixml returns "" for a missing attribute as well as for an empty one, so absence is
        // tested on the attribute itself and not on its value.
        if (c.mininfo)
            EXPECT_STREQ(root.attribute("mininfo").value(), c.mininfo);
        else
            EXPECT_FALSE(root.attribute("mininfo"));
        // A missing showshadow reads as false, so windows without a shadow may simply leave it
        // out.
        EXPECT_EQ(root.attribute("showshadow").as_bool(), c.shadow);
        if (c.shadow) {
            EXPECT_STREQ(root.attribute("shadowimage").value(), "shadow_bkg.png");
            EXPECT_STREQ(root.attribute("shadowcorner").value(), "7,7,7,7");
        }
    }
}

TEST(SkinFiles, FontsAreTheOnesTheTextsAskFor) {
    struct Case {
        const char* file;
        int id;
        int size;
        bool bold;
    };
    const Case cases[] = {
        {"UserLogin.xml", 0, 16, false}, {"UserLogin.xml", 1, 13, false},
        {"UserLogin.xml", 2, 45, false}, {"UserLogin.xml", 3, 17, false},
        {"hexmere.xml", 0, 18, true},    {"hexmere.xml", 3, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " font " + std::to_string(c.id));
        // Only direct children of the window element are searched, and the id is matched as text,
        // hence the to_string.
        pugi::xml_node font = Skin(c.file).document_element().find_child_by_attribute(
            "Font", "id", std::to_string(c.id).c_str());
        ASSERT_TRUE(font);
        EXPECT_STREQ(font.attribute("name").value(), "微软雅黑");
        EXPECT_EQ(font.attribute("size").as_int(), c.size);
        // Missing bold and italic attributes read as false, so a plain font need not spell them
        // out.
        EXPECT_EQ(font.attribute("bold").as_bool(), c.bold);
        EXPECT_FALSE(font.attribute("italic").as_bool());
    }
}

// Every control a window looks up, with the element that gives it its kind.
TEST(SkinFiles, NamedControlsExistOnceWithTheirKind) {
    struct Case {
        const char* file;
        const char* name;
        const char* element;
    };
    // Names have to be unique within one file only: "ie" occurs in two skins, as WebBrowser in one
    // and WebBrowserEx in the other.
    const Case cases[] = {
        {"UserLogin.xml", "btnClose", "Button"},      {"UserLogin.xml", "verNormal", "VerticalLayout"},
        {"UserLogin.xml", "ver_login", "VerticalLayout"}, {"UserLogin.xml", "txt_name", "Edit"},
        {"UserLogin.xml", "txt_pwd", "Edit"},         {"UserLogin.xml", "btn_login", "Button"},
        {"UserLogin.xml", "btn_register", "Button"},  {"UserLogin.xml", "qq_login", "Button"},
        {"UserLogin.xml", "verQQ", "VerticalLayout"}, {"UserLogin.xml", "ie", "WebBrowser"},

        {"hexmere.xml", "btnClose", "Button"},        {"hexmere.xml", "verGame", "VerticalLayout"},
        {"hexmere.xml", "ie", "WebBrowserEx"},

        {"publish.xml", "btnClose", "Button"},        {"publish.xml", "optPub", "Option"},
        {"publish.xml", "optMod", "Option"},          {"publish.xml", "horAct", "HorizontalLayout"},
        {"publish.xml", "editActID", "Edit"},         {"publish.xml", "horUser", "HorizontalLayout"},
        {"publish.xml", "editUser", "Edit"},          {"publish.xml", "horPwd", "HorizontalLayout"},
        {"publish.xml", "editPwd", "Edit"},           {"publish.xml", "Android", "Option"},
        {"publish.xml", "Ios", "Option"},             {"publish.xml", "comArea", "Combo"},
        {"publish.xml", "horRoleName", "HorizontalLayout"}, {"publish.xml", "editRoleName", "Edit"},
        {"publish.xml", "redtHero", "RichEdit"},      {"publish.xml", "btnHero", "Button"},
        {"publish.xml", "verDetail", "VerticalLayout"}, {"publish.xml", "editProduct", "Edit"},
        {"publish.xml", "editLabel", "Edit"},         {"publish.xml", "editLabel_1", "Edit"},
        {"publish.xml", "editLabel_2", "Edit"},       {"publish.xml", "editLabel_3", "Edit"},
        {"publish.xml", "optAppYes", "Option"},       {"publish.xml", "optRankYes", "Option"},
        {"publish.xml", "editLimit", "Edit"},         {"publish.xml", "editMoney", "Edit"},
        {"publish.xml", "editDeposit", "Edit"},       {"publish.xml", "editTen", "Edit"},
        {"publish.xml", "editMorning", "Edit"},       {"publish.xml", "editNight", "Edit"},
        {"publish.xml", "editDay", "Edit"},           {"publish.xml", "editWeek", "Edit"},
        {"publish.xml", "editShort", "Edit"},         {"publish.xml", "editLong", "Edit"},
        {"publish.xml", "comStart", "Combo"},         {"publish.xml", "comEnd", "Combo"},
        {"publish.xml", "comPay", "Combo"},           {"publish.xml", "redtDesp", "RichEdit"},
        {"publish.xml", "btnUpload", "Button"},       {"publish.xml", "horPics", "HorizontalLayout"},
        {"publish.xml", "pic1", "Container"},           {"publish.xml", "pic2", "Container"},
        {"publish.xml", "pic3", "Container"},           {"publish.xml", "pic4", "Container"},
        {"publish.xml", "pic5", "Container"},           {"publish.xml", "btnPub", "Button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.name);
        pugi::xml_node node = One(c.file, c.name);
        ASSERT_TRUE(node);
        EXPECT_STREQ(node.name(), c.element);
    }
}

// Which rows a control belongs to decides what the mode switches hide.
TEST(SkinFiles, ControlsSitInTheRowsTheWindowsToggle) {
    struct Case {
        const char* file;
        const char* name;
        const char* container;
        bool inside;
    };
    // The false rows matter as much as the true ones. That the login window's "ie" is in verQQ but
    // not in verNormal also proves that verQQ is not nested in verNormal, so hiding the one does
    // not take the other with it.
    const Case cases[] = {
        {"UserLogin.xml", "txt_name", "ver_login", true},
        {"UserLogin.xml", "btn_login", "verNormal", true},
        {"UserLogin.xml", "ie", "verQQ", true},
        {"UserLogin.xml", "ie", "verNormal", false},
        {"hexmere.xml", "ie", "verGame", true},
        {"publish.xml", "editActID", "horAct", true},
        {"publish.xml", "editUser", "horUser", true},
        {"publish.xml", "editPwd", "horPwd", true},
        {"publish.xml", "editRoleName", "horRoleName", true},
        {"publish.xml", "editProduct", "verDetail", true},
        {"publish.xml", "editLabel_3", "verDetail", true},
        {"publish.xml", "comPay", "verDetail", true},
        {"publish.xml", "redtDesp", "verDetail", true},
        {"publish.xml", "btnUpload", "verDetail", true},
        {"publish.xml", "horPics", "verDetail", true},
        // Still needed in modify mode, which hides verDetail.
        {"publish.xml", "btnPub", "verDetail", false},
        {"publish.xml", "btnHero", "verDetail", false},
        {"publish.xml", "redtHero", "verDetail", false},
        {"publish.xml", "comArea", "verDetail", false},
        {"publish.xml", "horAct", "verDetail", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.name + " in " + c.container);
        pugi::xml_node node = One(c.file, c.name);
        ASSERT_TRUE(node);
        EXPECT_EQ(IsInside(node, c.container), c.inside);
    }
}

// What no window's code sets and the seller relies on: what is typed into a
// password field is never shown.
TEST(SkinFiles, PasswordFieldsAreMasked) {
    for (const auto& [file, name] : {std::pair{"UserLogin.xml", "txt_pwd"}, std::pair{"publish.xml", "editPwd"}}) {
        pugi::xml_node node = One(file, name);
        ASSERT_TRUE(node) << name;
        // A missing password attribute reads as false, so dropping it fails the check just as
        // setting it to false does.
        EXPECT_TRUE(node.attribute("password").as_bool()) << file << ": " << name;
    }
}

TEST(SkinFiles, LoginRowsShowTheirLabels) {
    for (const char* text : {"账号:", "密码:"}) {
        // find_node walks the whole tree and stops at the first match, or returns a null node, so
        // a changed label text shows up as a missing label.
        pugi::xml_node label = Skin("UserLogin.xml").find_node([&](pugi::xml_node n) {
            return std::string(n.name()) == "Label" && std::string(n.attribute("text").value()) == text;
        });
        ASSERT_TRUE(label) << text;
        EXPECT_STREQ(label.attribute("textcolor").value(), "#FFCCCCCC");
        // Font 0 of this skin is the size 16 entry that the font test pins; renumbering the fonts
        // affects both tests.
        EXPECT_STREQ(label.attribute("font").value(), "0");
    }
}

// A row whose label, unit or note lost its text or was hidden shows the seller
// an unlabelled box. The texts themselves are the skin's data, not restated
// here: every label of the windows shows a text or a picture and is not hidden
// by itself.
TEST(SkinFiles, EveryLabelShowsSomethingAndIsNotHidden) {
    for (const char* file : {"UserLogin.xml", "hexmere.xml", "publish.xml"}) {
        int labels = 0;
        for (const pugi::xpath_node& hit : Skin(file).select_nodes("//Label")) {
            const pugi::xml_node label = hit.node();
            ++labels;
            SCOPED_TRACE(std::string(file) + ": label " + std::to_string(labels) + " \"" +
                         label.attribute("text").value() + "\"");
            // Dereferencing value() looks at its first character, which is the terminating zero
            // for an empty or missing attribute. In the visibility checks below, as_bool(true)
            // treats a label without the attribute as shown, so lbl_busy must be hidden
            // explicitly.
            EXPECT_TRUE(*label.attribute("text").value() || *label.attribute("bkimage").value());
            // The hero-info window's reading text is shown only while the
            // role is read; every other label is always there.
            if (std::string(label.attribute("name").value()) == "lbl_busy")
                EXPECT_FALSE(label.attribute("visible").as_bool(true));
            else
                EXPECT_TRUE(label.attribute("visible").as_bool(true));
        }
        // Without this a file with no labels would pass, as the loop would have checked nothing.
        EXPECT_GT(labels, 0) << file;
    }
}

TEST(PublishSkin, OptionGroupsStartWithTheirFirstChoice) {
    struct Case {
        const char* group;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"groupway", {"发布账号", "修改账号"}},
        {"groupfen", {"安卓", "IOS"}},
        {"yyzl", {"允许", "不允许"}},
        {"pws", {"允许", "不允许"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> texts;
        std::vector<bool> selected;
        for (const pugi::xpath_node& hit : Skin("publish.xml").select_nodes("//Option")) {
            // Options of all groups come from one query, so the filter keeps those of the group
            // under test, wherever they sit in the form.
            if (std::string(hit.node().attribute("group").value()) != c.group) continue;
            texts.push_back(hit.node().attribute("text").value());
            selected.push_back(hit.node().attribute("selected").as_bool());
        }
        EXPECT_EQ(texts, c.texts);
        // This demands two options with only the first selected; none or both selected fails. The
        // parentheses keep the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(selected, (std::vector<bool>{true, false}));
    }
}

TEST(PublishSkin, CombosStartWithTheirItems) {
    struct Item {
        std::string text;
        std::string userdata;
        bool selected;
        // Comparing two vectors of Item needs this operator; text, userdata and selected must all
        // agree.
        bool operator==(const Item&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"comArea", {{"请选择大区", "", true}}},
        // The hour lists are filled when the window starts.
        {"comStart", {}},
        {"comEnd", {}},
        {"comPay", {{"关闭", "0", true}, {"开启", "1", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_node combo = One("publish.xml", c.name);
        ASSERT_TRUE(combo);
        std::vector<Item> items;
        // Every child counts as an item, so the combos listed with {} must have no children at all
        // in the file.
        for (pugi::xml_node child : combo.children()) {
            EXPECT_STREQ(child.name(), "ListLabelElement");
            items.push_back({child.attribute("text").value(), child.attribute("userdata").value(),
                             child.attribute("selected").as_bool()});
        }
        // Item has no printer for test output, so the vectors are compared inside EXPECT_TRUE and
        // the message gives the item count instead.
        EXPECT_TRUE(items == c.items) << "combo holds " << items.size() << " items";
    }
}

// Slot k is child k-1 of horPics and finds its number through its tag; its
// close button finds the slot as its parent.
TEST(PublishSkin, PictureSlotsAreHiddenInSlotOrderWithACloseButton) {
    pugi::xml_node row = One("publish.xml", "horPics");
    ASSERT_TRUE(row);
    int k = 0;
    for (pugi::xml_node slot : row.children()) {
        ++k;
        SCOPED_TRACE("slot " + std::to_string(k));
        EXPECT_STREQ(slot.name(), "Container");
        // Position, name and tag must agree: the third child has to be pic3 with tag 3. Reordering
        // the slots without renumbering them fails here.
        EXPECT_EQ(slot.attribute("name").value(), "pic" + std::to_string(k));
        EXPECT_EQ(slot.attribute("tag").as_int(), k);
        EXPECT_EQ(slot.attribute("width").as_int(), 90);
        // Compared as text because as_bool would also give false for a missing attribute, and the
        // slot has to be hidden explicitly.
        EXPECT_STREQ(slot.attribute("visible").value(), "false");

        // The children are copied into a vector so that they can be counted; the button must be
        // the slot's only child.
        std::vector<pugi::xml_node> buttons(slot.children().begin(), slot.children().end());
        ASSERT_EQ(buttons.size(), 1u);
        pugi::xml_node close = buttons.front();
        EXPECT_STREQ(close.name(), "Button");
        EXPECT_STREQ(close.attribute("name").value(), "close");
        EXPECT_TRUE(close.attribute("float").as_bool());
        // The four values are left, top, right and bottom. A right edge of 90 equals the slot
        // width checked above, so the button sits flush in the top right corner; changing the slot
        // width means changing this too.
        std::vector<int> pos = Numbers(close.attribute("pos").value());
        ASSERT_EQ(pos.size(), 4u);
        EXPECT_EQ(pos[1], 0) << "top edge";
        EXPECT_EQ(pos[2], 90) << "right edge";
        EXPECT_LT(pos[0], pos[2]);
        EXPECT_LT(pos[1], pos[3]);
    }
    EXPECT_EQ(k, 5);
    // Five slots with one button each already account for five, so any other control named "close"
    // in this file fails the count.
    EXPECT_EQ(ByName("publish.xml", "close").size(), 5u);
}

// The publish form is taller than the window and scrolls; a row without a fixed
// height or wider than the column collapses or runs under the scroll bar.
TEST(PublishSkin, ScrollingRowsHaveFixedHeightsAndFitTheColumn) {
    pugi::xml_node column = Skin("publish.xml").select_node("//VerticalLayout[@vscrollbar='true']").node();
    ASSERT_TRUE(column);
    // The size is "width,height", so the first number is the width, 600 for this window.
    const int windowWidth = Numbers(Skin("publish.xml").document_element().attribute("size").value())[0];
    const int border = column.parent().attribute("bordersize").as_int();
    const std::vector<int> inset = Numbers(column.attribute("inset").value());
    ASSERT_EQ(inset.size(), 4u);
    constexpr int kScrollBarWidth = 16;
    // Width left for a row once both borders, the left and right insets and the scroll bar are
    // taken off. With a border of 1 and side insets of 20, for example, it would be 600 - 2 - 20 -
    // 20 - 16 = 542.
    const int usable = windowWidth - 2 * border - inset[0] - inset[2] - kScrollBarWidth;

    // A lambda cannot name itself, so it receives itself as self. The return type is written out
    // because the recursive call needs it before it could be deduced.
    auto checkRows = [&](pugi::xml_node layout, auto& self) -> void {
        for (pugi::xml_node row : layout.children()) {
            SCOPED_TRACE(std::string(row.name()) + " " + row.attribute("name").value() + " " +
                         row.attribute("text").value());
            // A missing height reads as 0 and fails, which is how a row without a fixed height is
            // caught.
            EXPECT_GT(row.attribute("height").as_int(), 0);
            if (std::string(row.name()) == "HorizontalLayout") {
                int used = 0, count = 0;
                for (pugi::xml_node cell : row.children()) {
                    used += cell.attribute("width").as_int();
                    std::vector<int> pad = Numbers(cell.attribute("padding").value());
                    // A cell without padding gives the single value 0 from Numbers, so only a full
                    // list of four adds its left and right parts.
                    if (pad.size() == 4) used += pad[0] + pad[2];
                    ++count;
                }
                // The gap lies between cells only: three cells of 100 with a childpadding of 10
                // use 300 + 2 * 10 = 320. The max keeps an empty row from subtracting a gap.
                used += row.attribute("childpadding").as_int() * std::max(count - 1, 0);
                EXPECT_LE(used, usable);
            } else if (row.attribute("width")) {
                EXPECT_LE(row.attribute("width").as_int(), usable);
            }
            // Rows inside a nested vertical block are held to the same height rule and width limit
            // as the rows of the column itself.
            if (std::string(row.name()) == "VerticalLayout") self(row, self);
        }
    };
    checkRows(column, checkRows);

    // verDetail is a fixed-height block inside the scrolled column: its height
    // must hold all its rows.
    pugi::xml_node detail = One("publish.xml", "verDetail");
    ASSERT_TRUE(detail);
    int sum = 0, count = 0;
    for (pugi::xml_node row : detail.children()) {
        sum += row.attribute("height").as_int();
        ++count;
    }
    // Rows of 30, 30 and 40 with a childpadding of 10 need 100 + 2 * 10 = 120. The match is exact,
    // so adding, removing or resizing a row means updating the block's height in the skin as well.
    sum += detail.attribute("childpadding").as_int() * (count - 1);
    EXPECT_EQ(detail.attribute("height").as_int(), sum);
}

// The windows draw their images from the skin package linked into the program,
// not from the source folder: an image left out of the package is missing on
// screen.
TEST(SkinFiles, ImagesAreInThePackageAndHoldTheirSourceRectangles) {
    const kit::CZipPackage* package = kit::SkinPackage(131);
    // The loops below dereference the pointer, so the test must stop here when there is no
    // package.
    ASSERT_NE(package, nullptr);
    for (const std::string& file : kSkins) {
        std::vector<ImageRef> refs = ImageRefs(file);
        // Guards against a pass without any check, should the collection of image attributes find
        // nothing.
        EXPECT_FALSE(refs.empty()) << file;
        for (const ImageRef& ref : refs) {
            SCOPED_TRACE(ref.where + " = " + ref.description);
            std::map<std::string, std::string> parts = Pairs(ref.description, '\'');
            // When there are pairs but no file key, parts["file"] inserts and returns an empty
            // string, which the next line rejects.
            const std::string image = parts.empty() ? ref.description : parts["file"];
            ASSERT_FALSE(image.empty());
            std::optional<std::string> bytes = package->Read(image);
            ASSERT_TRUE(bytes) << image << " is not in the skin package";
            std::optional<std::pair<int, int>> size = PngSize(*bytes);
            ASSERT_TRUE(size) << image << " is not a PNG";
            auto [w, h] = *size;
            // Screens of scale 2 draw its double-size twin at the same logical
            // size, so the source rectangles and corners hold for both.
            const std::string twin = image.substr(0, image.rfind('.')) + "@2x" + image.substr(image.rfind('.'));
            std::optional<std::string> twinBytes = package->Read(twin);
            ASSERT_TRUE(twinBytes) << twin << " is not in the skin package";
            // PngSize returns an optional, and an empty one equals no pair, so a twin that is not
            // a PNG fails here too.
            EXPECT_EQ(PngSize(*twinBytes), std::make_pair(2 * w, 2 * h)) << twin << " is not twice " << image;
            // The area the corners are measured against: the whole image, unless a source
            // rectangle narrows it below.
            int sw = w, sh = h;
            if (parts.count("source")) {
                std::vector<int> s = Numbers(parts["source"]);
                ASSERT_EQ(s.size(), 4u);
                // The rectangle is left, top, right, bottom and must not be empty; right and
                // bottom may equal the image size. In a 90x22 image, 0,0,30,22 is valid and leaves
                // an area of 30x22.
                EXPECT_TRUE(0 <= s[0] && s[0] < s[2] && s[2] <= w && 0 <= s[1] && s[1] < s[3] && s[3] <= h)
                    << image << " is " << w << "x" << h;
                sw = s[2] - s[0];
                sh = s[3] - s[1];
            }
            if (parts.count("corner")) {
                std::vector<int> c = Numbers(parts["corner"]);
                ASSERT_EQ(c.size(), 4u);
                // Opposite corners may meet but not overlap: corner 5,5,5,5 needs an area of at
                // least 10x10.
                EXPECT_LE(c[0] + c[2], sw);
                EXPECT_LE(c[1] + c[3], sh);
            }
        }
    }
}

}  // namespace
