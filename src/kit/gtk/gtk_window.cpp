// The native side of one window: an undecorated GtkWindow that draws its own
// title bar from the skin, drags by the skin's caption area, reports a double
// click there to the window (whose handler decides about maximising), turns
// Enter, Escape and the window manager's close into the window's messages, and
// keeps its widget tree in step with the model.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kit/gtk/gtk_internal.h"
#include "kit/runtime.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

// The box that holds a window's controls: exactly as large as its size
// request (the skin's size), whatever its children ask for. A skin's rows may
// add up to more than its window (the login skin's 60-pixel title and
// 280-pixel form in a 330-pixel window): the system clips them at the
// window's edge. A plain GtkFixed grows the window to hold them instead, past
// the shape cut for the skin's size, and those rows stay unpainted.
struct LdxWindowBox {
    GtkFixed parent;
};
struct LdxWindowBoxClass {
    GtkFixedClass parent;
};
G_DEFINE_TYPE(LdxWindowBox, ldx_window_box, GTK_TYPE_FIXED)

void ldx_window_box_init(LdxWindowBox*) {}

void RequestedWidth(GtkWidget* widget, gint* minimum, gint* natural) {
    int width = 0;
    gtk_widget_get_size_request(widget, &width, nullptr);
    *minimum = *natural = std::max(width, 0);
}

void RequestedHeight(GtkWidget* widget, gint* minimum, gint* natural) {
    int height = 0;
    gtk_widget_get_size_request(widget, nullptr, &height);
    *minimum = *natural = std::max(height, 0);
}

void ldx_window_box_class_init(LdxWindowBoxClass* cls) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(cls);
    widget->get_preferred_width = RequestedWidth;
    widget->get_preferred_height = RequestedHeight;
}

}  // namespace

CNativeWindow* NativeOf(CWindowWnd* window) { return window ? static_cast<CNativeWindow*>(window->m_native) : nullptr; }

CNativeWindow::CNativeWindow(CWindowWnd* window) : m_window(window) {
    if (auto* skinned = dynamic_cast<WindowImplBase*>(window)) {
        m_manager = &skinned->PaintManager();
        m_packageId = skinned->GetResourceID();
    }
    m_toplevel = Sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(Toplevel(), FALSE);
    gtk_window_set_title(Toplevel(), ToUtf8(window->GetTitle()).c_str());
    gtk_widget_set_name(m_toplevel.get(), window->GetAutomationName().empty() ? "window"
                                                                         : window->GetAutomationName().c_str());
    gtk_widget_add_events(m_toplevel.get(), GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_toplevel.get(), "button-press-event", G_CALLBACK(OnButtonPress), this);
    WatchKeyboard(m_toplevel.get());  // first: a focused drawn control takes its keys
    g_signal_connect(m_toplevel.get(), "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(m_toplevel.get(), "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_toplevel.get(), "focus-in-event", G_CALLBACK(OnFocusIn), this);
    InstallTransfer(this);

    m_rootFixed = GTK_WIDGET(g_object_new(ldx_window_box_get_type(), nullptr));
    gtk_container_add(GTK_CONTAINER(m_toplevel.get()), m_rootFixed);
    gtk_widget_show(m_rootFixed);
    if (m_manager && m_manager->GetRoot()) Build(m_manager->GetRoot(), m_rootFixed);
    Move(window->GetWindowRect());
}

CNativeWindow::~CNativeWindow() {
    ForgetImagesOf(this);
    m_widgets.clear();
    gtk_widget_destroy(m_toplevel.get());  // the owner then lets go of our reference
}

CWidgetInfo* CNativeWindow::Info(CControlUI* control) {
    auto it = m_widgets.find(control);
    return it == m_widgets.end() ? nullptr : &it->second;
}

