// The gtk backend's windows: every skin of the program shown with all its
// named controls in the widget tree and something drawn; the seller's input
// (typing, clicking, choosing, the caption) reaching the model; the model's
// changes reaching the widgets.

#include <gtest/gtest.h>

#include "browser/mywebbrowser.h"
#include "gtk/gtk_support.h"
#include "kit/gtk/gtk_internal.h"
#include "text/encoding.h"

namespace ldxtest {

// Shows windows on a GTK display and compares two sides of each: the kit's controls, reached by
// Find, and the GTK widgets, reached by the same control names. A test creates a CSkinWnd, runs
// the loop so that GTK can map and size the widgets, changes one side and reads the other. What
// the kit reports on the way is read from the notes and messages that CSkinWnd records. Many
// checks follow an action with no loop run between, so those effects must happen inside the call
// itself. CreateControl supplies the browser class that a skin names as WebBrowserEx and answers
// null for other names.
kit::CControlUI* CSkinWnd::CreateControl(const std::string& name) {
    if (EqualsNoCase(name, "WebBrowserEx")) return new CMyWebBrowserUI;
    return nullptr;
}

namespace {

// Walks the tree depth first and adds a control's name before looking at its children, so a combo
// is itself still expected among the widgets although its items are skipped. The set merges equal
// names, and a null control adds nothing.
void CollectNames(kit::CControlUI* control, std::set<std::string>& names) {
    if (!control) return;
    if (!control->GetName().empty()) names.insert(control->GetName());
    if (control->GetInterface("Combo")) return;  // its items are rows of the combo, not widgets
    for (int i = 0; i < control->GetCount(); ++i) CollectNames(control->GetItemAt(i), names);
}

struct SkinCase {
    const char16_t* file;
    const char* picture;
    // DistinctColours stops counting at its cap of 64, so a value above 64 here could not be met
    // by any picture.
    int minColours;
};

class SkinWindows : public ::testing::TestWithParam<SkinCase> {};

TEST_P(SkinWindows, ShowEveryNamedControlAndDrawSomething) {
    const SkinCase& c = GetParam();
    // With no folder given, GetResourceType answers ZipResource, so the skin comes from the
    // package and not from text on disk.
    CSkinWnd wnd(c.file);
    ASSERT_TRUE(wnd.Create(nullptr, u"窗口", 0, 0));
    wnd.CenterWindow();
    wnd.ShowWindow(true);
    RunLoopFor(300);

    std::set<std::string> wanted;
    CollectNames(wnd.PaintManager().GetRoot(), wanted);
    // With an empty set the loop over the names below would check nothing and the test would pass.
    ASSERT_FALSE(wanted.empty());
    const std::set<std::string> present = kit::gtk::WidgetNames(&wnd);
    for (const std::string& name : wanted) EXPECT_TRUE(present.count(name)) << "no widget named " << name;

    const std::string png = ScreenshotDir() + "/" + c.picture;
    // The picture has the same path in each run, so a failed save must stop the test here:
    // otherwise a file left by an earlier run could be counted instead.
    ASSERT_TRUE(kit::gtk::SaveWindowPng(&wnd, png));
    // Images and texts give many colours; an empty window gives one.
    EXPECT_GE(DistinctColours(png), static_cast<std::size_t>(c.minColours)) << png;
    wnd.DestroyWindow();
}

// The position in this list becomes the end of the test's name: hexmere.xml is case 2, run as
// Skins/SkinWindows.ShowEveryNamedControlAndDrawSomething/2. Inserting a case before it shifts
// that number.
INSTANTIATE_TEST_SUITE_P(Skins, SkinWindows,
                         ::testing::Values(SkinCase{u"UserLogin.xml", "login.png", 20},
                                           SkinCase{u"publish.xml", "publish.png", 20},
                                           SkinCase{u"hexmere.xml", "hero.png", 10}));

// ---------------------------------------------------------------- input

const char* const kFormSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300" caption="0,0,0,40" roundcorner="3,3">
  <Font id="0" name="微软雅黑" size="14" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="40" bkcolor="#FF2080E0">
      <Label name="title" text="标题" textcolor="#FFFFFFFF" font="0" />
    </HorizontalLayout>
    <VerticalLayout inset="10,10,10,10" childpadding="4">
      <Edit name="plain" height="26" maxchar="4" tipvalue="提示" />
      <Edit name="digits" height="26" numberonly="true" />
      <Edit name="secret" height="26" password="true" />
      <Edit name="fixed" height="26" readonly="true" text="只读" />
      <HorizontalLayout height="30">
        <Option name="optA" text="甲" width="80" group="g" selected="true" />
        <Option name="optB" text="乙" width="80" group="g" />
        <Button name="btn" text="按钮" width="80" />
      </HorizontalLayout>
      <Combo name="combo" height="28" scrollselect="false">
        <ListLabelElement text="一" selected="true" />
        <ListLabelElement text="二" />
      </Combo>
      <RichEdit name="rich" height="50" multiline="true" tipvalue="说明" />
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

// Gives each test a window of its own built from kFormSkin, so the notes and messages searched by
// a test come from that window alone.
class GtkInput : public ::testing::Test {
protected:
    void SetUp() override {
        wnd = std::make_unique<CSkinWnd>(u"skin.xml", WriteSkin("form", kFormSkin));
        ASSERT_TRUE(wnd->Create(nullptr, u"表单", 0, 0));
        wnd->ShowWindow(true);
        // The widgets need their GDK windows before a test can send them events, since Click and
        // the hand-made events take the window from the widget.
        RunLoopFor(100);
    }
    void TearDown() override {
        // A failed assertion in SetUp skips the test body but still leads here. After the Escape
        // test wnd is still set too, so DestroyWindow is then called on a window whose GetHWND is
        // already null.
        if (wnd) wnd->DestroyWindow();
    }
    GtkWidget* W(const char* name) { return kit::gtk::FindNamedWidget(wnd.get(), name); }
    // Needs the name of an Edit in kFormSkin, because the result of Find is used at once.
    kit::CEditUI* Edit(const char* name) { return static_cast<kit::CEditUI*>(wnd->Find(name)->GetInterface("Edit")); }
    // Hands a press and then a release straight to the widget, so neither the real pointer nor the
    // window's place on the screen matters. The widget must be realized, and the point 5,5 must
    // lie inside it.
    void Click(GtkWidget* widget) {
        GdkWindow* window = gtk_widget_get_window(widget);
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            // gdk_event_free drops a reference to the event's window. Without the extra one taken
            // here, each event would use up a reference that belongs to the widget, and its window
            // could be freed while in use.
            event->button.window = GDK_WINDOW(g_object_ref(window));
            event->button.button = 1;
            event->button.x = 5;
            event->button.y = 5;
            gtk_widget_event(widget, event);
            gdk_event_free(event);
        }
    }
    std::unique_ptr<CSkinWnd> wnd;
};

TEST_F(GtkInput, TypingGoesThroughTheModelsRules) {
    // Setting the text changes the entry as typing would, so the kit's handlers run within this
    // call. Of the six characters the first four must remain, in the model and in the entry alike.
    gtk_entry_set_text(GTK_ENTRY(W("plain")), "abcdef");
    EXPECT_EQ(Edit("plain")->GetText(), u"abcd");  // maxchar 4
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(W("plain"))), "abcd");
    // Notify records a notification as its type, a colon and the sender's name. The search shows
    // that at least one arrived, not how many.
    EXPECT_NE(std::find(wnd->notes.begin(), wnd->notes.end(), "textchanged:plain"), wnd->notes.end());

    // A digits-only edit refuses other keys.
    gint pos = 0;
    gtk_editable_insert_text(GTK_EDITABLE(W("digits")), "12", -1, &pos);
    // The position is updated by the insert: after "12" it is 2, so an accepted "x" would have
    // made the text "12x".
    gtk_editable_insert_text(GTK_EDITABLE(W("digits")), "x", -1, &pos);
    EXPECT_EQ(Edit("digits")->GetText(), u"12");

    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(W("secret"))));
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(W("fixed"))));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(W("fixed"))), "只读");

    // Chinese text through the entry reaches the model as UTF-16.
    gtk_entry_set_text(GTK_ENTRY(W("secret")), "密码");
    // The entry holds UTF-8, where these two characters take six bytes; the model must end up with
    // two UTF-16 units. Masking a password changes only how the entry draws, not the text it
    // holds.
    EXPECT_EQ(Edit("secret")->GetText(), u"密码");
}

