/*
 * Turns a skin's XML into a tree of controls. Create reads the Window attributes into the manager,
 * then walks the children in document order: fonts and defaults go to the manager, and the first
 * control element becomes the root, built recursively by BuildNode. Because of that order, a
 * Default affects only controls that come after it. On failure the caller gets null, while the
 * manager keeps what was read up to then.
 */
#include "kit/builder.h"

#include <pugixml.hpp>

#include "kit/paint_manager.h"
#include "kit/webbrowser.h"
#include "text/encoding.h"

namespace kit {

// Compares names without regard to case. Null means the name is not one of the kit's own, which
// lets BuildNode ask the callback next; a callback therefore cannot replace a built-in control.
std::unique_ptr<CControlUI> CreateKitControl(const std::string& className) {
    const std::string& n = className;
    if (EqualsNoCase(n, "Control")) return std::make_unique<CControlUI>();
    if (EqualsNoCase(n, "Container")) return std::make_unique<CContainerUI>();
    if (EqualsNoCase(n, "VerticalLayout")) return std::make_unique<CVerticalLayoutUI>();
    if (EqualsNoCase(n, "HorizontalLayout")) return std::make_unique<CHorizontalLayoutUI>();
    if (EqualsNoCase(n, "Label") || EqualsNoCase(n, "Text")) return std::make_unique<CLabelUI>();
    if (EqualsNoCase(n, "Button")) return std::make_unique<CButtonUI>();
    if (EqualsNoCase(n, "Option")) return std::make_unique<COptionUI>();
    if (EqualsNoCase(n, "Edit")) return std::make_unique<CEditUI>();
    if (EqualsNoCase(n, "RichEdit")) return std::make_unique<CRichEditUI>();
    if (EqualsNoCase(n, "Combo")) return std::make_unique<CComboUI>();
    if (EqualsNoCase(n, "ListLabelElement")) return std::make_unique<CListLabelElementUI>();
    if (EqualsNoCase(n, "WebBrowser")) return std::make_unique<CWebBrowserUI>();
    return nullptr;
}

// Applies a list of name="value" pairs in order. Either quote character may enclose a value, so
// the other one can appear inside it; there is no escape. Malformed text ends the loop quietly,
// and pairs before it stay applied. Spaces are skipped only before a name: one before the equals
// sign becomes part of the name, and one after it ends the parsing.
void ApplyAttributeList(CControlUI* control, const std::string& list) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\n')) ++i;
        std::size_t eq = list.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = list.substr(i, eq - i);
        std::size_t open = eq + 1;
        if (open >= list.size()) break;
        char quote = list[open];
        if (quote != '"' && quote != '\'') break;
        std::size_t close = list.find(quote, open + 1);
        if (close == std::string::npos) break;
        // For width="80", open is 6 and close is 9, so two characters from position 7 are taken:
        // 80.
        control->SetAttribute(name, list.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

namespace {

// What one build passes down its recursion. why is set where the failure occurs and travels up
// unchanged, so it names the innermost element at fault.
struct Context {
    IDialogBuilderCallback* callback;
    CPaintManagerUI* manager;
    std::string why;
};

std::unique_ptr<CControlUI> BuildNode(const pugi::xml_node& node, Context& ctx) {
    const std::string className = node.name();
    std::unique_ptr<CControlUI> control = CreateKitControl(className);
    // The control takes ownership of the pointer the callback returns.
    if (!control && ctx.callback) control.reset(ctx.callback->CreateControl(className));
    if (!control) {
        ctx.why = "unknown skin element <" + className + ">";
        return nullptr;
    }
    // Shared looks first, so the element's own attributes win.
    auto def = ctx.manager->m_defaults.find(className);
    if (def != ctx.manager->m_defaults.end()) ApplyAttributeList(control.get(), def->second);
    for (const pugi::xml_attribute& attr : node.attributes()) control->SetAttribute(attr.name(), attr.value());

    auto* container = static_cast<CContainerUI*>(control->GetInterface("Container"));
    int selectedItem = -1;
    for (const pugi::xml_node& child : node.children()) {
        // Text and comments are passed over, so even a control that holds no children may have
        // them inside its element.
        if (child.type() != pugi::node_element) continue;
        if (!container) {
            ctx.why = "<" + className + "> cannot hold <" + child.name() + ">";
            return nullptr;
        }
        auto item = BuildNode(child, ctx);
        // Returning here also frees this control and the children already added, as unique
        // pointers own them.
        if (!item) return nullptr;
        // The count is read before Add, so it equals the index the item is about to get: with two
        // items present, the third is 2. If several are marked selected, the last one wins.
        if (item->GetInterface("ListLabelElement") && ParseBool(item->GetAttribute("selected")))
            selectedItem = container->GetCount();
        container->Add(std::move(item));
    }
    // Selection waits until all the children are in.
    if (auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo")); combo && selectedItem >= 0)
        combo->SelectItem(selectedItem);
    return control;
}

// Borrows the rectangle parser and keeps the first two fields, left and top, as width and height.
SIZE ParseSize(const std::string& text) {
    RECT r = ParseRect(text);
    return SIZE{r.left, r.top};
}

}  // namespace

std::unique_ptr<CControlUI> CDialogBuilder::Create(const std::string& xml, IDialogBuilderCallback* callback,
                                                   CPaintManagerUI* manager, std::string* why) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        if (why) *why = std::string("skin is not well-formed XML: ") + parsed.description();
        return nullptr;
    }
    pugi::xml_node window = doc.child("Window");
    if (!window) {
        if (why) *why = "skin has no <Window> element";
        return nullptr;
    }
    for (const pugi::xml_attribute& attr : window.attributes()) {
        const std::string name = attr.name();
        // Every attribute is kept as text under its name; the four tested below are also stored in
        // parsed form.
        manager->m_windowAttributes[name] = attr.value();
        if (name == "size") manager->m_initSize = ParseSize(attr.value());
        else if (name == "mininfo") manager->m_minInfo = ParseSize(attr.value());
        else if (name == "caption") manager->m_caption = ParseRect(attr.value());
        else if (name == "roundcorner") manager->m_roundCorner = ParseSize(attr.value());
    }
    Context ctx{callback, manager, {}};
    std::unique_ptr<CControlUI> root;
    for (const pugi::xml_node& node : window.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string name = node.name();
        if (name == "Font") {
            FontInfo font;
            // A font without an id gets the number of fonts stored so far, so after two fonts the
            // next is 2. A repeated id replaces the earlier font.
            font.id = node.attribute("id").as_int(static_cast<int>(manager->m_fonts.size()));
            font.name = node.attribute("name").as_string();
            font.size = node.attribute("size").as_int(12);
            font.bold = ParseBool(node.attribute("bold").as_string());
            font.italic = ParseBool(node.attribute("italic").as_string());
            manager->m_fonts[font.id] = font;
        } else if (name == "Default") {
            manager->m_defaults[node.attribute("name").as_string()] = node.attribute("value").as_string();
        } else if (name == "Image" || name == "Style") {
            // Drawing resources only; the backends read images by file name.
        } else if (!root) {
            // Later control elements are skipped unbuilt once a root exists, but fonts and
            // defaults after it are still read.
            root = BuildNode(node, ctx);
            if (!root) {
                if (why) *why = ctx.why;
                return nullptr;
            }
        }
    }
    if (!root) {
        if (why) *why = "skin has no controls";
        return nullptr;
    }
    return root;
}

}  // namespace kit