void CNativeWindow::Build(CControlUI* control, GtkWidget* parentFixed) {
    CWidgetInfo info = CreateControlWidget(this, control);
    if (!info.outer) return;
    gtk_fixed_put(GTK_FIXED(parentFixed), info.outer, 0, 0);
    if (control->IsVisible()) gtk_widget_show(info.outer);
    m_widgets[control] = info;
    DescribeControl(this, control, m_widgets[control]);
    if (info.fixed && HoldsLaidOutChildren(control))
        for (int i = 0; i < control->GetCount(); ++i) Build(control->GetItemAt(i), info.fixed);
}

void CNativeWindow::DropSubtree(CControlUI* control) {
    CWidgetInfo* info = Info(control);
    if (!info) return;
    if (info->fixed && HoldsLaidOutChildren(control)) {
        // The model's children may already be gone: drop every widget placed
        // in this container instead of walking the model.
        const GListOf children(gtk_container_get_children(GTK_CONTAINER(info->fixed)));
        for (GList* c = children.get(); c; c = c->next) {
            for (auto it = m_widgets.begin(); it != m_widgets.end();) {
                if (it->second.outer == c->data) it = m_widgets.erase(it);
                else ++it;
            }
            gtk_widget_destroy(GTK_WIDGET(c->data));
        }
    }
}

void CNativeWindow::Place(CControlUI* control, const RECT& rect) {
    CWidgetInfo* info = Info(control);
    if (!info) return;
    gtk_widget_set_size_request(info->outer, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    if (GtkWidget* parent = gtk_widget_get_parent(info->outer); parent && GTK_IS_FIXED(parent))
        gtk_fixed_move(GTK_FIXED(parent), info->outer, rect.left, rect.top);
    gtk_widget_set_visible(info->outer, control->IsVisible());
    if (!info->fixed || !HoldsLaidOutChildren(control)) return;
    SIZE content{};
    auto placements = LayoutChildren(control, rect.Width(), rect.Height(), &content);
    if (info->fixed != info->outer) gtk_widget_set_size_request(info->fixed, content.cx, content.cy);
    for (int i = 0; i < control->GetCount(); ++i) {
        CControlUI* child = control->GetItemAt(i);
        if (!child->IsVisible())
            if (CWidgetInfo* ci = Info(child)) gtk_widget_set_visible(ci->outer, false);
    }
    for (const Placement& p : placements) Place(p.control, p.rect);
}

void CNativeWindow::Relayout() {
    if (m_manager && m_manager->GetRoot()) Place(m_manager->GetRoot(), RECT{0, 0, m_width, m_height});
}

void CNativeWindow::Move(const RECT& rect) {
    gtk_window_move(Toplevel(), rect.left, rect.top);
    const bool resized = rect.Width() != m_width || rect.Height() != m_height;
    m_width = std::max(rect.Width(), 1);
    m_height = std::max(rect.Height(), 1);
    if (!resized) return;
    gtk_widget_set_size_request(m_rootFixed, m_width, m_height);
    gtk_window_resize(Toplevel(), m_width, m_height);
    Relayout();
    ApplyShape(m_width, m_height);
}

// Rounded corners as the skin asks; with no compositing manager the shape
// cuts them, so this works on a bare X server too.
void CNativeWindow::ApplyShape(int width, int height) {
    const int radius = m_manager ? std::max(m_manager->m_roundCorner.cx, m_manager->m_roundCorner.cy) : 0;
    if (radius <= 0) return;
    const CairoRegion region(cairo_region_create());
    for (int y = 0; y < height; ++y) {
        int inset = 0;
        const int fromEdge = std::min(y, height - 1 - y);
        if (fromEdge < radius) {
            const double d = radius - fromEdge - 0.5;
            inset = static_cast<int>(radius - std::sqrt(std::max(0.0, radius * radius - d * d)) + 0.5);
        }
        cairo_rectangle_int_t row{inset, y, width - 2 * inset, 1};
        cairo_region_union_rectangle(region.get(), &row);
    }
    gtk_widget_shape_combine_region(m_toplevel.get(), region.get());
}

void CNativeWindow::Show(bool show) {
    if (!show) {
        gtk_widget_hide(m_toplevel.get());
        // Drawn again when shown again; till then its images are not kept for it.
        ForgetImagesOf(this);
        return;
    }
    // Mapped once the code that showed it returns to the loop, so a window
    // shown and hidden again within one step (start-up creates all three
    // visible and hides two) never flashes on the screen.
    if (m_showPending) return;
    m_showPending = true;
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) -> gboolean {
        CNativeWindow* n = NativeOf(WindowFromHandle(static_cast<HWND>(data)));
        if (!n) return G_SOURCE_REMOVE;
        n->m_showPending = false;
        if (n->m_window->IsVisible()) {
            gtk_widget_show(n->m_toplevel.get());
            gtk_window_present(n->Toplevel());
            if (n->m_busyPointer) n->SetBusyPointer(true);
            n->ScheduleScreenshot();
        }
        return G_SOURCE_REMOVE;
    }, m_window->GetHWND(), nullptr);
}

