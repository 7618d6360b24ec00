// One GTK widget per control of the model. Labels, buttons, options and plain
// controls are drawn from the skin; edits are GtkEntry (so input methods work),
// rich edits GtkTextView, combos GtkComboBoxText, layouts GtkFixed. What the
// seller does goes into the model (TypeText, Activate, SelectItem); the model's
// changes come back through MirrorControl.

#include <cstdio>
#include <cstdlib>

#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_owned.h"
#include "kit/webbrowser.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

// Lets a signal handler get from its widget to the control and window behind it. Both pointers are
// borrowed, so control and window must outlive the widget's last signal.
struct CBinding {
    CNativeWindow* native;
    CControlUI* control;
};

// The widget owns the binding: GObject calls the delete function when the widget is finalized or
// the key is set again. Handlers such as DrawPlain use the binding without a null test, so a
// widget must be bound before its signals are connected.
CBinding* Bind(GtkWidget* widget, CNativeWindow* native, CControlUI* control) {
    auto* binding = new CBinding{native, control};
    g_object_set_data_full(G_OBJECT(widget), "ldx-binding", binding,
                           [](gpointer p) { delete static_cast<CBinding*>(p); });
    return binding;
}

// Splits a 0xAARRGGBB value. CSS takes alpha as a fraction, so 0x80FF0000 has red 255, green 0,
// blue 0 and alpha 128/255, about 0.502.
std::string CssColour(std::uint32_t argb) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                  ((argb >> 24) & 0xFF) / 255.0);
    return buf;
}

int FontPixels(CControlUI* control) {
    const PangoFont font(FontFor(control->GetManager(), control->GetAttribute("font")));
    return pango_font_description_get_size(font.get()) / PANGO_SCALE;
}

// Replaces the widget's own style sheet.
void SetCss(GtkWidget* widget, const std::string& css) {
    // The provider of the previous call comes off first; otherwise each call would leave another
    // sheet of the same priority on the widget.
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    if (auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "ldx-css")))
        gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(old));
    GRef<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The widget keeps the provider, so the next sheet can take its place.
    g_object_set_data_full(G_OBJECT(widget), "ldx-css", provider.release(), g_object_unref);
}

// The disabled colour applies when the control is disabled and names one; otherwise textcolor
// does, and opaque black where that is missing too.
std::uint32_t TextColour(CControlUI* control) {
    if (!control->IsEnabled() && control->HasAttribute("disabledtextcolor"))
        return ParseColor(control->GetAttribute("disabledtextcolor"));
    return control->HasAttribute("textcolor") ? ParseColor(control->GetAttribute("textcolor")) : 0xFF000000u;
}

std::string FontCss(CControlUI* control) {
    return "font-family: \"" + std::string(kFontFamily) + "\"; font-size: " + std::to_string(FontPixels(control)) +
           "px;";
}

// ------------------------------------------------------ drawn controls

gboolean DrawPlain(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    CControlUI* c = b->control;
    const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    DrawBackground(cr, c, b->native, w, h);
    CWidgetInfo* info = b->native->Info(c);
    const bool clickable = c->GetInterface("Button") != nullptr;
    if (clickable) {
        std::string image;
        auto* option = static_cast<COptionUI*>(c->GetInterface("Option"));
        if (!c->IsEnabled()) image = c->GetAttribute("disabledimage");
        else if (info && info->pushed) image = c->GetAttribute("pushedimage");
        else if (info && info->hot) image = c->GetAttribute("hotimage");
        // A selected option shows selectedimage unless it is pushed or hot and that state has its
        // own image: hovering shows hotimage if one is set, else selectedimage stays. If
        // selectedimage is empty, normalimage follows.
        if (option && option->IsSelected() && (image.empty() || !(info && (info->pushed || info->hot))))
            image = c->GetAttribute("selectedimage");
        if (image.empty()) image = c->GetAttribute("normalimage");
        DrawSkinImage(cr, b->native, image, w, h);
    }
    DrawText(cr, c, c->GetText(), w, h, TextColour(c), clickable);
    DrawBorder(cr, c, w, h);
    return FALSE;
}

