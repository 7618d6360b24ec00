// The keyboard: drawn buttons and options take focus in reading order (GTK's
// Tab order over the laid-out widgets), Space and Enter press the focused one,
// the arrow keys move through an option group, and the focused control is
// kept in view. The focus ring is drawn only once the keyboard was used in the
// window (GTK's focus-visible), so the skin's look is what the mouse sees.

#include <algorithm>

#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_webkit.h"

namespace kit::gtk {

namespace {

gboolean DrawFocusRing(GtkWidget* widget, cairo_t* cr, gpointer) {
    if (!gtk_widget_has_visible_focus(widget)) return FALSE;
    const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    static const double dash[] = {2.0, 2.0};
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.15, 0.45, 0.9, 1.0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, 1.5, 1.5, std::max(0, w - 3), std::max(0, h - 3));
    cairo_stroke(cr);
    cairo_restore(cr);
    return FALSE;
}

gboolean RedrawOnFocus(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_widget_queue_draw(widget);
    return FALSE;
}

bool IsField(GtkWidget* widget) {
    return GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget) || GTK_IS_COMBO_BOX(widget) || WEBKIT_IS_WEB_VIEW(widget);
}

// The first field a seller types into, in the window's order: where the
// focus went before drawn controls could take it, and where it still goes.
GtkWidget* FirstField(GtkWidget* widget) {
    if (!gtk_widget_get_visible(widget) || !gtk_widget_is_sensitive(widget)) return nullptr;
    if (IsField(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    const GListOf children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList* c = children.get(); c && !found; c = c->next) found = FirstField(GTK_WIDGET(c->data));
    return found;
}

void OnShown(GtkWidget* toplevel, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
    if (focus && !IsDrawnWidget(focus)) return;
    if (GtkWidget* field = FirstField(toplevel)) gtk_widget_grab_focus(field);
}

// Scrolls each scrolled window around the widget so that all of it shows.
void KeepInView(GtkWidget* widget) {
    for (GtkWidget* up = gtk_widget_get_parent(widget); up; up = gtk_widget_get_parent(up)) {
        if (!GTK_IS_SCROLLED_WINDOW(up)) continue;
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(up));
        if (content == widget) continue;  // a text box's own scroller
        if (content && GTK_IS_VIEWPORT(content) && gtk_bin_get_child(GTK_BIN(content)))
            content = gtk_bin_get_child(GTK_BIN(content));
        int x = 0, y = 0;
        if (!content || !gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y)) continue;
        GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(up));
        const double page = gtk_adjustment_get_page_size(v), value = gtk_adjustment_get_value(v);
        const double height = gtk_widget_get_allocated_height(widget);
        constexpr double kMargin = 8;
        if (y < value) gtk_adjustment_set_value(v, std::max(gtk_adjustment_get_lower(v), y - kMargin));
        else if (y + height > value + page)
            gtk_adjustment_set_value(v, std::min(gtk_adjustment_get_upper(v) - page, y + height + kMargin - page));
    }
}

void OnSetFocus(GtkWindow* window, GtkWidget* widget, gpointer) {
    // Only a keyboard move scrolls: focus set by a click or on showing the
    // window leaves the view where the seller has it.
    if (widget && gtk_window_get_focus_visible(window)) KeepInView(widget);
}

// Moves through an option group with the arrow keys, choosing as a click does.
bool StepOption(COptionUI* option, int step) {
    IControlManager* manager = option->GetManager();
    if (!manager || option->GetGroup().empty()) return false;
    std::vector<COptionUI*> group = manager->OptionGroup(option->GetGroup());
    std::erase_if(group, [option](COptionUI* o) { return o != option && (!o->IsShown() || !o->IsEnabled()); });
    auto at = std::find(group.begin(), group.end(), option);
    if (at == group.end() || group.size() < 2) return true;
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    COptionUI* next = group[static_cast<std::size_t>(((at - group.begin()) + step + n) % n)];
    const HWND window = manager->GetWindow() ? manager->GetWindow()->GetHWND() : nullptr;
    next->Activate();
    // The click's handler may have closed the window.
    if (CNativeWindow* native = NativeOf(WindowFromHandle(window)))
        if (CWidgetInfo* info = native->Info(next)) gtk_widget_grab_focus(info->outer);
    return true;
}

gboolean OnKeyPress(GtkWidget* toplevel, GdkEventKey* event, gpointer) {
    if (InputHeld() || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
    CControlUI* control = DrawnControl(gtk_window_get_focus(GTK_WINDOW(toplevel)));
    if (!control || !control->GetInterface("Button")) return FALSE;
    switch (event->keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        // The handler may destroy this window; nothing of it is touched afterwards.
        control->Activate();
        return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Down: {
        auto* option = static_cast<COptionUI*>(control->GetInterface("Option"));
        const bool back = event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_Up ||
                          event->keyval == GDK_KEY_KP_Left || event->keyval == GDK_KEY_KP_Up;
        return option && StepOption(option, back ? -1 : 1);
    }
    default:
        return FALSE;
    }
}

gboolean ActivateIdle(gpointer data) {
    const GRef<GtkWidget> widget(static_cast<GtkWidget*>(data));  // the reference the idle call was given
    if (CControlUI* control = DrawnControl(widget.get()); control && !InputHeld()) control->Activate();
    return G_SOURCE_REMOVE;
}

void OnPageAdded(GtkContainer*, GtkWidget* page, gpointer) {
    if (GtkWidget* top = gtk_widget_get_toplevel(page); GTK_IS_WINDOW(top) && gtk_widget_get_visible(top))
        gtk_widget_grab_focus(page);
}

}  // namespace

void MakeFocusable(GtkWidget* widget, CControlUI* control) {
    if (!control->GetInterface("Button")) return;
    gtk_widget_set_can_focus(widget, TRUE);
    g_signal_connect_after(widget, "draw", G_CALLBACK(DrawFocusRing), nullptr);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(RedrawOnFocus), nullptr);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(RedrawOnFocus), nullptr);
}

bool ActivateLater(GtkWidget* widget) {
    if (!DrawnControl(widget)) return false;
    g_idle_add(ActivateIdle, g_object_ref(widget));
    return true;
}

void FocusPageWhenShown(GtkWidget* browserBox) {
    if (GTK_IS_CONTAINER(browserBox)) g_signal_connect_after(browserBox, "add", G_CALLBACK(OnPageAdded), nullptr);
}

void WatchKeyboard(GtkWidget* toplevel) {
    g_signal_connect(toplevel, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
    g_signal_connect(toplevel, "show", G_CALLBACK(OnShown), nullptr);
    g_signal_connect_after(toplevel, "set-focus", G_CALLBACK(OnSetFocus), nullptr);
}

}  // namespace kit::gtk