TEST_F(GtkInput, ModelChangesReachTheWidgets) {
    Edit("plain")->SetText(u"新");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(W("plain"))), "新");
    wnd->Find("btn")->SetEnabled(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(W("btn")));
    wnd->Find("secret")->SetVisible(false);
    // This reads the widget's own flag, whatever the state of its parents.
    EXPECT_FALSE(gtk_widget_get_visible(W("secret")));
    auto* combo = static_cast<kit::CComboUI*>(wnd->Find("combo")->GetInterface("Combo"));
    combo->AddItem(u"三");
    // The skin supplies items 0 and 1, so the added one has index 2 and must exist before it is
    // selected. Hence three rows and active row 2 on the GTK side.
    combo->SelectItem(2);
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(W("combo")));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 3);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(W("combo"))), 2);
    // The rich edit mirrors program text.
    wnd->Find("rich")->SetText(u"第一行\n第二行");
    GtkWidget* rich = W("rich");
    // The name may sit on the text view itself or on a container around it; both arrangements are
    // accepted.
    GtkWidget* view = GTK_IS_TEXT_VIEW(rich) ? rich : gtk_bin_get_child(GTK_BIN(rich));
    GtkTextIter a, b;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    // The returned text is a copy that the caller owns, hence the g_free below.
    gchar* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
    EXPECT_STREQ(text, "第一行\n第二行");
    g_free(text);
}