// Serves both the enter and the leave signal. Leaving also clears pushed, so a press dragged off
// the widget and back no longer activates on release.
gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    if (CWidgetInfo* info = b->native->Info(b->control)) {
        info->hot = event->type == GDK_ENTER_NOTIFY;
        if (!info->hot) info->pushed = false;
    }
    gtk_widget_queue_draw(widget);
    return FALSE;
}

// Marks the widget pushed and leaves the action to OnRelease. FALSE passes other buttons on to
// further handlers; TRUE while input is held swallows the press, so it cannot start a click.
gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer) {
    if (event->button != 1) return FALSE;
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    if (InputHeld()) return TRUE;
    if (CWidgetInfo* info = b->native->Info(b->control)) info->pushed = true;
    gtk_widget_queue_draw(widget);
    return TRUE;
}

gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer) {
    if (event->button != 1) return FALSE;
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    CWidgetInfo* info = b->native->Info(b->control);
    // A release acts only after a press that OnPress took and OnCrossing has not cancelled.
    if (!info || !info->pushed || InputHeld()) return TRUE;
    info->pushed = false;
    const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    // GTK sends the release to the pressed widget even when the pointer has moved off it, hence
    // this test. The right and bottom edges are outside: in a widget 80 wide, x = 79.5 counts and
    // x = 80 does not.
    const bool inside = event->x >= 0 && event->y >= 0 && event->x < w && event->y < h;
    gtk_widget_queue_draw(widget);
    // The handler may destroy this window; nothing of it is touched afterwards.
    if (inside) b->control->Activate();
    return TRUE;
}

// Runs before GTK's own draw handler, and FALSE lets that one go on to draw the children over the
// background. TRUE would stop the emission and leave them undrawn.
gboolean DrawContainer(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    DrawBackground(cr, b->control, b->native, w, h);
    // A container's own text (a picture slot's upload figure) sits under its
    // children; a rich edit's text is its text view's to show.
    if (!b->control->GetInterface("RichEdit"))
        DrawText(cr, b->control, b->control->GetText(), w, h, TextColour(b->control), true);
    return FALSE;
}

// Connected with connect_after, so it runs once the children are drawn and the border lies over
// them.
gboolean DrawContainerBorder(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    DrawBorder(cr, b->control, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    return FALSE;
}

// ------------------------------------------------------------- edits

void EntryCss(GtkWidget* entry, CControlUI* control) {
    // CSS lists padding as top, right, bottom, left, not in RECT order: left 4, top 2, right 6,
    // bottom 3 becomes "2px 6px 3px 4px".
    const RECT pad = ParseRect(control->GetAttribute("textpadding"));
    SetCss(entry, "entry { background-color: transparent; background-image: none; border-style: none; "
                  "box-shadow: none; outline-style: none; min-height: 0; padding: " +
                      std::to_string(pad.top) + "px " + std::to_string(pad.right) + "px " +
                      std::to_string(pad.bottom) + "px " + std::to_string(pad.left) + "px; color: " +
                      CssColour(TextColour(control)) + "; " + FontCss(control) + " }");
}

// GTK's limit counts characters, and a character takes one or two UTF-16 units: with maxchar 4,
// GTK lets four emoji through (8 units) and leaves the cutting to the model. Lowering the limit
// can cut the entry's text, so callers do this before connecting the handlers or while they are
// blocked.
void EntryState(GtkWidget* entry, CEditUI* edit) {
    gtk_entry_set_visibility(GTK_ENTRY(entry), !edit->IsPasswordMode());
    gtk_editable_set_editable(GTK_EDITABLE(entry), !edit->IsReadOnly());
    // maxchar counts UTF-16 units; the model cuts exactly, GTK only stops
    // typing well past the limit.
    gtk_entry_set_max_length(GTK_ENTRY(entry), static_cast<gint>(std::min<unsigned>(edit->GetMaxChar(), 65535)));
    gtk_entry_set_input_purpose(GTK_ENTRY(entry),
                                edit->IsNumberOnly() ? GTK_INPUT_PURPOSE_DIGITS : GTK_INPUT_PURPOSE_FREE_FORM);
}

void OnEntryInsert(GtkEditable* editable, gchar* text, gint length, gint*, gpointer);

// An entry's own handlers, blocked while the model's text is written into it.
CSignalBlock QuietEntry(GtkWidget* entry);

void OnEntryChanged(GtkEditable* editable, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(editable), "ldx-binding"));
    auto* edit = static_cast<CEditUI*>(b->control->GetInterface("Edit"));
    const std::u16string typed = Utf8ToWideString(gtk_entry_get_text(GTK_ENTRY(editable)));
    edit->TypeText(typed);
    // The model may have refused or cut what was typed: show what it holds.
    if (edit->GetText() != typed) {
        // Writing the text emits changed again; without the block this handler would run inside
        // itself and type the model's own text back into it.
        const CSignalBlock quiet = QuietEntry(GTK_WIDGET(editable));
        gtk_entry_set_text(GTK_ENTRY(editable), ToUtf8(edit->GetText()).c_str());
    }
}

