/*
 * Turns live controls into text a transcript or a condition can use. DescribeControl decides which
 * attributes a control has and in what order; DumpControls walks a window's tree and turns each
 * description into JSON; DumpLine wraps the list with the window's state, and Dump hands the line
 * to the recorder. The picture of a window takes a separate path and writes no event. No state is
 * kept here: each call looks the window up by name and reads it as it is at that moment.
 */
#include "automation/model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "automation/recorder.h"
#include "automation/seller.h"
#include "automation/transcript.h"
#include "kit/backend_select.h"
#include "kit/webbrowser.h"
#include "kit/window.h"
#include "text/encoding.h"

namespace kit::automation {

// Takes the first interface in table order that the control answers to, so moving a row changes
// the kind: with Label ahead of Edit, an edit would be described as a label and lose its tiptext
// and maxchar. The control must not be null.
std::string ControlKind(CControlUI* control) {
    // Most derived first: an option is a button, an edit a label, a rich edit
    // and a combo are containers.
    static const std::pair<const char*, const char*> kinds[] = {
        {"Option", "option"}, {"Button", "button"},     {"RichEdit", "richedit"}, {"Edit", "edit"},
        {"Combo", "combo"},   {"WebBrowser", "browser"}, {"Label", "label"},       {"Container", "layout"},
    };
    for (const auto& [iface, kind] : kinds)
        if (control->GetInterface(iface)) return kind;
    // A control that answers to none of the interfaces is plain; DescribeControl gives it bkimage
    // and tag.
    return "control";
}

namespace {

ControlAttribute StringAttribute(const char* name, const std::string& value) { return {name, value, value}; }
ControlAttribute BoolAttribute(const char* name, bool value) { return {name, value, value ? "true" : "false"}; }
// Keeps the number for the JSON and its decimal text for conditions: 50 is held as 50 and as "50".
ControlAttribute NumberAttribute(const char* name, long long value) { return {name, value, std::to_string(value)}; }
// Eight hex digits with the alpha first and leading zeros kept: 0x80FF becomes "#000080FF".
std::string Colour(std::uint32_t argb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(argb));
    return buf;
}
// One '*' per character (a surrogate pair is one).
std::string Masked(const std::u16string& text) {
    std::string out;
    // Skips the second half of a surrogate pair, so "a" followed by one emoji, three units in all,
    // gives "**".
    for (char16_t c : text)
        if (c < 0xDC00 || c > 0xDFFF) out.push_back('*');
    return out;
}

// Kept by hand beside DescribeControl: an attribute added there must be added here too, or
// IsControlAttributeName denies a name that dumps contain.
const char* const kAttributeNames[] = {"name",    "kind",     "text",     "visible",  "enabled", "tiptext",
                                       "tipcolor", "maxchar", "readonly", "selected", "group",   "items",
                                       "index",   "bkimage",  "tag",      "url"};

}  // namespace

bool IsControlAttributeName(const std::string& name) {
    return std::find(std::begin(kAttributeNames), std::end(kAttributeNames), name) != std::end(kAttributeNames);
}