TEST_F(GtkInput, ClicksAndChoicesActOnTheModel) {
    // The skin starts with optA selected, and both options are in group g, so this one click must
    // select optB and also clear optA.
    Click(W("optB"));
    auto* a = static_cast<kit::COptionUI*>(wnd->Find("optA")->GetInterface("Option"));
    auto* b = static_cast<kit::COptionUI*>(wnd->Find("optB")->GetInterface("Option"));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    Click(W("btn"));
    EXPECT_NE(std::find(wnd->notes.begin(), wnd->notes.end(), "click:btn"), wnd->notes.end());

    // The skin selects row 0, so this is a real change; GTK sends no changed signal when the
    // active row is set again.
    gtk_combo_box_set_active(GTK_COMBO_BOX(W("combo")), 1);
    auto* combo = static_cast<kit::CComboUI*>(wnd->Find("combo")->GetInterface("Combo"));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_NE(std::find(wnd->notes.begin(), wnd->notes.end(), "itemselect:combo"), wnd->notes.end());

    // The mouse wheel over the closed combo leaves the choice alone.
    GdkEvent* scroll = gdk_event_new(GDK_SCROLL);
    scroll->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(W("combo"))));
    // The choice stands at row 1, so a wheel step up would have row 0 to go to. Starting from row
    // 0 the check would pass even if the wheel still worked.
    scroll->scroll.direction = GDK_SCROLL_UP;
    gtk_widget_event(W("combo"), scroll);
    gdk_event_free(scroll);
    EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(GtkInput, CaptionDoubleClickIsTheWindowsToHandle) {
    const kit::RECT before = wnd->GetWindowRect();
    GtkWidget* top = gtk_widget_get_toplevel(W("title"));
    GdkEvent* event = gdk_event_new(GDK_2BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    event->button.button = 1;
    event->button.x = 50;
    // The skin declares a caption of 40, so a y of 10 falls within it.
    event->button.y = 10;
    gtk_widget_event(top, event);
    gdk_event_free(event);
    bool seen = false;
    for (auto& [msg, wParam] : wnd->messages) seen |= msg == kit::WM_NCLBUTTONDBLCLK && wParam == 2;
    EXPECT_TRUE(seen);
    // CSkinWnd answers this message with 0 and does not pass it to the base, so nothing may resize
    // or maximize the window, including the backend acting by itself.
    EXPECT_EQ(wnd->GetWindowRect(), before);
    EXPECT_FALSE(wnd->IsMaximized());
}

TEST_F(GtkInput, EscapeAndTheWindowManagersCloseBecomeMessages) {
    GtkWidget* top = gtk_widget_get_toplevel(W("title"));
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    // The hardware key code stays zero in this event, so the key value has to be enough to
    // recognise Escape.
    key->key.keyval = GDK_KEY_Escape;
    gtk_widget_event(top, key);
    gdk_event_free(key);
    bool escape = false;
    for (auto& [msg, wParam] : wnd->messages) escape |= msg == kit::WM_KEYDOWN && wParam == kit::VK_ESCAPE;
    EXPECT_TRUE(escape);
    // The base closes the window on Escape (a posted WM_CLOSE).
    EXPECT_TRUE(RunLoopUntil([&] { return wnd->GetHWND() == nullptr; }, 2000));
}

}  // namespace
}  // namespace ldxtest