void OnEntryInsert(GtkEditable* editable, gchar* text, gint length, gint*, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(editable), "ldx-binding"));
    auto* edit = static_cast<CEditUI*>(b->control->GetInterface("Edit"));
    if (!edit->IsNumberOnly()) return;
    // length counts UTF-8 bytes, and the bytes of a non-ASCII character all lie outside '0' to
    // '9'. A paste goes in whole or not at all: "12a" stops at index 2 and none of it is inserted,
    // because the entry's own insertion runs after this handler.
    for (gint i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            // A digits-only edit refuses the key, as the system's number edit does.
            g_signal_stop_emission_by_name(editable, "insert-text");
            gtk_widget_error_bell(GTK_WIDGET(editable));
            return;
        }
    }
}

// Both handlers need blocking: changed would send the text back to the model, and insert-text
// would reject any non-digit that the model's text holds in a digits-only edit.
CSignalBlock QuietEntry(GtkWidget* entry) {
    return CSignalBlock(entry, {G_CALLBACK(OnEntryChanged), G_CALLBACK(OnEntryInsert)});
}

// The tip shows while the edit is empty and the seller is not typing in it.
gboolean DrawEntryTip(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    auto* edit = static_cast<CEditUI*>(b->control->GetInterface("Edit"));
    if (!edit->GetText().empty() || edit->GetTipValue().empty() || gtk_widget_has_focus(widget)) return FALSE;
    DrawText(cr, edit, edit->GetTipValue(), gtk_widget_get_allocated_width(widget),
             gtk_widget_get_allocated_height(widget), edit->GetTipValueColor(), false);
    return FALSE;
}

// Runs ahead of the entry's own drawing, so the skin ends up beneath the text and cursor.
gboolean DrawEntryBack(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    DrawBackground(cr, b->control, b->native, gtk_widget_get_allocated_width(widget),
                   gtk_widget_get_allocated_height(widget));
    return FALSE;
}

// The tips are hidden while their widget has focus, so gaining or losing it needs a redraw. FALSE
// lets GTK's own focus handling go on.
gboolean OnFocusChange(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_widget_queue_draw(widget);
    return FALSE;
}

// -------------------------------------------------------- rich edits

std::u16string BufferText(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    const GText text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
    return Utf8ToWideString(text ? text.get() : "");
}

// The buffer carries no binding, so the signal's data is the text view, whose binding is looked up
// instead.
void OnBufferChanged(GtkTextBuffer* buffer, gpointer data) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(data), "ldx-binding"));
    auto* rich = static_cast<CRichEditUI*>(b->control->GetInterface("RichEdit"));
    rich->TypeText(BufferText(buffer));
}

