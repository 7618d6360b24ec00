// The windows at the screen's scale (CTest runs these at scale 1 with the
// other gtk tests, and again under GDK_SCALE=2 and GDK_DPI_SCALE=1.5): the
// window on the screen is the skin's size with every pixel of it painted, a
// picture of it holds the screen's device pixels, and the skin's images are
// drawn from the file made for that scale, pixel for pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "gtk/gtk_support.h"
#include "kit/resource.h"

namespace ldxtest {

namespace {

using Pixbuf = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

Pixbuf Own(GdkPixbuf* pixbuf) { return Pixbuf(pixbuf, &g_object_unref); }

// What the X server shows of the window, in device pixels.
Pixbuf ReadBackFromScreen(GtkWidget* toplevel) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    const int scale = gdk_window_get_scale_factor(window);
    const int w = gdk_window_get_width(window), h = gdk_window_get_height(window);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    gdk_cairo_set_source_window(cr, window, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    Pixbuf pixbuf = Own(gdk_pixbuf_get_from_surface(surface, 0, 0, w * scale, h * scale));
    cairo_surface_destroy(surface);
    return pixbuf;
}

const guchar* Pixel(GdkPixbuf* pixbuf, int x, int y) {
    return gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
           x * gdk_pixbuf_get_n_channels(pixbuf);
}

// How many pixels of the bottom rows of the screen differ from the picture
// of the window (aligned at the bottom, so a window taller than its picture
// is compared where it differs). The rounded corners are left out: the
// window's shape cuts them on the screen, not in the picture.
int BottomRowsDiffering(GdkPixbuf* screen, GdkPixbuf* picture, int rows, int corner) {
    const int w = std::min(gdk_pixbuf_get_width(screen), gdk_pixbuf_get_width(picture));
    const int hs = gdk_pixbuf_get_height(screen), hp = gdk_pixbuf_get_height(picture);
    int differing = 0;
    for (int i = 1; i <= std::min({rows, hs, hp}); ++i)
        for (int x = corner; x < w - corner; ++x) {
            const guchar* s = Pixel(screen, x, hs - i);
            const guchar* p = Pixel(picture, x, hp - i);
            if (std::abs(s[0] - p[0]) > 2 || std::abs(s[1] - p[1]) > 2 || std::abs(s[2] - p[2]) > 2) ++differing;
        }
    return differing;
}

// A picture's path, named for the screen's scale and resolution, so the runs
// at each scale keep their own.
std::string PicturePath(const std::string& name) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    const int dpi = static_cast<int>(gdk_screen_get_resolution(gdk_screen_get_default()) + 0.5);
    return ScreenshotDir() + "/x" + std::to_string(scale) + "-" + std::to_string(dpi) + "dpi-" + name;
}

struct ScaleCase {
    const char16_t* skin;
    const char* picture;
};

class ScaledWindows : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledWindows, FillTheirSkinsSizeWithPaintAndPictureItInDevicePixels) {
    const ScaleCase& c = GetParam();
    CSkinWnd wnd(c.skin);
    ASSERT_TRUE(wnd.Create(nullptr, u"窗口", 0, 0));
    wnd.CenterWindow();
    wnd.ShowWindow(true);
    const std::string png = PicturePath(c.picture);
    ASSERT_TRUE(kit::gtk::SaveWindowPng(&wnd, png));
    RunLoopFor(300);

    GtkWidget* toplevel = gtk_widget_get_toplevel(kit::gtk::FindNamedWidget(&wnd, "window"));
    ASSERT_TRUE(toplevel && gtk_widget_get_realized(toplevel));
    const int scale = gtk_widget_get_scale_factor(toplevel);
    const kit::RECT rect = wnd.GetWindowRect();
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(toplevel), &w, &h);
    EXPECT_EQ(w, rect.Width());
    EXPECT_EQ(h, rect.Height()) << "the window is not the skin's height";

    const Pixbuf picture = Own(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), rect.Width() * scale);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), rect.Height() * scale);

    const Pixbuf screen = ReadBackFromScreen(toplevel);
    ASSERT_TRUE(screen);
    // Unpainted rows show black on a bare X server; the picture shows the skin.
    EXPECT_EQ(BottomRowsDiffering(screen.get(), picture.get(), 20 * scale, 8 * scale), 0)
        << "the bottom of the window on the screen is not what its picture shows";
    wnd.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Skins, ScaledWindows,
                         ::testing::Values(ScaleCase{u"UserLogin.xml", "login.png"},
                                           ScaleCase{u"publish.xml", "publish.png"},
                                           ScaleCase{u"hexmere.xml", "hero.png"}));

// The sign-in button's image, whose caption is drawn into it: on the screen
// and in a picture its opaque inside is the image file made for the screen's
// scale, pixel for pixel. The small image blown up to twice its size is not:
// its edges come out blurred and its slanted strokes as steps.
TEST(ScaledImages, AreDrawnFromTheFileOfTheScreensScale) {
    CSkinWnd wnd(u"UserLogin.xml");
    ASSERT_TRUE(wnd.Create(nullptr, u"窗口", 0, 0));
    wnd.CenterWindow();
    wnd.ShowWindow(true);
    const std::string png = PicturePath("login-button.png");
    ASSERT_TRUE(kit::gtk::SaveWindowPng(&wnd, png));

    GtkWidget* button = kit::gtk::FindNamedWidget(&wnd, "btn_login");
    ASSERT_TRUE(button);
    GtkWidget* toplevel = gtk_widget_get_toplevel(button);
    const int scale = gtk_widget_get_scale_factor(toplevel);
    int left = 0, top = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(button, toplevel, 0, 0, &left, &top));

    const kit::CZipPackage* package = kit::SkinPackage(131);
    ASSERT_TRUE(package);
    const std::optional<std::string> bytes =
        package->Read(scale >= 2 ? "userlogin_normal@2x.png" : "userlogin_normal.png");
    ASSERT_TRUE(bytes);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                                        nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    const Pixbuf source = Own(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))));
    g_object_unref(loader);
    ASSERT_EQ(gdk_pixbuf_get_width(source.get()), gtk_widget_get_allocated_width(button) * std::min(scale, 2));

    const Pixbuf picture = Own(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
    ASSERT_TRUE(picture);
    int compared = 0, differing = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(source.get()); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(source.get()); ++x) {
            const guchar* s = Pixel(source.get(), x, y);
            if (s[3] != 255) continue;  // the rounded corners show what lies beneath
            const guchar* p = Pixel(picture.get(), left * scale + x, top * scale + y);
            ++compared;
            if (std::abs(s[0] - p[0]) > 1 || std::abs(s[1] - p[1]) > 1 || std::abs(s[2] - p[2]) > 1) ++differing;
        }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differing, 0) << "of " << compared << " opaque pixels of the image at scale " << scale;
    wnd.DestroyWindow();
}

}  // namespace

}  // namespace ldxtest
