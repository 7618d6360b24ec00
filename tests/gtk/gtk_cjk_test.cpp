// Chinese on the gtk backend: the skin's texts are drawn with an installed CJK
// face, and Chinese typed through GTK's input-method layer (the edits' own
// GtkIMContext, fed key presses) reaches the kit's model under its rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtk/gtk_support.h"
#include "kit/gtk/gtk_internal.h"

namespace ldxtest {
namespace {

// ---------------------------------------------------------------- the face

TEST(GtkCjkFont, TheSkinFaceIsInstalledAndCoversChinese) {
    GtkWidget* label = gtk_label_new("");
    PangoContext* context = gtk_widget_get_pango_context(label);
    PangoFontDescription* wanted = kit::gtk::FontFor(nullptr, "");
    PangoFont* font = pango_context_load_font(context, wanted);
    ASSERT_NE(font, nullptr);
    // The face fontconfig found is the one asked for, not a fallback: the
    // install step brought it.
    PangoFontDescription* found = pango_font_describe(font);
    EXPECT_STREQ(pango_font_description_get_family(found), kit::gtk::kFontFamily);
    for (gunichar c :
         {0x4E2Du /* 中 */, 0x82F1u /* 英 */, 0x96C4u /* 雄 */, 0x76AEu /* 皮 */, 0xFF1Au /* ： */})
        EXPECT_TRUE(pango_font_has_char(font, c)) << std::hex << c;
    pango_font_description_free(found);
    pango_font_description_free(wanted);
    g_object_unref(font);

    // A laid-out Chinese text has no unknown glyphs (drawn as boxes).
    PangoLayout* layout = gtk_widget_create_pango_layout(label, "角色名：小明 段位：荣耀王者");
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    g_object_unref(layout);
    g_object_ref_sink(label);
    g_object_unref(label);
}

// ---------------------------------------------------------------- input

const char* const kImSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,240">
  <VerticalLayout bkcolor="#FFFFFFFF" inset="10,10,10,10" childpadding="4">
    <Edit name="plain" height="26" maxchar="4" />
    <Edit name="digits" height="26" numberonly="true" />
    <Edit name="fixed" height="26" readonly="true" text="只读" />
    <RichEdit name="rich" height="60" multiline="true" />
  </VerticalLayout>
</Window>)";

// GTK's built-in input method: Ctrl+Shift+U, the code point in hex, then
// space commits the character through the context's "commit" signal, as a
// Chinese input method commits its words.
class GtkInputMethod : public ::testing::Test {
protected:
    void SetUp() override {
        // The built-in method, whatever the machine's desktop configures.
        g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
        wnd = std::make_unique<CSkinWnd>(u"skin.xml", WriteSkin("im", kImSkin));
        ASSERT_TRUE(wnd->Create(nullptr, u"输入法", 0, 0));
        wnd->ShowWindow(true);
        RunLoopFor(100);
    }
    void TearDown() override {
        if (wnd) wnd->DestroyWindow();
        g_unsetenv("GTK_IM_MODULE");
    }
    // The widget that takes the keys: the text view inside a rich edit's frame.
    GtkWidget* Typed(const char* name) {
        GtkWidget* widget = kit::gtk::FindNamedWidget(wnd.get(), name);
        while (widget && !GTK_IS_ENTRY(widget) && !GTK_IS_TEXT_VIEW(widget) && GTK_IS_BIN(widget))
            widget = gtk_bin_get_child(GTK_BIN(widget));
        return widget;
    }
    void Key(GtkWidget* widget, guint keyval, GdkModifierType state) {
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
            event->key.keyval = keyval;
            event->key.state = state;
            event->key.time = GDK_CURRENT_TIME;
            gdk_event_set_device(
                event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
            gtk_widget_event(widget, event);
            gdk_event_free(event);
        }
    }
    // Commits each character of the text through the widget's input method.
    void Commit(const char* name, const std::u32string& text) {
        GtkWidget* widget = Typed(name);
        ASSERT_NE(widget, nullptr) << name;
        gtk_widget_grab_focus(widget);
        const auto mods = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        for (char32_t c : text) {
            Key(widget, GDK_KEY_U, mods);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
            for (const char* h = hex; *h; ++h)
                Key(widget, gdk_unicode_to_keyval(static_cast<guint32>(*h)), mods);
            Key(widget, GDK_KEY_space, mods);
        }
        RunLoopFor(50);
    }
    std::u16string ModelText(const char* name) { return wnd->Find(name)->GetText(); }
    bool Noted(const std::string& note) {
        return std::find(wnd->notes.begin(), wnd->notes.end(), note) != wnd->notes.end();
    }
    std::unique_ptr<CSkinWnd> wnd;
};

TEST_F(GtkInputMethod, CommittedChineseReachesTheModel) {
    Commit("plain", U"王者");
    EXPECT_EQ(ModelText("plain"), u"王者");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Typed("plain"))), "王者");
    EXPECT_TRUE(Noted("textchanged:plain"));

    // A character beyond the basic plane arrives whole (a surrogate pair in
    // the model).
    Commit("rich", U"说明😀");
    EXPECT_EQ(ModelText("rich"), u"说明😀");
}

TEST_F(GtkInputMethod, CommitsKeepTheEditsRules) {
    struct Case {
        const char* edit;
        std::u32string committed;
        std::u16string kept;
    } cases[] = {
        {"plain", U"王者荣耀之巅", u"王者荣耀"},  // maxchar 4
        {"digits", U"中1文2", u"12"},             // digits only
        {"fixed", U"改", u"只读"},                // read-only takes nothing
    };
    for (const Case& c : cases) {
        Commit(c.edit, c.committed);
        EXPECT_EQ(ModelText(c.edit), c.kept) << c.edit;
    }
}

}  // namespace
}  // namespace ldxtest