gboolean DrawRichTip(GtkWidget* widget, cairo_t* cr, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    auto* rich = static_cast<CRichEditUI*>(b->control->GetInterface("RichEdit"));
    if (!rich->GetText().empty() || rich->GetTipValue().empty() || gtk_widget_has_focus(widget)) return FALSE;
    const RECT inset = rich->GetInset();
    const GRef<PangoLayout> layout(pango_cairo_create_layout(cr));
    const PangoFont font(FontFor(rich->GetManager(), rich->GetAttribute("font")));
    pango_layout_set_font_description(layout.get(), font.get());
    const std::string tip = ToUtf8(rich->GetTipValue());
    pango_layout_set_text(layout.get(), tip.c_str(), -1);
    // Wraps between the insets: 200 wide with 8 on each side gives 184. A view narrower than its
    // insets still gets 1, since a width of -1 tells Pango not to wrap.
    pango_layout_set_width(layout.get(),
                           std::max(1, gtk_widget_get_allocated_width(widget) - inset.left - inset.right) * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    SetSourceArgb(cr, rich->GetTipValueColor());
    cairo_move_to(cr, inset.left, inset.top);
    pango_cairo_show_layout(cr, layout.get());
    return FALSE;
}

// The insets become the view's margins, and DrawRichTip starts at the same left and top, so the
// tip sits where typing begins. The buffer is left alone, so no changed signal follows.
void RichState(GtkWidget* view, CRichEditUI* rich) {
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), !rich->IsReadOnly());
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), !rich->IsReadOnly());
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), rich->IsMultiLine() ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
    const RECT inset = rich->GetInset();
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), inset.left);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), inset.right);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), inset.top);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), inset.bottom);
    SetCss(view, "textview, textview text { background-color: transparent; color: " +
                     CssColour(TextColour(rich)) + "; " + FontCss(rich) + " }");
}

// ------------------------------------------------------------ combos

void FillCombo(GtkWidget* widget, CComboUI* combo) {
    // Rows are added in the model's order, so row and model indexes agree, as OnComboChanged
    // needs. Clearing and selecting can emit changed, so the caller must block OnComboChanged or
    // not have connected it yet. A selection of -1 leaves no row active.
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget));
    for (int i = 0; i < combo->GetCount(); ++i)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), ToUtf8(combo->GetItemAt(i)->GetText()).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget), combo->GetCurSel());
}

void OnComboChanged(GtkComboBox* widget, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    auto* combo = static_cast<CComboUI*>(b->control->GetInterface("Combo"));
    const int index = gtk_combo_box_get_active(widget);
    // GTK reports -1 when no row is active, as after the list is emptied; it is dropped, so the
    // model keeps its selection.
    if (index >= 0) combo->SelectItem(index, true);
}

// TRUE ends the event here, so the wheel neither changes the selection nor reaches a scrolling
// parent. FALSE leaves the event to GTK's handler.
gboolean OnComboScroll(GtkWidget* widget, GdkEvent*, gpointer) {
    auto* b = static_cast<CBinding*>(g_object_get_data(G_OBJECT(widget), "ldx-binding"));
    auto* combo = static_cast<CComboUI*>(b->control->GetInterface("Combo"));
    return combo->IsScrollSelect() ? FALSE : TRUE;
}

// Keeps the open list within the drop-down height the skin gives. The list
// sits in a scrolled window of its own popup window, whose size GTK asks for
// from the list's whole height (up to the screen's) each time it places the
// list; the request is cut to the limit whenever GTK makes it, and the list
// then scrolls inside.
// A list GTK placed above the combo was placed for its whole height: once
// GTK has moved it, it is moved down again to touch the combo.
gboolean KeepCutListAtCombo(gpointer data) {
    const GRef<GtkWidget> held(static_cast<GtkWidget*>(data));  // the reference the idle call was given
    GtkWidget* top = held.get();
    auto* owner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(top), "ldx-combo-widget"));
    GdkWindow* ownerWindow = owner ? gtk_widget_get_window(owner) : nullptr;
    // By the time the idle call runs, the list may have closed or the combo lost its window; then
    // there is nothing to move.
    if (ownerWindow && gtk_widget_get_visible(top)) {
        GtkAllocation a;
        gtk_widget_get_allocation(owner, &a);
        int ox = 0, oy = 0, x = 0, y = 0, width = -1, height = -1;
        gdk_window_get_origin(ownerWindow, &ox, &oy);
        // A widget without a window of its own reports its parent's, so its offset inside that
        // window is added: origin 300 and allocation 40 put the combo's top at 340.
        const int comboTop = oy + (gtk_widget_get_has_window(owner) ? 0 : a.y);
        gtk_window_get_position(GTK_WINDOW(top), &x, &y);
        gtk_widget_get_size_request(top, &width, &height);
        // Moves a list that ends short of the combo's top. With that top at 340, a list at y 100
        // cut to 200 high ends at 300 and moves to 140. A list below the combo fails the first
        // test and stays.
        if (y < comboTop && y + height < comboTop) gtk_window_move(GTK_WINDOW(top), x, comboTop - height);
    }
    return G_SOURCE_REMOVE;
}

