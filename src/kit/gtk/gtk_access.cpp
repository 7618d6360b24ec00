// What a screen reader and a test tool see on the accessibility bus: every
// control the seller operates carries a role and a name. Drawn controls are
// drawing areas of our own type whose accessible offers the "click" action and
// reports an option's checked state from the model; edits and combos are named
// by the label beside them and point to it (labelled-by); hint texts, which
// the skin draws itself, are the fields' descriptions.

#include <gtk/gtk-a11y.h>

#include <string>
#include <vector>

#include "kit/gtk/gtk_internal.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

// Where a drawn widget's accessible finds its control. The window's handle
// is checked before use: the accessible may be asked after the window went.
struct CDrawnTarget {
    HWND window = nullptr;
    CControlUI* control = nullptr;
};

CControlUI* LiveControl(GtkWidget* widget) {
    auto* target = static_cast<CDrawnTarget*>(g_object_get_data(G_OBJECT(widget), "ldx-access"));
    CNativeWindow* native = target ? NativeOf(WindowFromHandle(target->window)) : nullptr;
    if (!native) return nullptr;
    // The model's control may be gone while its widget waits to be dropped.
    CWidgetInfo* info = native->Info(target->control);
    return info && info->outer == widget ? target->control : nullptr;
}

}  // namespace
}  // namespace kit::gtk

extern "C" {

struct LdxDrawn {
    GtkDrawingArea parent;
};
struct LdxDrawnClass {
    GtkDrawingAreaClass parent_class;
};
struct LdxDrawnAccessible {
    GtkWidgetAccessible parent;
};
struct LdxDrawnAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

static void ldx_drawn_accessible_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(LdxDrawnAccessible, ldx_drawn_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ldx_drawn_accessible_action_init))
G_DEFINE_TYPE(LdxDrawn, ldx_drawn, GTK_TYPE_DRAWING_AREA)

static GtkWidget* ldx_drawn_accessible_widget(gpointer accessible) {
    return gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
}

static AtkStateSet* ldx_drawn_accessible_ref_state_set(AtkObject* accessible) {
    AtkStateSet* states = ATK_OBJECT_CLASS(ldx_drawn_accessible_parent_class)->ref_state_set(accessible);
    GtkWidget* widget = ldx_drawn_accessible_widget(accessible);
    kit::CControlUI* control = widget ? kit::gtk::LiveControl(widget) : nullptr;
    if (auto* option = control ? static_cast<kit::COptionUI*>(control->GetInterface("Option")) : nullptr) {
        atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
        if (option->IsSelected()) atk_state_set_add_state(states, ATK_STATE_CHECKED);
    }
    return states;
}

static gint ldx_drawn_accessible_n_actions(AtkAction* action) {
    GtkWidget* widget = ldx_drawn_accessible_widget(action);
    kit::CControlUI* control = widget ? kit::gtk::LiveControl(widget) : nullptr;
    return control && control->GetInterface("Button") ? 1 : 0;
}

static gboolean ldx_drawn_accessible_do_action(AtkAction* action, gint index) {
    GtkWidget* widget = ldx_drawn_accessible_widget(action);
    if (index != 0 || !widget || !gtk_widget_is_sensitive(widget) || !gtk_widget_get_visible(widget)) return FALSE;
    // The click runs from the loop, not inside the bus call: its handler may
    // open a message box that waits for the same tool that asked.
    return kit::gtk::ActivateLater(widget) ? TRUE : FALSE;
}

static const gchar* ldx_drawn_accessible_action_name(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}

static void ldx_drawn_accessible_action_init(AtkActionIface* iface) {
    iface->do_action = ldx_drawn_accessible_do_action;
    iface->get_n_actions = ldx_drawn_accessible_n_actions;
    iface->get_name = ldx_drawn_accessible_action_name;
}

static void ldx_drawn_accessible_class_init(LdxDrawnAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_state_set = ldx_drawn_accessible_ref_state_set;
}
static void ldx_drawn_accessible_init(LdxDrawnAccessible*) {}

static void ldx_drawn_class_init(LdxDrawnClass* klass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), ldx_drawn_accessible_get_type());
}
static void ldx_drawn_init(LdxDrawn*) {}

// GTK's combo takes the keyboard focus on a toggle button inside it that the
// bus does not list, so the combo itself never read as focused: a screen
// reader announced nothing when Tab reached it. Its accessible now takes the
// inner button's focus as its own.
struct LdxCombo {
    GtkComboBoxText parent;
};
struct LdxComboClass {
    GtkComboBoxTextClass parent_class;
};
struct LdxComboAccessible {
    GtkComboBoxAccessible parent;
};
struct LdxComboAccessibleClass {
    GtkComboBoxAccessibleClass parent_class;
};

G_DEFINE_TYPE(LdxComboAccessible, ldx_combo_accessible, GTK_TYPE_COMBO_BOX_ACCESSIBLE)
G_DEFINE_TYPE(LdxCombo, ldx_combo, GTK_TYPE_COMBO_BOX_TEXT)