namespace ldxtest {
namespace {

// A picked screenshot shows in its slot, from a folder with a Chinese name,
// and the slot's close button sits at its top-right corner.
TEST(GtkPictureSlots, ShowThePickedImageWithItsCloseButton) {
    const auto folder = std::filesystem::temp_directory_path() / "ldx-截图";
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "红色.png").string();
    GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
    // The fill value is 0xRRGGBBAA, while middle() below returns 0xRRGGBB: 0xE02020FF here is
    // expected as 0xE02020. PNG is lossless, so the comparison can be exact.
    gdk_pixbuf_fill(red, 0xE02020FF);
    ASSERT_TRUE(gdk_pixbuf_save(red, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(red);

    CSkinWnd wnd(u"publish.xml");
    ASSERT_TRUE(wnd.Create(nullptr, u"发布", 0, 0));
    wnd.ShowWindow(true);
    RunLoopFor(200);
    kit::CControlUI* slot = wnd.Find("pic1");
    ASSERT_NE(slot, nullptr);
    slot->SetBkImage(Utf8ToWideString(picture));
    slot->SetVisible(true);
    RunLoopFor(300);

    GtkWidget* widget = kit::gtk::FindNamedWidget(&wnd, "pic1");
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(gtk_widget_get_visible(widget));
    const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    // The row h / 2 and the column w / 2 read by middle() exist only if both sizes are above zero.
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // The colour in the middle of the slot as drawn, as 0xRRGGBB.
    auto middle = [&] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(widget, cr);
        cairo_destroy(cr);
        // Finishes pending drawing before the pixels are read directly from memory.
        cairo_surface_flush(surface);
        // The stride counts bytes, so it is applied while the pointer is still a byte pointer.
        // After the cast, data[w / 2] steps in whole pixels of four bytes.
        const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                                  (h / 2) * cairo_image_surface_get_stride(surface));
        const std::uint32_t rgb = data[w / 2] & 0xFFFFFF;
        cairo_surface_destroy(surface);
        return rgb;
    };
    EXPECT_EQ(middle(), 0xE02020u);  // the picture, red