void OnComboPopupHeight(GObject* top, GParamSpec*, gpointer data) {
    auto* combo = static_cast<CComboUI*>(data);
    const int limit = combo->GetDropBoxSize().cy;
    int width = -1, height = -1;
    gtk_widget_get_size_request(GTK_WIDGET(top), &width, &height);
    if (limit > 0 && height > limit) {
        // This sets the handler off again, but the height then equals the limit, so that run does
        // nothing: with limit 150, a request of 400 becomes 150 and stops there. A limit of 0 or
        // less leaves GTK's request alone.
        gtk_widget_set_size_request(GTK_WIDGET(top), width, limit);
        g_idle_add(KeepCutListAtCombo, g_object_ref(top));
    }
}

void OnComboPopup(GObject* object, GParamSpec*, gpointer) {
    gboolean shown = FALSE;
    g_object_get(object, "popup-shown", &shown, nullptr);
    if (!shown) return;
    auto* b = static_cast<CBinding*>(g_object_get_data(object, "ldx-binding"));
    auto* combo = b ? static_cast<CComboUI*>(b->control->GetInterface("Combo")) : nullptr;
    // The list is reached through the popup's accessible object; its parent is then the scrolled
    // window and its toplevel the popup window. A popup built another way fails the checks below
    // and stays as it is.
    AtkObject* accessible = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(object));
    GtkWidget* list = accessible ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
    GtkWidget* scrolled = list ? gtk_widget_get_parent(list) : nullptr;
    GtkWidget* top = list ? gtk_widget_get_toplevel(list) : nullptr;
    if (!combo || !scrolled || !GTK_IS_SCROLLED_WINDOW(scrolled) || !GTK_IS_WINDOW(top)) return;
    // The popup window can serve many openings; the mark keeps the handler from being connected
    // again each time.
    if (!g_object_get_data(G_OBJECT(top), "ldx-height-limited")) {
        g_object_set_data(G_OBJECT(top), "ldx-height-limited", GINT_TO_POINTER(1));
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        g_object_set_data(G_OBJECT(top), "ldx-combo-widget", object);
        g_signal_connect(top, "notify::height-request", G_CALLBACK(OnComboPopupHeight), combo);
    }
    // GTK may have made its request before the handler was connected, as on the first opening, so
    // the limit is also applied directly.
    OnComboPopupHeight(G_OBJECT(top), nullptr, combo);
}

}  // namespace