void CNativeWindow::SetBusyPointer(bool busy) {
    m_busyPointer = busy;
    // Set on the toplevel's own surface: every drawn control shows it; a child
    // with a surface of its own (an entry's text, a web view) keeps its pointer.
    GdkWindow* surface = gtk_widget_get_window(m_toplevel.get());
    if (!surface) return;  // set when the window is first shown
    GRef<GdkCursor> cursor;
    if (busy) cursor.reset(gdk_cursor_new_from_name(gdk_window_get_display(surface), "wait"));
    gdk_window_set_cursor(surface, cursor.get());
}

namespace {

// Scrolls the nearest scrolled window around widget so that the widget's top
// is in view (a little below the top edge when there is room).
void ScrollIntoView(GtkWidget* widget) {
    GtkWidget* scrolled = gtk_widget_get_parent(widget);
    while (scrolled && !GTK_IS_SCROLLED_WINDOW(scrolled)) scrolled = gtk_widget_get_parent(scrolled);
    if (!scrolled) return;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(scrolled));
    if (content && GTK_IS_VIEWPORT(content) && gtk_bin_get_child(GTK_BIN(content)))
        content = gtk_bin_get_child(GTK_BIN(content));
    int x = 0, y = 0;
    if (!content || !gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y)) return;
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    constexpr double kMargin = 8;
    const double top = std::max(gtk_adjustment_get_lower(v), y - kMargin);
    gtk_adjustment_set_value(v, std::min(top, gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v)));
}

}  // namespace

void CNativeWindow::ControlChanged(CControlUI* control, Change what) {
    CWidgetInfo* info = Info(control);
    if (what == Change::Reveal) {
        if (info && info->outer) ScrollIntoView(info->outer);
        return;
    }
    if (what == Change::Children && info && info->fixed && HoldsLaidOutChildren(control)) {
        DropSubtree(control);
        for (int i = 0; i < control->GetCount(); ++i) Build(control->GetItemAt(i), info->fixed);
        Relayout();
        return;
    }
    if (!info) {
        // An item of a combo: the combo shows the change.
        CControlUI* parent = control->GetParent();
        if (parent && parent->GetInterface("Combo"))
            if (CWidgetInfo* pi = Info(parent)) MirrorControl(this, parent, *pi, Change::Items);
        return;
    }
    MirrorControl(this, control, *info, what);
    ControlDescriptionChanged(this, control, what);
    if (what == Change::Visible || what == Change::Attribute) Relayout();
}

std::set<std::string> CNativeWindow::WidgetNames() const {
    std::set<std::string> names;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        if (const char* name = gtk_widget_get_name(widget)) names.insert(name);
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget), [](GtkWidget* child, gpointer fn) {
                    (*static_cast<std::function<void(GtkWidget*)>*>(fn))(child);
                },
                &walk);
    };
    walk(m_toplevel.get());
    return names;
}