    // The same file picked again after it changed shows its new content.
    GdkPixbuf* blue = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 170, 120);
    gdk_pixbuf_fill(blue, 0x2020E0FF);
    ASSERT_TRUE(gdk_pixbuf_save(blue, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(blue);
    // The path is the same as before, so an image remembered by path alone would still be drawn
    // red.
    slot->SetBkImage(Utf8ToWideString(picture));
    RunLoopFor(200);
    EXPECT_EQ(middle(), 0x2020E0u);  // blue now

    // The close button is a child of the slot, in its top-right corner.
    GtkWidget* close = nullptr;
    // A std::function, so that the lambda can call itself and its address can pass through GTK's
    // user data pointer. gtk_container_forall also visits internal children, which
    // gtk_container_foreach leaves out. The first match is kept.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* wgt) {
        if (!close && wgt != widget && std::string(gtk_widget_get_name(wgt)) == "close") close = wgt;
        if (GTK_IS_CONTAINER(wgt))
            gtk_container_forall(
                GTK_CONTAINER(wgt),
                [](GtkWidget* child, gpointer fn) { (*static_cast<std::function<void(GtkWidget*)>*>(fn))(child); },
                &walk);
    };
    walk(widget);
    ASSERT_NE(close, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(close, widget, 0, 0, &x, &y));
    EXPECT_LE(y, 4);
    // Compares right edges with 4 pixels to spare: in a slot 100 wide, a button 16 wide at x 82
    // ends at 98, which is past the limit of 96.
    EXPECT_GE(x + gtk_widget_get_allocated_width(close), w - 4);
    wnd.DestroyWindow();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ldxtest

namespace ldxtest {
namespace {

// The open list of a combo keeps to the skin's drop-down height, however many
// items it has, and touches the combo whether it opens below or above it.
class GtkComboLists : public ::testing::TestWithParam<int> {};

TEST_P(GtkComboLists, KeepToTheDropDownHeightNextToTheCombo) {
    CSkinWnd wnd(u"publish.xml");
    ASSERT_TRUE(wnd.Create(nullptr, u"发布", 0, 0));
    const kit::RECT r = wnd.GetWindowRect();
    // The parameter is the window's top edge and the size is kept: a window 600 high with
    // parameter 680 spans 680 to 1280. It is placed before it is shown.
    wnd.SetWindowRect(kit::RECT{20, GetParam(), 20 + r.Width(), GetParam() + r.Height()});
    kit::Backend().Windows().MoveWindow(&wnd, wnd.GetWindowRect());
    wnd.ShowWindow(true);
    RunLoopFor(300);
    auto* area = static_cast<kit::CComboUI*>(wnd.Find("comArea")->GetInterface("Combo"));
    ASSERT_NE(area, nullptr);
    // Pins the height set in publish.xml, because the limit on the open list below is the same 350
    // and has to change with it.
    ASSERT_EQ(area->GetDropBoxSize().cy, 350);
    // Sixty rows outgrow the limit as soon as a row is 6 pixels high, which makes 360, so the list
    // has to be cut to fit.
    for (int i = 1; i <= 60; ++i) area->AddItem(Utf8ToWideString("大区 " + std::to_string(i)));
    RunLoopFor(100);
    GtkWidget* widget = kit::gtk::FindNamedWidget(&wnd, "comArea");
    ASSERT_TRUE(GTK_IS_COMBO_BOX(widget));
    gtk_combo_box_popup(GTK_COMBO_BOX(widget));
    RunLoopFor(500);
    // The combo has no direct getter for its list, so the popup is reached through its accessible
    // object. That object belongs to the combo and is not released here.
    AtkObject* accessible = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(widget));
    GtkWidget* popup = accessible ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
    ASSERT_NE(popup, nullptr);
    GtkWidget* top = gtk_widget_get_toplevel(popup);
    ASSERT_TRUE(gtk_widget_get_visible(top));
    const int height = gtk_widget_get_allocated_height(top);
    EXPECT_LE(height, 350);
    EXPECT_GT(height, 50);

    int ox = 0, oy = 0, x = 0, y = 0;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
    // A widget without a GDK window of its own reports its parent's, so its offset inside that
    // window must be added: origin 20 and a.y 100 give 120.
    const int comboTop = oy + (gtk_widget_get_has_window(widget) ? 0 : a.y);
    const int comboBottom = comboTop + a.height;
    gtk_window_get_position(GTK_WINDOW(top), &x, &y);
    const bool below = y >= comboTop;
    if (below)
        EXPECT_LE(y - comboBottom, 4) << "a list below starts at the combo";
    else
        EXPECT_LE(comboTop - (y + height), 4) << "a list above ends at the combo";
    // The limit of 300 separates the two placements, 0 and 680. A value added to Placements is
    // judged by it as well.
    EXPECT_EQ(below, GetParam() < 300);
    gtk_combo_box_popdown(GTK_COMBO_BOX(widget));
    wnd.DestroyWindow();
}

// The window near the top of the screen opens the list below the combo; near
// the bottom, above it.
INSTANTIATE_TEST_SUITE_P(Placements, GtkComboLists, ::testing::Values(0, 680));

// The pixels of a window as drawn now.
std::string DrawnPixels(CSkinWnd& wnd, const std::string& name) {
    const std::string png = (std::filesystem::temp_directory_path() / name).string();
    // A failure gives an empty string, and two empty strings compare equal, which is why
    // firstBefore is checked before it serves as a reference.
    if (!kit::gtk::SaveWindowPng(&wnd, png)) return {};
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!pixbuf) return {};
    // The length is passed because pixel data may contain zero bytes, and the bytes are copied
    // before the pixbuf is released.
    std::string pixels(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixbuf)),
                       gdk_pixbuf_get_byte_length(pixbuf));
    g_object_unref(pixbuf);
    return pixels;
}