// The first interface the control answers to decides the widget, so the order of the tests
// matters. MirrorControl tests Combo, RichEdit and Edit in the same order and relies on the fields
// set here: outer is the whole widget, text the part that holds typed text. For an entry both are
// the same widget.
CWidgetInfo CreateControlWidget(CNativeWindow* native, CControlUI* control) {
    CWidgetInfo info;
    if (auto* browser = static_cast<CWebBrowserUI*>(control->GetInterface("WebBrowser"))) {
        info.outer = BrowserWidget(browser);
    } else if (auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo"))) {
        info.outer = NewComboWidget();
        Bind(info.outer, native, control);
        // Without these settings a long item would widen the combo; with them its text ends in an
        // ellipsis and the layout can make the combo narrow. The list is freed here, while its
        // cells stay the combo's.
        const GListOf cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(info.outer)));
        for (GList* c = cells.get(); c; c = c->next)
            g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", 1, nullptr);
        // A list rather than a menu: a menu always takes the height of all its
        // items, a list can keep to the skin's drop-down height and scroll.
        SetCss(info.outer, "combobox { -GtkComboBox-appears-as-list: 1; } "
                           "combobox button { min-height: 0; padding-top: 0; padding-bottom: 0; } * { " +
                               FontCss(control) + " color: " + CssColour(TextColour(control)) + "; }");
        FillCombo(info.outer, combo);  // before its handlers: nothing echoes
        g_signal_connect(info.outer, "changed", G_CALLBACK(OnComboChanged), nullptr);
        g_signal_connect(info.outer, "scroll-event", G_CALLBACK(OnComboScroll), nullptr);
        g_signal_connect(info.outer, "notify::popup-shown", G_CALLBACK(OnComboPopup), nullptr);
    } else if (auto* rich = static_cast<CRichEditUI*>(control->GetInterface("RichEdit"))) {
        info.outer = gtk_scrolled_window_new(nullptr, nullptr);
        Bind(info.outer, native, control);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(info.outer), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        info.text = gtk_text_view_new();
        Bind(info.text, native, control);
        gtk_widget_set_name(info.text, control->GetName().c_str());
        gtk_container_add(GTK_CONTAINER(info.outer), info.text);
        RichState(info.text, rich);
        const std::string text = ToUtf8(rich->GetText());
        // Set before OnBufferChanged is connected, so the model's own text does not come back to
        // it as typing.
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(info.text)), text.c_str(), -1);
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(info.text)), "changed", G_CALLBACK(OnBufferChanged),
                         info.text);
        g_signal_connect(info.outer, "draw", G_CALLBACK(DrawContainer), nullptr);
        g_signal_connect_after(info.outer, "draw", G_CALLBACK(DrawContainerBorder), nullptr);
        g_signal_connect_after(info.text, "draw", G_CALLBACK(DrawRichTip), nullptr);
        g_signal_connect(info.text, "focus-in-event", G_CALLBACK(OnFocusChange), nullptr);
        g_signal_connect(info.text, "focus-out-event", G_CALLBACK(OnFocusChange), nullptr);
        gtk_widget_show(info.text);
    } else if (auto* edit = static_cast<CEditUI*>(control->GetInterface("Edit"))) {
        info.outer = info.text = gtk_entry_new();
        Bind(info.outer, native, control);
        gtk_entry_set_width_chars(GTK_ENTRY(info.outer), 1);
        gtk_entry_set_has_frame(GTK_ENTRY(info.outer), FALSE);
        EntryCss(info.outer, edit);
        EntryState(info.outer, edit);
        gtk_entry_set_text(GTK_ENTRY(info.outer), ToUtf8(edit->GetText()).c_str());
        g_signal_connect(info.outer, "changed", G_CALLBACK(OnEntryChanged), nullptr);
        g_signal_connect(info.outer, "insert-text", G_CALLBACK(OnEntryInsert), nullptr);
        g_signal_connect(info.outer, "draw", G_CALLBACK(DrawEntryBack), nullptr);
        g_signal_connect_after(info.outer, "draw", G_CALLBACK(DrawEntryTip), nullptr);
        g_signal_connect(info.outer, "focus-in-event", G_CALLBACK(OnFocusChange), nullptr);
        g_signal_connect(info.outer, "focus-out-event", G_CALLBACK(OnFocusChange), nullptr);
    } else if (HoldsLaidOutChildren(control)) {
        info.fixed = gtk_fixed_new();
        Bind(info.fixed, native, control);
        // Named here as well as at the end, since in the scrolling case the name set there goes to
        // the scrolled window.
        gtk_widget_set_name(info.fixed, control->GetName().c_str());
        g_signal_connect(info.fixed, "draw", G_CALLBACK(DrawContainer), nullptr);
        g_signal_connect_after(info.fixed, "draw", G_CALLBACK(DrawContainerBorder), nullptr);
        if (IsScrollingColumn(control)) {
            info.outer = gtk_scrolled_window_new(nullptr, nullptr);
            Bind(info.outer, native, control);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(info.outer), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
            gtk_container_add(GTK_CONTAINER(info.outer), info.fixed);
            // GtkFixed cannot scroll by itself, so gtk_container_add puts a viewport in between;
            // its default shadow would draw a frame around the content.
            if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(info.outer))) {
                if (GTK_IS_VIEWPORT(viewport)) gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
                gtk_widget_show(viewport);
            }
            gtk_widget_show(info.fixed);
        } else {
            info.outer = info.fixed;
        }
    } else {
        info.outer = NewDrawnWidget();
        Bind(info.outer, native, control);
        g_signal_connect(info.outer, "draw", G_CALLBACK(DrawPlain), nullptr);
        if (control->GetInterface("Button")) {
            // GTK delivers these events to widgets that ask for them; without the mask OnCrossing,
            // OnPress and OnRelease could not be relied on to run.
            gtk_widget_add_events(info.outer, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK |
                                                  GDK_BUTTON_RELEASE_MASK);
            g_signal_connect(info.outer, "enter-notify-event", G_CALLBACK(OnCrossing), nullptr);
            g_signal_connect(info.outer, "leave-notify-event", G_CALLBACK(OnCrossing), nullptr);
            g_signal_connect(info.outer, "button-press-event", G_CALLBACK(OnPress), nullptr);
            g_signal_connect(info.outer, "button-release-event", G_CALLBACK(OnRelease), nullptr);
        }
    }
    if (info.outer) {
        gtk_widget_set_name(info.outer, control->GetName().c_str());
        gtk_widget_set_sensitive(info.outer, control->IsEnabled());
    }
    return info;
}

