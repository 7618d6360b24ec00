/*
 * Holds the behaviour of the control tree's model. Skin attributes arrive as strings through
 * SetAttribute and become typed fields; clicks and typing arrive through Activate and TypeText,
 * which also send notifications to the window's handlers. Both reports and notifications go
 * through m_manager, so a tree not yet attached with SetManager changes silently. Each
 * SetAttribute override reads its own names and then calls its base, which keeps the raw string.
 * Values are stored before they are reported, so whoever reads the control back on a report finds
 * the new state.
 */
#include "kit/control.h"

#include <algorithm>
#include <cstdlib>

#include "text/encoding.h"

namespace kit {

namespace {

// Reads the leading decimal number and ignores the rest: "12px" gives 12, while "" and "abc" give
// 0.
int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

std::uint32_t ParseColor(const std::string& text) {
    std::string t = text;
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    // The prefix must go before the digits are counted below: "0xFF8800" is eight characters long
    // and would otherwise pass for a colour with alpha.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
    std::uint32_t value = static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 16));
    // Six digits or fewer carry no alpha, so the colour is made opaque: "#FF8800" becomes
    // 0xFFFF8800, while "#80FF8800" keeps its alpha of 0x80. Empty text gives opaque black.
    if (t.size() <= 6) value |= 0xFF000000u;
    return value;
}

RECT ParseRect(const std::string& text) {
    RECT r;
    int* fields[] = {&r.left, &r.top, &r.right, &r.bottom};
    // Sides are separated by commas; missing ones stay 0.
    std::size_t at = 0;
    for (int i = 0; i < 4 && at < text.size(); ++i) {
        // After the last comma find returns npos, which min turns into the end of the text. An
        // empty side reads as 0 but still takes its place: "1,,3" gives left 1, top 0, right 3.
        const std::size_t end = std::min(text.find(',', at), text.size());
        *fields[i] = ToInt(text.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

bool ParseBool(const std::string& text) { return EqualsNoCase(text, "true") || text == "1"; }

// ---------------------------------------------------------------- CControlUI

CControlUI::~CControlUI() = default;

// Each override tests its own element name and then asks its base, so a Button also answers to
// "Label" and "Control". The pointer is the matching class's this as a bare void*, so the caller
// must cast it to exactly that class.
void* CControlUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Control") ? this : nullptr;
}

void CControlUI::Changed(Change what) {
    if (m_manager) m_manager->ControlChanged(this, what);
}

void CControlUI::SetText(const std::u16string& text) {
    if (m_text == text) return;
    m_text = text;
    Changed(Change::Text);
}

bool CControlUI::IsShown() const {
    for (const CControlUI* c = this; c; c = c->m_parent)
        if (!c->m_visible) return false;
    return true;
}

void CControlUI::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    Changed(Change::Visible);
}

void CControlUI::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    Changed(Change::Enabled);
}

// Attaches the whole subtree: every child gets the same manager and this control as its parent,
// and passes it on. Add relies on this, so a branch built on its own starts reporting once it
// joins an attached tree.
void CControlUI::SetManager(IControlManager* manager, CControlUI* parent) {
    m_manager = manager;
    m_parent = parent;
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetManager(manager, this);
}

void CControlUI::SetAttribute(const std::string& name, const std::string& value) {
    // The raw string is kept for unknown names too. SetText, SetVisible and SetEnabled do not
    // write here, so GetAttribute gives the attribute as last written, not the current state.
    m_attributes[name] = value;
    if (name == "name") {
        m_name = value;
    } else if (name == "text") {
        m_text = Utf8ToWideString(value);
    } else if (name == "visible") {
        m_visible = ParseBool(value);
    } else if (name == "enabled") {
        m_enabled = ParseBool(value);
    } else if (name == "float") {
        m_float = ParseBool(value);
    } else if (name == "pos") {
        m_pos = ParseRect(value);
        // The rectangle gives a size only where none is set: "10,20,110,50" yields width 100 and
        // height 30. A nonzero width or height attribute wins whether it comes before or after
        // pos.
        if (m_width == 0) m_width = m_pos.Width();
        if (m_height == 0) m_height = m_pos.Height();
    } else if (name == "width") {
        m_width = ToInt(value);
    } else if (name == "height") {
        m_height = ToInt(value);
    } else if (name == "padding") {
        m_padding = ParseRect(value);
    } else if (name == "tag") {
        m_tag = ToInt(value);
    } else if (name == "userdata") {
        m_userData = Utf8ToWideString(value);
    }
    // Every name is reported as Attribute, even text, visible and enabled, which have kinds of
    // their own when changed through their setters.
    if (m_manager) Changed(Change::Attribute);
}

