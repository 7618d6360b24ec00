// Drops and pastes on the desktop. Every window takes a list of files
// (text/uri-list) dropped anywhere on it and hands them to the control under
// the pointer; Ctrl+V with an image and no text on the clipboard hands the
// image, as PNG, to the window, while a paste of text stays the focused
// entry's own. What arrives goes to the window from the loop, never from
// inside GTK's drag or clipboard handlers, so a box it raises runs there.

#include "kit/gtk/gtk_internal.h"
#include "kit/transfer.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

constexpr const char* kUriList = "text/uri-list";

bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

int Depth(const CControlUI* control) {
    int depth = 0;
    for (; control; control = control->GetParent()) ++depth;
    return depth;
}

// Gives the dropped files to the window once the loop is back, if the
// window is still there by then.
void DeliverDrop(CWindowWnd* window, CControlUI* control, FilePaths paths) {
    const HWND handle = window->GetHWND();
    PostToUi([handle, control, paths = std::move(paths)] {
        CWindowWnd* alive = WindowFromHandle(handle);
        if (alive && NativeOf(alive) && NativeOf(alive)->Info(control)) FilesDropped(alive, control, paths);
    });
}

// The one path a drop takes, from a file manager or from automation.
void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                        guint time, gpointer self) {
    auto* native = static_cast<CNativeWindow*>(self);
    FilePaths paths;
    if (const Owned<gchar*, g_strfreev> uris{gtk_selection_data_get_uris(data)}) {
        for (gchar** uri = uris.get(); *uri; ++uri)
            if (const GText path{g_filename_from_uri(*uri, nullptr, nullptr)}) paths.push_back(Utf8ToWideString(path.get()));
    }
    CControlUI* control = InputHeld() ? nullptr : native->ControlAt(x, y);
    if (context) gtk_drag_finish(context, control && !paths.empty(), FALSE, time);
    if (control && !paths.empty()) DeliverDrop(native->Window(), control, std::move(paths));
}

void OnPastedImage(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
    const std::unique_ptr<HWND> handle(static_cast<HWND*>(data));
    if (!pixbuf) return;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return;
    const GText owned{buffer};
    std::string png(buffer, size);
    PostToUi([handle = *handle, png = std::move(png)] {
        if (CWindowWnd* alive = WindowFromHandle(handle)) ImagePasted(alive, png);
    });
}

// Text on the clipboard is the focused entry's to paste, also where an image
// comes with it; only an image alone is the window's.
void OnPasteTargets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
    std::unique_ptr<HWND> handle(static_cast<HWND*>(data));
    if (!targets || !gtk_targets_include_image(targets, count, FALSE) || gtk_targets_include_text(targets, count))
        return;
    gtk_clipboard_request_image(clipboard, OnPastedImage, handle.release());
}

gboolean OnPasteKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK || gdk_keyval_to_lower(event->keyval) != GDK_KEY_v || InputHeld()) return FALSE;
    auto* native = static_cast<CNativeWindow*>(self);
    gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), OnPasteTargets,
                                  new HWND(native->Window()->GetHWND()));
    return FALSE;  // the focused entry pastes text as it always does
}

// Hands the uris to whoever asks the private selection below for them.
void OfferUris(GtkClipboard*, GtkSelectionData* data, guint, gpointer uris) {
    gtk_selection_data_set_uris(data, static_cast<gchar**>(uris));
}

void ForgetUris(GtkClipboard*, gpointer uris) { g_strfreev(static_cast<gchar**>(uris)); }

// A window the model shows may not be on screen yet: the X server maps it
// a moment later, and until then no key or drop reaches it.
bool OnScreen(GtkWidget* toplevel) {
    constexpr int kMapWaitMs = 5000;
    return gtk_widget_get_mapped(toplevel) ||
           WaitNested([toplevel] { return gtk_widget_get_mapped(toplevel) != FALSE; }, kMapWaitMs);
}

// A real key press, as the keyboard would send it to the window.
void SendKey(GtkWidget* toplevel, guint keyval, GdkModifierType state) {
    GdkWindow* gdkWindow = gtk_widget_get_window(toplevel);
    if (!gdkWindow) return;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    const Owned<GdkKeymapKey, g_free> ownedKeys{keys};
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        const Owned<GdkEvent, gdk_event_free> event{gdk_event_new(type)};
        event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = state;
        event->key.keyval = keyval;
        if (count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
        }
        gdk_event_set_device(event.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event.get());
    }
}