// Takes one model change to the widget. The info must be the one CreateControlWidget made for this
// control, since each branch uses the fields filled in for that kind.
void MirrorControl(CNativeWindow*, CControlUI* control, CWidgetInfo& info, Change what) {
    if (what == Change::Enabled) gtk_widget_set_sensitive(info.outer, control->IsEnabled());
    if (auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo"))) {
        // Setting the active row emits changed just as a choice by hand does; unblocked, it would
        // call SelectItem for a selection the model already has.
        const CSignalBlock quiet(info.outer, {G_CALLBACK(OnComboChanged)});
        if (what == Change::Items || what == Change::Children) FillCombo(info.outer, combo);
        else if (what == Change::Selection) gtk_combo_box_set_active(GTK_COMBO_BOX(info.outer), combo->GetCurSel());
    } else if (auto* rich = static_cast<CRichEditUI*>(control->GetInterface("RichEdit"))) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(info.text));
        const CSignalBlock quiet(buffer, {G_CALLBACK(OnBufferChanged)});
        // When the change began with typing, the buffer already holds this text. Writing it again
        // would lose the cursor's place, so equal text is skipped; the entry below does the same.
        if (what == Change::Text && BufferText(buffer) != rich->GetText()) {
            const std::string text = ToUtf8(rich->GetText());
            gtk_text_buffer_set_text(buffer, text.c_str(), -1);
        } else if (what == Change::Attribute) {
            RichState(info.text, rich);
        }
        gtk_widget_queue_draw(info.text);
    } else if (auto* edit = static_cast<CEditUI*>(control->GetInterface("Edit"))) {
        const CSignalBlock quiet = QuietEntry(info.outer);
        if (what == Change::Text && Utf8ToWideString(gtk_entry_get_text(GTK_ENTRY(info.outer))) != edit->GetText())
            gtk_entry_set_text(GTK_ENTRY(info.outer), ToUtf8(edit->GetText()).c_str());
        // Enabled counts as well as Attribute: the style sheet holds TextColour's result as fixed
        // text, and that can differ for a disabled edit.
        if (what == Change::Attribute || what == Change::Enabled) {
            EntryCss(info.outer, edit);
            EntryState(info.outer, edit);
        }
    }
    // For drawn controls a redraw is enough, as DrawPlain and DrawContainer read text and colours
    // from the model while they paint.
    if (info.outer) gtk_widget_queue_draw(info.outer);
}

}  // namespace kit::gtk