std::string CControlUI::GetAttribute(const std::string& name) const {
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? std::string() : it->second;
}

// The image has no field of its own; it lives in the attribute map as UTF-8, so code and skin set
// it the same way and both report an Attribute change.
void CControlUI::SetBkImage(const std::u16string& image) { SetAttribute("bkimage", ToUtf8(image)); }

std::u16string CControlUI::GetBkImage() const { return Utf8ToWideString(GetAttribute("bkimage")); }

bool CControlUI::HasAttribute(const std::string& name) const { return m_attributes.count(name) != 0; }

bool CControlUI::Activate() { return false; }

// -------------------------------------------------------------- containers

void* CContainerUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Container") ? this : CControlUI::GetInterface(name);
}

// Null for an index out of range, which callers use: a combo with nothing selected asks for item
// -1.
CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

// Takes ownership. The child is attached before it is stored, and the report comes last, so the
// backend finds it in the list with its parent and manager set.
bool CContainerUI::Add(std::unique_ptr<CControlUI> control) {
    if (!control) return false;
    control->SetManager(m_manager, this);
    m_items.push_back(std::move(control));
    Changed(Change::Children);
    return true;
}

bool CContainerUI::RemoveAll() {
    // The children are destroyed before the report goes out, so raw pointers to them are already
    // invalid by then.
    m_items.clear();
    Changed(Change::Children);
    return true;
}

void CContainerUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "inset") m_inset = ParseRect(value);
    CControlUI::SetAttribute(name, value);
}

void* CVerticalLayoutUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "VerticalLayout") ? this : CContainerUI::GetInterface(name);
}

void* CHorizontalLayoutUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "HorizontalLayout") ? this : CContainerUI::GetInterface(name);
}

// ------------------------------------------------------ label, button, option

void* CLabelUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Label") ? this : CControlUI::GetInterface(name);
}

void* CButtonUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Button") ? this : CLabelUI::GetInterface(name);
}

// A hidden or disabled button ignores the click, also when only an ancestor is hidden. Without a
// manager the click still counts as handled, but nobody is notified.
bool CButtonUI::Activate() {
    if (!IsShown() || !IsEnabled()) return false;
    if (m_manager) m_manager->SendNotify(this, "click");
    return true;
}

void* COptionUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Option") ? this : CButtonUI::GetInterface(name);
}

void COptionUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "group") {
        m_group = value;
    } else if (name == "selected") {
        // Sets the field directly: unlike Selected, this neither clears the rest of the group nor
        // sends "selectchanged".
        m_selected = ParseBool(value);
    }
    CButtonUI::SetAttribute(name, value);
}

void COptionUI::SetGroup(const std::string& group) { m_group = group; }

void COptionUI::Selected(bool selected) {
    if (m_selected == selected) return;
    // Stored before the others are cleared, so the group passes through a moment with two selected
    // options but never one with none. The nested Selected(false) calls skip the group loop, which
    // ends the recursion. With A selected, selecting B notifies for A first and then for B.
    m_selected = selected;
    if (m_manager && selected && !m_group.empty()) {
        for (COptionUI* other : m_manager->OptionGroup(m_group))
            if (other != this && other->m_selected) other->Selected(false);
    }
    Changed(Change::Selection);
    if (m_manager) m_manager->SendNotify(this, "selectchanged");
}

bool COptionUI::Activate() {
    // "click" is sent before the selection changes. A grouped option can only be switched on by a
    // click, and clicking the selected one changes nothing; an option without a group toggles.
    if (!CButtonUI::Activate()) return false;
    if (!m_group.empty())
        Selected(true);
    else
        Selected(!m_selected);
    return true;
}

// -------------------------------------------------------------------- edits

void CEditBehaviour::ReadEditAttribute(const std::string& name, const std::string& value) {
    if (name == "maxchar") {
        // Text that does not start with a number reads as 0, which means no limit.
        m_maxChar = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (name == "readonly") {
        m_readOnly = ParseBool(value);
    } else if (name == "tipvalue") {
        m_tipValue = Utf8ToWideString(value);
    } else if (name == "tipvaluecolor") {
        m_tipValueColor = ParseColor(value);
    }
}

bool CEditBehaviour::Accepts(const CControlUI& edit) const {
    return edit.IsShown() && edit.IsEnabled() && !m_readOnly;
}

void CEditBehaviour::Enter(CControlUI& edit, std::u16string typed) const {
    if (m_maxChar > 0 && typed.size() > m_maxChar) {
        // With a limit of 5 and a surrogate pair in units 4 and 5, counted from 0, typed[4] is the
        // high half and the cut moves back to 4. The limit is at least 1 here, so cut - 1 is a
        // valid index.
        std::size_t cut = m_maxChar;
        // Never leave half of a surrogate pair behind.
        if (typed[cut - 1] >= 0xD800 && typed[cut - 1] <= 0xDBFF) --cut;
        typed.resize(cut);
    }
    // Compared before SetText overwrites the old text. SetText reports only to the backend;
    // "textchanged" is sent from here, so text set by the program does not raise it.
    const bool changed = typed != edit.GetText();
    edit.SetText(typed);
    if (changed && edit.GetManager()) edit.GetManager()->SendNotify(&edit, "textchanged");
}

void* CEditUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Edit") ? this : CLabelUI::GetInterface(name);
}

void CEditUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "password") {
        m_password = ParseBool(value);
    } else if (name == "numberonly") {
        m_numberOnly = ParseBool(value);
    } else {
        ReadEditAttribute(name, value);
    }
    // Runs for the names handled above as well, so the raw value is stored and the change reported
    // once the typed fields are set.
    CLabelUI::SetAttribute(name, value);
}

void CEditUI::SetTipValue(const std::u16string& tip) {
    m_tipValue = tip;
    Changed(Change::Attribute);
}

void CEditUI::SetTipValueColor(std::uint32_t argb) {
    m_tipValueColor = argb;
    Changed(Change::Attribute);
}

// Hides the behaviour's setter of the same name, which is not virtual and reports nothing; a call
// through CEditBehaviour changes the flag silently.
void CEditUI::SetReadOnly(bool readOnly) {
    if (IsReadOnly() == readOnly) return;
    CEditBehaviour::SetReadOnly(readOnly);
    Changed(Change::Attribute);
}

// The text replaces the edit's whole content. Digits are filtered before Enter applies the limit,
// so refused characters do not use it up: "12a34" with maxchar 4 gives "1234", not "123".
bool CEditUI::TypeText(const std::u16string& text) {
    if (!Accepts(*this)) return false;
    std::u16string typed;
    for (char16_t c : text) {
        // A digits-only edit refuses every other key the seller presses.
        if (m_numberOnly && (c < u'0' || c > u'9')) continue;
        typed.push_back(c);
    }
    Enter(*this, std::move(typed));
    return true;
}

void* CRichEditUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "RichEdit") ? this : CContainerUI::GetInterface(name);
}

void CRichEditUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "multiline")
        m_multiLine = ParseBool(value);
    else
        ReadEditAttribute(name, value);
    CContainerUI::SetAttribute(name, value);
}

bool CRichEditUI::TypeText(const std::u16string& text) {
    if (!Accepts(*this)) return false;
    std::u16string typed = text;
    // Line breaks go before Enter counts the length, so they do not use up maxchar.
    if (!m_multiLine) typed.erase(std::remove(typed.begin(), typed.end(), u'\n'), typed.end());
    Enter(*this, std::move(typed));
    return true;
}

// ------------------------------------------------------------------- combos

void* CListLabelElementUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "ListLabelElement") ? this : CLabelUI::GetInterface(name);
}

void* CComboUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "Combo") ? this : CContainerUI::GetInterface(name);
}

void CComboUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "dropboxsize") {
        // Borrows the four-sided parser for two numbers: "0,200" gives cx 0 and cy 200.
        RECT r = ParseRect(value);
        m_dropBoxSize = SIZE{r.left, r.top};
    } else if (name == "scrollselect") {
        m_scrollSelect = ParseBool(value);
    }
    CContainerUI::SetAttribute(name, value);
}

std::u16string CComboUI::GetText() const {
    CControlUI* item = GetItemAt(m_curSel);
    return item ? item->GetText() : std::u16string();
}

bool CComboUI::SelectItem(int index, bool notify) {
    // The current index succeeds without a report or notification, so -1 is accepted only while
    // nothing is selected. Other indexes outside the list are refused and leave the selection
    // alone.
    if (index == m_curSel) return true;
    if (index < 0 || index >= GetCount()) return false;
    const int old = m_curSel;
    m_curSel = index;
    Changed(Change::Selection);
    // Handlers get the new index in wParam and the previous one in lParam, which is -1 for the
    // first selection.
    if (notify && m_manager)
        m_manager->SendNotify(this, "itemselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    return true;
}

// Text and user data are set while the item has no manager, so the backend hears of one Children
// change and no separate Text change.
bool CComboUI::AddItem(const std::u16string& text, const std::u16string& userData) {
    auto item = std::make_unique<CListLabelElementUI>();
    item->SetText(text);
    item->SetUserData(userData);
    return Add(std::move(item));
}

}  // namespace kit