static void ldx_find_toggle(GtkWidget* widget, gpointer found) {
    auto** button = static_cast<GtkWidget**>(found);
    if (*button) return;
    if (GTK_IS_TOGGLE_BUTTON(widget)) *button = widget;
    else if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), ldx_find_toggle, found);
}

// The button that holds the keyboard focus for the combo (an internal child,
// so only forall reaches it).
static GtkWidget* ldx_combo_button(GtkWidget* combo) {
    GtkWidget* button = nullptr;
    gtk_container_forall(GTK_CONTAINER(combo), ldx_find_toggle, &button);
    return button;
}

static AtkStateSet* ldx_combo_accessible_ref_state_set(AtkObject* accessible) {
    AtkStateSet* states = ATK_OBJECT_CLASS(ldx_combo_accessible_parent_class)->ref_state_set(accessible);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (GtkWidget* button = widget ? ldx_combo_button(widget) : nullptr) {
        if (gtk_widget_get_can_focus(button)) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
        if (gtk_widget_has_focus(button)) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

static void ldx_combo_accessible_class_init(LdxComboAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_state_set = ldx_combo_accessible_ref_state_set;
}
static void ldx_combo_accessible_init(LdxComboAccessible*) {}

static gboolean ldx_combo_button_focus(GtkWidget*, GdkEventFocus* event, gpointer combo) {
    atk_object_notify_state_change(gtk_widget_get_accessible(GTK_WIDGET(combo)), ATK_STATE_FOCUSED, event->in);
    return FALSE;
}

static void ldx_combo_class_init(LdxComboClass* klass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), ldx_combo_accessible_get_type());
}
static void ldx_combo_init(LdxCombo* combo) {
    // The button is the combo's own child and goes with it; the handlers also
    // go should the combo be finalised first.
    if (GtkWidget* button = ldx_combo_button(GTK_WIDGET(combo))) {
        g_signal_connect_object(button, "focus-in-event", G_CALLBACK(ldx_combo_button_focus), combo, G_CONNECT_DEFAULT);
        g_signal_connect_object(button, "focus-out-event", G_CALLBACK(ldx_combo_button_focus), combo, G_CONNECT_DEFAULT);
    }
}

}  // extern "C"

namespace kit::gtk {

namespace {

// Image-only controls say what they do (while they carry no text); a few fields share one label beside
// them (or have none in their row) and are told apart here.
struct CFixedName {
    const char* control;
    const char* name;
};
constexpr CFixedName kFixedNames[] = {
    {"btnClose", "关闭"},          {"btn_login", "登录"},        {"btn_register", "注册"},
    {"qq_login", "QQ登录"},        {"editLabel", "账号标签1"},   {"editLabel_1", "账号标签2"},
    {"editLabel_2", "账号标签3"},  {"editLabel_3", "账号标签4"}, {"comStart", "可租时间段开始"},
    {"comEnd", "可租时间段结束"},  {"redtHero", "英雄皮肤信息"},
};

const char* FixedName(const std::string& control) {
    for (const CFixedName& entry : kFixedNames)
        if (control == entry.control) return entry.name;
    return nullptr;
}

bool IsTextLabel(CControlUI* control) {
    return control->GetInterface("Label") && !control->GetInterface("Button") && !control->GetInterface("Edit") &&
           !control->GetText().empty();
}

// A label names the field without its closing colon.
std::string LabelName(const std::u16string& text) {
    std::string name = ToUtf8(text);
    for (;;) {
        if (name.ends_with(":") || name.ends_with(" ")) name.pop_back();
        else if (name.ends_with("：")) name.resize(name.size() - std::string("：").size());
        else break;
    }
    return name;
}

// The label to the left of a field: the nearest text label before it in its row.
CControlUI* LabelBeside(CControlUI* control) {
    CControlUI* parent = control->GetParent();
    if (!parent) return nullptr;
    int index = -1;
    for (int i = 0; i < parent->GetCount(); ++i)
        if (parent->GetItemAt(i) == control) index = i;
    for (int i = index - 1; i >= 0; --i)
        if (IsTextLabel(parent->GetItemAt(i))) return parent->GetItemAt(i);
    return nullptr;
}

// A picture slot ("pic1".."pic5") and its number, for the slot and its close button.
int PictureSlot(CControlUI* control) {
    if (!control || control->GetName().rfind("pic", 0) != 0 || control->GetTag() <= 0) return 0;
    return control->GetTag();
}

void Relate(AtkObject* from, AtkRelationType type, AtkObject* to) {
    AtkRelationSet* relations = atk_object_ref_relation_set(from);
    if (AtkRelation* old = atk_relation_set_get_relation_by_type(relations, type))
        atk_relation_set_remove(relations, old);
    g_object_unref(relations);
    if (to) atk_object_add_relationship(from, type, to);
}

// Every option of a group names the whole group, those already built.
void RelateGroup(CNativeWindow* native, COptionUI* option) {
    if (option->GetGroup().empty() || !native->Manager()) return;
    std::vector<AtkObject*> accessibles;
    for (COptionUI* member : native->Manager()->OptionGroup(option->GetGroup()))
        if (CWidgetInfo* info = native->Info(member)) accessibles.push_back(gtk_widget_get_accessible(info->outer));
    if (accessibles.empty()) return;
    for (AtkObject* accessible : accessibles) {
        AtkRelationSet* relations = atk_object_ref_relation_set(accessible);
        if (AtkRelation* old = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_MEMBER_OF))
            atk_relation_set_remove(relations, old);
        const GRef<AtkRelation> group(atk_relation_new(accessibles.data(), static_cast<gint>(accessibles.size()),
                                                       ATK_RELATION_MEMBER_OF));
        atk_relation_set_add(relations, group.get());
        g_object_unref(relations);
    }
}

}  // namespace