// The order of the push_back calls is the order of the attributes in a dump, so moving one changes
// the transcript. The first five go to each control; the rest depend on its kind.
std::vector<ControlAttribute> DescribeControl(CControlUI* control) {
    const std::string kind = ControlKind(control);
    std::vector<ControlAttribute> out;
    out.push_back(StringAttribute("name", control->GetName()));
    out.push_back(StringAttribute("kind", kind));
    auto* edit = static_cast<CEditUI*>(control->GetInterface("Edit"));
    // Masking happens before the attribute is built, so both its value and its text hold only the
    // stars.
    const bool secret = kind == "edit" && edit && edit->IsPasswordMode();
    out.push_back(StringAttribute("text", secret ? Masked(control->GetText()) : ToUtf8(control->GetText())));
    out.push_back(BoolAttribute("visible", control->IsVisible()));
    out.push_back(BoolAttribute("enabled", control->IsEnabled()));
    // The kind is "edit" only when the control answered to that interface, so the pointer is not
    // null in this branch.
    if (kind == "edit") {
        out.push_back(StringAttribute("tiptext", ToUtf8(edit->GetTipValue())));
        out.push_back(StringAttribute("tipcolor", Colour(edit->GetTipValueColor())));
        out.push_back(NumberAttribute("maxchar", edit->GetMaxChar()));
        out.push_back(BoolAttribute("readonly", edit->IsReadOnly()));
    } else if (kind == "richedit") {
        auto* rich = static_cast<CRichEditUI*>(control->GetInterface("RichEdit"));
        out.push_back(StringAttribute("tiptext", ToUtf8(rich->GetTipValue())));
        out.push_back(StringAttribute("tipcolor", Colour(rich->GetTipValueColor())));
        out.push_back(NumberAttribute("maxchar", rich->GetMaxChar()));
        out.push_back(BoolAttribute("readonly", rich->IsReadOnly()));
    } else if (kind == "option") {
        auto* option = static_cast<COptionUI*>(control->GetInterface("Option"));
        out.push_back(BoolAttribute("selected", option->IsSelected()));
        out.push_back(StringAttribute("group", option->GetGroup()));
    } else if (kind == "combo") {
        auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo"));
        std::vector<std::string> items;
        std::string text;
        for (int i = 0; i < combo->GetCount(); ++i) {
            items.push_back(ToUtf8(combo->GetItemAt(i)->GetText()));
            // The separator goes before each item but the first: "A" and "B" give "A|B", and an
            // empty combo gives an empty text.
            text += (i ? "|" : "") + items.back();
        }
        out.push_back({"items", std::move(items), text});
        out.push_back(NumberAttribute("index", combo->GetCurSel()));
    } else if (kind == "control") {
        out.push_back(StringAttribute("bkimage", ToUtf8(control->GetBkImage())));
        out.push_back(NumberAttribute("tag", control->GetTag()));
    } else if (kind == "layout" && !control->GetBkImage().empty()) {
        // A layout showing a picture (a screenshot slot): which one. Layouts
        // without one describe as they always have.
        out.push_back(StringAttribute("bkimage", ToUtf8(control->GetBkImage())));
    } else if (kind == "browser") {
        // The address of the document shown; a browser that never loaded has none
        // (asking would make its engine).
        auto* browser = static_cast<CWebBrowserUI*>(control->GetInterface("WebBrowser"));
        out.push_back(StringAttribute("url", browser->HasEngine() ? browser->GetLocationUrl() : std::string()));
    }
    return out;
}

namespace {

// The type held in the variant picks the overload, so a boolean or number stays one in the JSON
// instead of becoming a string. A type added to the variant needs an overload here.
CJson AttributeJson(const ControlAttribute& attribute) {
    struct ToJson {
        CJson operator()(const std::string& text) const { return CJson::Text(text); }
        CJson operator()(bool flag) const { return CJson::Bool(flag); }
        CJson operator()(long long number) const { return CJson::Number(number); }
        CJson operator()(const std::vector<std::string>& items) const {
            CJson list = CJson::Array();
            for (const std::string& item : items) list.Append(CJson::Text(item));
            return list;
        }
    };
    return std::visit(ToJson{}, attribute.value);
}

// A control without a name is left out, but its children are still visited. The result is one flat
// list, parent before children, with no trace of the nesting.
void DumpControls(CControlUI* control, CJson& out) {
    if (!control) return;
    if (!control->GetName().empty()) {
        CJson described = CJson::Object();
        for (const ControlAttribute& attribute : DescribeControl(control))
            described.Add(attribute.name.c_str(), AttributeJson(attribute));
        out.Append(std::move(described));
    }
    for (int i = 0; i < control->GetCount(); ++i) DumpControls(control->GetItemAt(i), out);
}

}  // namespace

std::string DumpLine(const std::string& window) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return {};
    CJson controls = CJson::Array();
    // Only a WindowImplBase has a control tree to walk; another kind of window is dumped with an
    // empty controls list.
    if (auto* skinned = dynamic_cast<WindowImplBase*>(wnd)) DumpControls(skinned->PaintManager().GetRoot(), controls);
    CJson line = EventLine("dump");
    line.Add("window", CJson::Text(window)).Add("visible", CJson::Bool(wnd->IsVisible()));
    // Said only while it is so: a window at rest dumps as it always has.
    if (wnd->HasBusyPointer()) line.Add("busy", CJson::Bool(true));
    return line.Add("controls", std::move(controls)).Print();
}

bool Dump(const std::string& window, std::string* why) {
    // Looked up here first because DumpLine gives no reason for a missing window, only an empty
    // line.
    if (!FindWindow(window, why)) return false;
    AppendToTranscript(DumpLine(window));
    return true;
}

bool Screenshot(const std::string& window, const std::string& name, std::string* why) {
    // The window is checked before the settings, so a wrong name fails even in a run that takes no
    // pictures.
    CWindowWnd* wnd = FindWindow(window, why);
    if (!wnd) return false;
    const char* dir = std::getenv("LDX_SCREENSHOT_DIR");
    if (!dir || !*dir || !ShowsWindows()) return true;
    // A directory that could not be made is not reported here; it shows as a failed save below.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::string path = std::string(dir) + "/" + name + ".png";
    if (SaveWindowPicture(wnd, path)) return true;
    if (why) *why = "could not save a picture of " + window + " to " + path;
    return false;
}

}  // namespace kit::automation