// A window's skin images are kept while it is on the screen; once it is
// hidden they go, unless another window shown drew them too, which draws on
// with them. Shown again, the window reads its images again and looks as
// before.
TEST(GtkSkinImages, AreKeptForTheWindowsOnTheScreenOnly) {
    // Both windows use one skin, so they draw the same images and the sharing between them can be
    // seen.
    CSkinWnd first(u"UserLogin.xml"), second(u"UserLogin.xml");
    ASSERT_TRUE(first.Create(nullptr, u"一", 0, 0));
    ASSERT_TRUE(second.Create(nullptr, u"二", 0, 0));
    first.ShowWindow(true);
    second.ShowWindow(true);
    // These pointers are used until the end of the test, so hiding and showing a window must keep
    // its native window object.
    const kit::gtk::CNativeWindow* one = kit::gtk::NativeOf(&first);
    const kit::gtk::CNativeWindow* two = kit::gtk::NativeOf(&second);
    ASSERT_TRUE(one && two);

    const std::string firstBefore = DrawnPixels(first, "ldx-images-1.png");
    const std::string secondBefore = DrawnPixels(second, "ldx-images-2.png");
    ASSERT_FALSE(firstBefore.empty());
    // Counted after both windows were drawn, so the images needed for drawing have been read by
    // then.
    const std::size_t kept = kit::gtk::ImagesKeptFor(one);
    EXPECT_GT(kept, 2u) << "the background, the bar and the buttons";
    EXPECT_EQ(kit::gtk::ImagesKeptFor(two), kept);

    first.ShowWindow(false);
    // No loop runs after the hiding, so the images must be let go within ShowWindow itself.
    EXPECT_EQ(kit::gtk::ImagesKeptFor(one), 0u);
    EXPECT_EQ(kit::gtk::ImagesKeptFor(two), kept);
    EXPECT_EQ(DrawnPixels(second, "ldx-images-2.png"), secondBefore);

    first.ShowWindow(true);
    // Mapping may lag behind ShowWindow, so the loop runs until GTK reports it, before the window
    // is drawn and counted again.
    ASSERT_TRUE(RunLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(one->Toplevel())); }, 5000));
    second.ShowWindow(false);
    EXPECT_EQ(DrawnPixels(first, "ldx-images-1.png"), firstBefore);
    // The count must return to its earlier value, so images read again replace the old ones and do
    // not pile up.
    EXPECT_EQ(kit::gtk::ImagesKeptFor(one), kept);
    EXPECT_EQ(kit::gtk::ImagesKeptFor(two), 0u);

    second.DestroyWindow();
    first.DestroyWindow();
}

}  // namespace
}  // namespace ldxtest