GtkWidget* NewDrawnWidget() { return GTK_WIDGET(g_object_new(ldx_drawn_get_type(), nullptr)); }

GtkWidget* NewComboWidget() { return GTK_WIDGET(g_object_new(ldx_combo_get_type(), nullptr)); }

bool IsDrawnWidget(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, ldx_drawn_get_type()); }

CControlUI* DrawnControl(GtkWidget* widget) { return IsDrawnWidget(widget) ? LiveControl(widget) : nullptr; }

void DescribeControl(CNativeWindow* native, CControlUI* control, CWidgetInfo& info) {
    if (!info.outer) return;
    GtkWidget* widget = info.text ? info.text : info.outer;
    if (IsDrawnWidget(widget) && !g_object_get_data(G_OBJECT(widget), "ldx-access")) {
        g_object_set_data_full(G_OBJECT(widget), "ldx-access",
                               new CDrawnTarget{native->Window()->GetHWND(), control},
                               [](gpointer p) { delete static_cast<CDrawnTarget*>(p); });
        MakeFocusable(widget, control);
    }
    if (control->GetInterface("WebBrowser")) {
        FocusPageWhenShown(info.outer);
        return;  // the engine describes its page
    }
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    const char* fixed = FixedName(control->GetName());
    std::string name = fixed ? fixed : "";
    if (auto* option = static_cast<COptionUI*>(control->GetInterface("Option"))) {
        atk_object_set_role(accessible, ATK_ROLE_RADIO_BUTTON);
        name = ToUtf8(control->GetText());
        RelateGroup(native, option);
    } else if (control->GetInterface("Button")) {
        atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
        // A text the window gives a picture button names its state ("登录中..."),
        // so the reader says what the seller sees on it; the table names the rest.
        if (const int slot = PictureSlot(control->GetParent()); slot && control->GetName() == "close")
            name = "删除截图" + std::to_string(slot);
        else if (!control->GetText().empty())
            name = ToUtf8(control->GetText());
    } else if (control->GetInterface("Edit") || control->GetInterface("RichEdit") || control->GetInterface("Combo")) {
        CControlUI* label = LabelBeside(control);
        if (name.empty() && label) name = LabelName(label->GetText());
        CWidgetInfo* labelInfo = label ? native->Info(label) : nullptr;
        AtkObject* labelAccessible = labelInfo ? gtk_widget_get_accessible(labelInfo->outer) : nullptr;
        Relate(accessible, ATK_RELATION_LABELLED_BY, labelAccessible);
        if (labelAccessible) Relate(labelAccessible, ATK_RELATION_LABEL_FOR, accessible);
        std::u16string tip;
        if (auto* edit = static_cast<CEditUI*>(control->GetInterface("Edit"))) tip = edit->GetTipValue();
        else if (auto* rich = static_cast<CRichEditUI*>(control->GetInterface("RichEdit"))) tip = rich->GetTipValue();
        if (!tip.empty()) atk_object_set_description(accessible, ToUtf8(tip).c_str());
        // Tab leaves a text box; Enter still makes new lines in it.
        if (GTK_IS_TEXT_VIEW(widget)) gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(widget), FALSE);
    } else if (const int slot = PictureSlot(control)) {
        atk_object_set_role(accessible, ATK_ROLE_IMAGE);
        name = "截图" + std::to_string(slot);
    } else if (IsDrawnWidget(widget)) {
        // Plain texts read as labels; a drawn picture with no text is decoration.
        const bool text = IsTextLabel(control);
        atk_object_set_role(accessible, text ? ATK_ROLE_LABEL : ATK_ROLE_FILLER);
        if (text) name = ToUtf8(control->GetText());
    }
    if (!name.empty()) atk_object_set_name(accessible, name.c_str());
}

void ControlDescriptionChanged(CNativeWindow* native, CControlUI* control, Change what) {
    CWidgetInfo* info = native->Info(control);
    if (!info || !info->outer) return;
    if (what == Change::Text) DescribeControl(native, control, *info);
    if (what == Change::Selection && control->GetInterface("Option")) {
        auto* option = static_cast<COptionUI*>(control->GetInterface("Option"));
        atk_object_notify_state_change(gtk_widget_get_accessible(info->outer), ATK_STATE_CHECKED,
                                       option->IsSelected());
    }
}

}  // namespace kit::gtk