class CGtkTransfer : public IDataTransfer {
public:
    // Drops on the control's middle through the handler a file manager's drop
    // reaches, with the selection data GTK hands over for a private selection
    // this process owns.
    bool DropFiles(CWindowWnd* window, CControlUI* control, const FilePaths& paths, std::string* why) override {
        CNativeWindow* native = NativeOf(window);
        CWidgetInfo* info = native ? native->Info(control) : nullptr;
        if (!info || !info->outer) return Fail(why, "the control has no widget to drop on");
        GtkWidget* toplevel = GTK_WIDGET(native->Toplevel());
        if (!window->IsVisible() || !OnScreen(toplevel) || !gtk_widget_is_drawable(info->outer)) return true;
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(info->outer, toplevel, gtk_widget_get_allocated_width(info->outer) / 2,
                                         gtk_widget_get_allocated_height(info->outer) / 2, &x, &y);
        CUriList uris(paths);
        GtkClipboard* selection = gtk_clipboard_get(gdk_atom_intern_static_string("LDX_DROP"));
        const GtkTargetEntry target{const_cast<gchar*>(kUriList), 0, 0};
        if (!gtk_clipboard_set_with_data(selection, &target, 1, OfferUris, ForgetUris, uris.Release()))
            return Fail(why, "cannot offer the files for the drop");
        const Owned<GtkSelectionData, gtk_selection_data_free> data{
            gtk_clipboard_wait_for_contents(selection, gdk_atom_intern_static_string(kUriList))};
        gtk_clipboard_clear(selection);
        if (!data) return Fail(why, "the dropped files did not arrive");
        OnDragDataReceived(toplevel, nullptr, x, y, data.get(), 0, GDK_CURRENT_TIME, native);
        return true;
    }

    bool PutImage(const std::string& path, std::string* why) override {
        GError* error = nullptr;
        const GRef<GdkPixbuf> pixbuf{gdk_pixbuf_new_from_file(path.c_str(), &error)};
        if (const GErrorOwned failure{error}) return Fail(why, "cannot load " + path + ": " + failure->message);
        gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pixbuf.get());
        return true;
    }

    bool PutText(const std::u16string& text, std::string*) override {
        const std::string utf8 = ToUtf8(text);
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
        return true;
    }

    // The keyboard focus goes to the edit first, its caret after its text.
    bool PressPaste(CWindowWnd* window, CControlUI* focus, std::string* why) override {
        CNativeWindow* native = NativeOf(window);
        if (!native) return Fail(why, "the window has no native side");
        GtkWidget* toplevel = GTK_WIDGET(native->Toplevel());
        if (!window->IsVisible() || !OnScreen(toplevel)) return true;
        if (CWidgetInfo* info = focus ? native->Info(focus) : nullptr) {
            GtkWidget* edit = info->text ? info->text : info->outer;
            gtk_window_set_focus(native->Toplevel(), edit);
            if (GTK_IS_EDITABLE(edit)) gtk_editable_set_position(GTK_EDITABLE(edit), -1);
            if (GTK_IS_TEXT_VIEW(edit)) {
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(edit));
                GtkTextIter end;
                gtk_text_buffer_get_end_iter(buffer, &end);
                gtk_text_buffer_place_cursor(buffer, &end);
            }
        }
        SendKey(toplevel, GDK_KEY_v, GDK_CONTROL_MASK);
        return true;
    }

private:
    // The paths as the null-ended list of file uris GTK takes.
    class CUriList {
    public:
        explicit CUriList(const FilePaths& paths) : m_uris(g_new0(gchar*, paths.size() + 1)) {
            std::size_t n = 0;
            for (const std::u16string& path : paths)
                if (gchar* uri = g_filename_to_uri(ToUtf8(path).c_str(), nullptr, nullptr)) m_uris.get()[n++] = uri;
        }
        gchar** Release() { return m_uris.release(); }

    private:
        Owned<gchar*, g_strfreev> m_uris;
    };
};

}  // namespace

void InstallTransfer(CNativeWindow* native) {
    GtkWidget* toplevel = GTK_WIDGET(native->Toplevel());
    const GtkTargetEntry target{const_cast<gchar*>(kUriList), 0, 0};
    gtk_drag_dest_set(toplevel, GTK_DEST_DEFAULT_ALL, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(toplevel, "drag-data-received", G_CALLBACK(OnDragDataReceived), native);
    g_signal_connect(toplevel, "key-press-event", G_CALLBACK(OnPasteKey), native);
}

IDataTransfer& DataTransfer() {
    static CGtkTransfer transfer;
    return transfer;
}

CControlUI* CNativeWindow::ControlAt(int x, int y) {
    GtkWidget* toplevel = m_toplevel.get();
    CControlUI* found = nullptr;
    for (auto& [control, info] : m_widgets) {
        if (!info.outer || !gtk_widget_is_drawable(info.outer)) continue;
        int cx = 0, cy = 0;
        if (!gtk_widget_translate_coordinates(toplevel, info.outer, x, y, &cx, &cy)) continue;
        if (cx < 0 || cy < 0 || cx >= gtk_widget_get_allocated_width(info.outer) ||
            cy >= gtk_widget_get_allocated_height(info.outer))
            continue;
        // The innermost control under the point, the one a person sees there.
        if (!found || Depth(control) > Depth(found)) found = control;
    }
    return found;
}

}  // namespace kit::gtk
