#pragma once
// The control tree: the model every backend shows. A control's text,
// visibility, enabled state, items, selection and skin attributes live here;
// a backend only mirrors them and feeds the seller's input back.

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/types.h"

namespace kit {

class CControlUI;
class COptionUI;

struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    // A skin may give any int for a side; the difference is taken in 64 bits
    // and held to the int range rather than overflowing.
    int Width() const { return Span(left, right); }
    int Height() const { return Span(top, bottom); }
    bool operator==(const RECT&) const = default;

private:
    static int Span(int from, int to) {
        const long long span = static_cast<long long>(to) - from;
        return static_cast<int>(std::clamp<long long>(span, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
    }
};
struct SIZE {
    int cx = 0, cy = 0;
};

// What changed in a control, so a backend can update just that.
// What changed in a control, for the backend to show. Reveal changes nothing
// in the model: it asks the backend to scroll the control into view.
enum class Change { Text, Visible, Enabled, Items, Selection, Attribute, Children, Reveal };

// A font the skin declares.
struct FontInfo {
    int id = 0;
    std::string name;
    int size = 12;
    bool bold = false;
    bool italic = false;
};

// What a control tree reports to: the paint manager of the window that holds
// it (kit/window.h). The tree knows it only through this, so the model does
// not reach up into the windows that show it.
class IControlManager {
public:
    // The window that holds the tree.
    virtual CWindowWnd* GetWindow() const = 0;
    // A notification to the window's handlers ("click", "textchanged", ...).
    virtual void SendNotify(CControlUI* control, const std::string& type, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
    // A change for the backend to show.
    virtual void ControlChanged(CControlUI* control, Change what) = 0;
    // Options of one group, in tree order.
    virtual std::vector<COptionUI*> OptionGroup(const std::string& group) const = 0;
    // The fonts the skin declares, by id.
    virtual const std::map<int, FontInfo>& Fonts() const = 0;

protected:
    ~IControlManager() = default;
};

class CControlUI {
public:
    CControlUI() = default;
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // The element name of the skin ("Button", "Edit", ...) and an interface lookup
    // by that name, compared without regard to case.
    virtual std::string GetClass() const { return "Control"; }
    virtual void* GetInterface(const std::string& name);

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    virtual std::u16string GetText() const { return m_text; }
    virtual void SetText(const std::u16string& text);

    bool IsVisible() const { return m_visible; }
    // Visible and every ancestor visible.
    bool IsShown() const;
    virtual void SetVisible(bool visible = true);
    bool IsEnabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled = true);

    int GetTag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    const std::u16string& GetUserData() const { return m_userData; }
    void SetUserData(const std::u16string& data) { m_userData = data; }

    CControlUI* GetParent() const { return m_parent; }
    IControlManager* GetManager() const { return m_manager; }
    void SetManager(IControlManager* manager, CControlUI* parent);

    // Skin attributes. Known ones are interpreted; every attribute is also kept
    // as written so a backend can draw from it.
    virtual void SetAttribute(const std::string& name, const std::string& value);
    std::string GetAttribute(const std::string& name) const;
    bool HasAttribute(const std::string& name) const;
    const std::map<std::string, std::string>& Attributes() const { return m_attributes; }

    // The background image: a file of the skin package, or an absolute path of
    // a file on disk (a picked screenshot).
    void SetBkImage(const std::u16string& image);
    std::u16string GetBkImage() const;

    // Geometry as the skin gives it.
    bool IsFloat() const { return m_float; }
    const RECT& GetFloatPos() const { return m_pos; }
    int GetFixedWidth() const { return m_width; }
    int GetFixedHeight() const { return m_height; }
    const RECT& GetPadding() const { return m_padding; }

    // Children (containers only have them).
    virtual int GetCount() const { return 0; }
    virtual CControlUI* GetItemAt(int) const { return nullptr; }

    // The seller's click: a button or option reacts, others ignore it.
    // Returns false when the control ignored it.
    virtual bool Activate();

protected:
    void Changed(Change what);

    std::string m_name;
    std::u16string m_text;
    std::u16string m_userData;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_float = false;
    int m_tag = 0;
    int m_width = 0;
    int m_height = 0;
    RECT m_pos;
    RECT m_padding;
    CControlUI* m_parent = nullptr;
    IControlManager* m_manager = nullptr;
    std::map<std::string, std::string> m_attributes;
};

class CContainerUI : public CControlUI {
public:
    std::string GetClass() const override { return "Container"; }
    void* GetInterface(const std::string& name) override;
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const override;
    bool Add(std::unique_ptr<CControlUI> control);
    bool RemoveAll();
    void SetAttribute(const std::string& name, const std::string& value) override;
    const RECT& GetInset() const { return m_inset; }

protected:
    std::vector<std::unique_ptr<CControlUI>> m_items;
    RECT m_inset;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    std::string GetClass() const override { return "VerticalLayout"; }
    void* GetInterface(const std::string& name) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    std::string GetClass() const override { return "HorizontalLayout"; }
    void* GetInterface(const std::string& name) override;
};

class CLabelUI : public CControlUI {
public:
    std::string GetClass() const override { return "Label"; }
    void* GetInterface(const std::string& name) override;
};

class CButtonUI : public CLabelUI {
public:
    std::string GetClass() const override { return "Button"; }
    void* GetInterface(const std::string& name) override;
    bool Activate() override;
};

class COptionUI : public CButtonUI {
public:
    std::string GetClass() const override { return "Option"; }
    void* GetInterface(const std::string& name) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    bool Activate() override;

    const std::string& GetGroup() const { return m_group; }
    void SetGroup(const std::string& group);
    bool IsSelected() const { return m_selected; }
    // Selecting one option of a group clears the others of that group.
    void Selected(bool selected);

private:
    std::string m_group;
    bool m_selected = false;
};

// What the edit and the rich edit share: read-only, the most UTF-16 units the
// seller may type (0 for no limit), and the tip shown while the edit is empty.
class CEditBehaviour {
public:
    void SetMaxChar(unsigned max) { m_maxChar = max; }
    unsigned GetMaxChar() const { return m_maxChar; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }
    const std::u16string& GetTipValue() const { return m_tipValue; }
    std::uint32_t GetTipValueColor() const { return m_tipValueColor; }

protected:
    explicit CEditBehaviour(unsigned maxChar) : m_maxChar(maxChar) {}
    ~CEditBehaviour() = default;

    // Reads the skin attributes both edits know; the control keeps every
    // attribute as written besides.
    void ReadEditAttribute(const std::string& name, const std::string& value);
    // The seller typing text the edit has already filtered: false when the
    // edit takes no typing now; else the text, cut to the limit, replaces the
    // edit's and "textchanged" goes out when that changed it.
    bool Accepts(const CControlUI& edit) const;
    void Enter(CControlUI& edit, std::u16string typed) const;

    std::u16string m_tipValue;
    std::uint32_t m_tipValueColor = 0xFFBAC0C5;

private:
    unsigned m_maxChar;
    bool m_readOnly = false;
};

class CEditUI : public CLabelUI, public CEditBehaviour {
public:
    CEditUI() : CEditBehaviour(255) {}
    std::string GetClass() const override { return "Edit"; }
    void* GetInterface(const std::string& name) override;
    void SetAttribute(const std::string& name, const std::string& value) override;

    void SetPasswordMode(bool password) { m_password = password; }
    bool IsPasswordMode() const { return m_password; }
    void SetNumberOnly(bool numberOnly) { m_numberOnly = numberOnly; }
    bool IsNumberOnly() const { return m_numberOnly; }
    void SetTipValue(const std::u16string& tip);
    void SetTipValueColor(std::uint32_t argb);
    // As the behaviour's, and the backend hears of it (the seller's typing stops there too).
    void SetReadOnly(bool readOnly);

    // The seller typing: the limits a person meets apply (read-only, digits only,
    // maxchar counted in UTF-16 units). Returns false when nothing could be typed.
    bool TypeText(const std::u16string& text);

private:
    bool m_password = false;
    bool m_numberOnly = false;
};

class CRichEditUI : public CContainerUI, public CEditBehaviour {
public:
    CRichEditUI() : CEditBehaviour(0) {}
    std::string GetClass() const override { return "RichEdit"; }
    void* GetInterface(const std::string& name) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    bool IsMultiLine() const { return m_multiLine; }
    // As the edit's, and a single-line one drops the line breaks.
    bool TypeText(const std::u16string& text);

private:
    bool m_multiLine = false;
};

// One item of a combo's list.
class CListLabelElementUI : public CLabelUI {
public:
    std::string GetClass() const override { return "ListLabelElement"; }
    void* GetInterface(const std::string& name) override;
};

class CComboUI : public CContainerUI {
public:
    std::string GetClass() const override { return "Combo"; }
    void* GetInterface(const std::string& name) override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    // The combo shows its selected item's text.
    std::u16string GetText() const override;

    int GetCurSel() const { return m_curSel; }
    // Selects an item; with notify, sends "itemselect" when the selection changed.
    bool SelectItem(int index, bool notify = false);
    bool AddItem(const std::u16string& text, const std::u16string& userData = {});
    const SIZE& GetDropBoxSize() const { return m_dropBoxSize; }
    // Whether the mouse wheel over the closed combo changes the selection.
    bool IsScrollSelect() const { return m_scrollSelect; }

private:
    int m_curSel = -1;
    SIZE m_dropBoxSize{0, 150};
    bool m_scrollSelect = true;
};

// Colours in skins are written "#AARRGGBB".
std::uint32_t ParseColor(const std::string& text);
RECT ParseRect(const std::string& text);
bool ParseBool(const std::string& text);

}  // namespace kit