bool CNativeWindow::SavePng(const std::string& path) {
    if (!gtk_widget_get_realized(m_toplevel.get())) return false;
    // In device pixels, as the screen shows the window: twice as large at scale 2.
    const int scale = gtk_widget_get_scale_factor(m_toplevel.get());
    const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width * scale, m_height * scale));
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    {
        const CairoContext cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        gtk_widget_draw(m_toplevel.get(), cr.get());
    }
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// LDX_SCREENSHOT_DIR asks for a picture of each window as first shown.
void CNativeWindow::MaybeScreenshot() {
    const char* dir = std::getenv("LDX_SCREENSHOT_DIR");
    if (!dir || !*dir || m_shotTaken) return;
    m_shotTaken = true;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string name = m_window->GetAutomationName();
    if (name.empty()) name = ToUtf8(m_window->GetWindowClassName());
    SavePng(std::string(dir) + "/" + name + ".png");
}

// The picture is taken again once the code that showed the window has
// returned to the loop, so it shows what the seller first sees.
void CNativeWindow::ScheduleScreenshot() {
    if (m_shotTaken || m_shotPending || !std::getenv("LDX_SCREENSHOT_DIR")) return;
    m_shotPending = true;
    // A first picture now, in case the program ends before the loop runs again.
    gtk_container_check_resize(GTK_CONTAINER(m_toplevel.get()));
    MaybeScreenshot();
    m_shotTaken = false;
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) -> gboolean {
        CNativeWindow* n = NativeOf(WindowFromHandle(static_cast<HWND>(data)));
        if (!n) return G_SOURCE_REMOVE;
        n->m_shotPending = false;
        if (n->m_window->IsVisible()) {
            gtk_container_check_resize(GTK_CONTAINER(n->m_toplevel.get()));
            n->MaybeScreenshot();
        }
        return G_SOURCE_REMOVE;
    }, m_window->GetHWND(), nullptr);
}

gboolean CNativeWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* native = static_cast<CNativeWindow*>(self);
    if (event->button != 1 || !native->m_manager || InputHeld()) return FALSE;
    const RECT& caption = native->m_manager->m_caption;
    if (event->y >= caption.bottom || event->y < caption.top) return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
        // The window's handler decides what a caption double click does
        // (the program's windows ignore it); GTK must not maximise on its own.
        native->m_window->SendMessage(WM_NCLBUTTONDBLCLK, 2, 0);
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS)
        gtk_window_begin_move_drag(native->Toplevel(), 1, static_cast<int>(event->x_root),
                                   static_cast<int>(event->y_root), event->time);
    return TRUE;
}

gboolean CNativeWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* native = static_cast<CNativeWindow*>(self);
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    const bool escape = event->keyval == GDK_KEY_Escape;
    if (!enter && !escape) return FALSE;
    if (InputHeld()) return TRUE;
    GtkWidget* focus = gtk_window_get_focus(native->Toplevel());
    // An input method composing text gets its keys first.
    if (focus && GTK_IS_ENTRY(focus) && gtk_entry_im_context_filter_keypress(GTK_ENTRY(focus), event)) return TRUE;
    if (focus && GTK_IS_TEXT_VIEW(focus)) {
        if (gtk_text_view_im_context_filter_keypress(GTK_TEXT_VIEW(focus), event)) return TRUE;
        // A multi-line edit takes Enter as a new line.
        if (enter && gtk_text_view_get_editable(GTK_TEXT_VIEW(focus))) return FALSE;
    }
    native->m_window->SendMessage(WM_KEYDOWN, enter ? VK_RETURN : VK_ESCAPE, 0);
    return TRUE;
}

gboolean CNativeWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* native = static_cast<CNativeWindow*>(self);
    if (!InputHeld()) native->m_window->SendMessage(WM_CLOSE, 0, 0);
    return TRUE;  // the window's handler destroys it, or keeps it
}

gboolean CNativeWindow::OnFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
    auto* native = static_cast<CNativeWindow*>(self);
    if (native->m_window->IsVisible()) detail::Runtime::Get().SetFocus(native->m_window);
    return FALSE;
}

}  // namespace kit::gtk
