// Skin painting: image attributes drawn from the skin package (source
// rectangle, nine-slice corners), colours, borders and texts.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "kit/gtk/gtk_internal.h"
#include "kit/resource.h"
#include "text/encoding.h"

namespace kit::gtk {

// The CJK face the install step brings (fonts-wqy-microhei); fontconfig falls
// back to another CJK face when it is missing.
const char* const kFontFamily = "WenQuanYi Micro Hei";

namespace {

// The default font of a control that names none: the system's 12-pixel face.
constexpr int kDefaultFontPixels = 12;

struct ImageSpec {
    std::string file;
    RECT source{};
    bool hasSource = false;
    RECT corner{};
    RECT dest{};
    bool hasDest = false;
};

ImageSpec ParseImage(const std::string& attr) {
    ImageSpec spec;
    if (attr.find('=') == std::string::npos) {
        spec.file = attr;
        return spec;
    }
    std::size_t i = 0;
    while (i < attr.size()) {
        while (i < attr.size() && attr[i] == ' ') ++i;
        const std::size_t eq = attr.find('=', i);
        if (eq == std::string::npos || eq + 1 >= attr.size()) break;
        const std::string key = attr.substr(i, eq - i);
        const char quote = attr[eq + 1];
        if (quote != '\'' && quote != '"') break;
        const std::size_t close = attr.find(quote, eq + 2);
        if (close == std::string::npos) break;
        const std::string value = attr.substr(eq + 2, close - eq - 2);
        if (key == "file") spec.file = value;
        else if (key == "source") spec.source = ParseRect(value), spec.hasSource = true;
        else if (key == "corner") spec.corner = ParseRect(value);
        else if (key == "dest") spec.dest = ParseRect(value), spec.hasDest = true;
        i = close + 1;
    }
    return spec;
}

CairoSurface SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    const CairoContext cr(cairo_create(surface.get()));
    gdk_cairo_set_source_pixbuf(cr.get(), pixbuf, 0, 0);
    cairo_paint(cr.get());
    return surface;
}

// How many device pixels one unit of the context covers: the surface's scale
// (the window's, or the picture's) times the context's own.
double DeviceScale(cairo_t* cr) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
    double ux = 1, uy = 0;
    cairo_user_to_device_distance(cr, &ux, &uy);
    return sx * std::hypot(ux, uy);
}

// The image's file drawn for screens of twice the density ("a.png" -> "a@2x.png").
std::string DoubleSizeName(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || file.find('/') != std::string::npos) return {};
    return file.substr(0, dot) + "@2x" + file.substr(dot);
}

GRef<GdkPixbuf> PixbufFromBytes(const std::string& bytes) {
    GRef<GdkPixbuf> pixbuf;
    // The skin's images are PNG files: named, their loader is taken at once,
    // without guessing the type from the system's MIME database (which would
    // stay mapped in the process for nothing else).
    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    const bool png = bytes.compare(0, sizeof kPngSignature - 1, kPngSignature) == 0;
    GdkPixbufLoader* typed = png ? gdk_pixbuf_loader_new_with_type("png", nullptr) : nullptr;
    const GRef<GdkPixbufLoader> loader(typed ? typed : gdk_pixbuf_loader_new());
    if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        // The loader's own: a reference of ours keeps it past the loader.
        if (GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get()))
            pixbuf.reset(GDK_PIXBUF(g_object_ref(loaded)));
    } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    return pixbuf;
}

// The images read, each with the windows that drew it since they were last
// shown. A missing image is kept too, so a broken skin costs one look-up.
struct CKeptImage {
    CairoSurface surface;
    std::set<const CNativeWindow*> windows;
};
using ImageKey = std::tuple<int, std::string, bool>;

std::mutex g_imagesLock;
auto* g_images = new std::map<ImageKey, CKeptImage>;

// Reads an image at its logical size; on a screen of scale 2 or more the
// skin's double-size file when it has one, its surface scaled so that cairo
// draws it at the same logical size with every device pixel its own.
CairoSurface ReadImage(int packageId, const std::string& file, bool doubleSize) {
    GRef<GdkPixbuf> pixbuf;
    int scale = 1;
    const CZipPackage* package = SkinPackage(packageId);
    const std::string larger = doubleSize ? DoubleSizeName(file) : std::string();
    if (package && !larger.empty()) {
        if (std::optional<std::string> bytes = package->Read(larger)) pixbuf = PixbufFromBytes(*bytes);
        if (pixbuf) scale = 2;
    }
    if (!pixbuf) {
        if (std::optional<std::string> bytes = package ? package->Read(file) : std::nullopt)
            pixbuf = PixbufFromBytes(*bytes);
        else if (!file.empty() && file[0] == '/')
            pixbuf.reset(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
    }
    CairoSurface surface = pixbuf ? SurfaceFromPixbuf(pixbuf.get()) : nullptr;
    if (surface) cairo_surface_set_device_scale(surface.get(), scale, scale);
    return surface;
}

// The window's image, read on its first use while any window holds it.
cairo_surface_t* LoadImage(const CNativeWindow* window, const std::string& file, bool doubleSize) {
    std::lock_guard guard(g_imagesLock);
    // A file on disk (a picked screenshot) may be picked again after it
    // changed: its time and size are part of the key.
    std::string stamp = file;
    struct stat st {};
    if (!file.empty() && file[0] == '/' && stat(file.c_str(), &st) == 0)
        stamp += "\n" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
                 std::to_string(st.st_size);
    const int packageId = window->PackageId();
    auto [it, added] = g_images->try_emplace(ImageKey(packageId, std::move(stamp), doubleSize));
    if (added) it->second.surface = ReadImage(packageId, file, doubleSize);
    it->second.windows.insert(window);
    return it->second.surface.get();
}

// Copies the source part (sx, sy, sw, sh) of the image scaled into (dx, dy, dw, dh).
void Blit(cairo_t* cr, cairo_surface_t* image, double sx, double sy, double sw, double sh, double dx, double dy,
          double dw, double dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, image, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

void SetSourceArgb(cairo_t* cr, std::uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
}

bool DrawSkinImage(cairo_t* cr, const CNativeWindow* window, const std::string& attr, int width, int height) {
    if (attr.empty() || !window) return false;
    const ImageSpec spec = ParseImage(attr);
    cairo_surface_t* image = LoadImage(window, spec.file, DeviceScale(cr) >= 2);
    if (!image) return false;
    double scale = 1, unused = 1;
    cairo_surface_get_device_scale(image, &scale, &unused);
    const int iw = static_cast<int>(cairo_image_surface_get_width(image) / scale),
              ih = static_cast<int>(cairo_image_surface_get_height(image) / scale);
    RECT src = spec.hasSource ? spec.source : RECT{0, 0, iw, ih};
    src.right = std::min(src.right, iw);
    src.bottom = std::min(src.bottom, ih);
    RECT dst = spec.hasDest ? spec.dest : RECT{0, 0, width, height};
    const RECT c = spec.corner;
    const double sx[4] = {double(src.left), double(src.left + c.left), double(src.right - c.right), double(src.right)};
    const double sy[4] = {double(src.top), double(src.top + c.top), double(src.bottom - c.bottom), double(src.bottom)};
    const double dx[4] = {double(dst.left), double(dst.left + c.left), double(dst.right - c.right), double(dst.right)};
    const double dy[4] = {double(dst.top), double(dst.top + c.top), double(dst.bottom - c.bottom), double(dst.bottom)};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            Blit(cr, image, sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row], dx[col], dy[row],
                 dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
    return true;
}

PangoFontDescription* FontFor(const IControlManager* manager, const std::string& fontAttr) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    int pixels = kDefaultFontPixels;
    bool bold = false, italic = false;
    if (manager && !fontAttr.empty()) {
        auto it = manager->Fonts().find(std::atoi(fontAttr.c_str()));
        if (it != manager->Fonts().end()) {
            pixels = it->second.size;
            bold = it->second.bold;
            italic = it->second.italic;
        }
    }
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return font;
}

void DrawText(cairo_t* cr, CControlUI* control, const std::u16string& text, int width, int height,
              std::uint32_t colour, bool centreByDefault) {
    if (text.empty()) return;
    const RECT pad = ParseRect(control->GetAttribute("textpadding"));
    const int w = width - pad.left - pad.right, h = height - pad.top - pad.bottom;
    if (w <= 0 || h <= 0) return;
    const GRef<PangoLayout> owned(pango_cairo_create_layout(cr));
    PangoLayout* layout = owned.get();
    const PangoFont font(FontFor(control->GetManager(), control->GetAttribute("font")));
    pango_layout_set_font_description(layout, font.get());
    const std::string utf8 = ToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    pango_layout_set_width(layout, w * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    const std::string align = control->GetAttribute("align");
    PangoAlignment alignment = centreByDefault ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT;
    if (align == "left") alignment = PANGO_ALIGN_LEFT;
    else if (align == "center") alignment = PANGO_ALIGN_CENTER;
    else if (align == "right") alignment = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout, alignment);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    cairo_save(cr);
    cairo_rectangle(cr, pad.left, pad.top, w, h);
    cairo_clip(cr);
    SetSourceArgb(cr, colour);
    cairo_move_to(cr, pad.left, pad.top + (h - lh) / 2.0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

void ForgetImagesOf(const CNativeWindow* window) {
    std::lock_guard guard(g_imagesLock);
    for (auto it = g_images->begin(); it != g_images->end();) {
        it->second.windows.erase(window);
        it = it->second.windows.empty() ? g_images->erase(it) : std::next(it);
    }
}

std::size_t ImagesKeptFor(const CNativeWindow* window) {
    std::lock_guard guard(g_imagesLock);
    std::size_t count = 0;
    for (const auto& [key, image] : *g_images) count += image.windows.count(window);
    return count;
}

void DrawBackground(cairo_t* cr, CControlUI* control, const CNativeWindow* window, int width, int height) {
    if (control->HasAttribute("bkcolor")) {
        SetSourceArgb(cr, ParseColor(control->GetAttribute("bkcolor")));
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
    }
    DrawSkinImage(cr, window, control->GetAttribute("bkimage"), width, height);
}

void DrawBorder(cairo_t* cr, CControlUI* control, int width, int height) {
    const int size = std::atoi(control->GetAttribute("bordersize").c_str());
    if (size <= 0 || !control->HasAttribute("bordercolor")) return;
    SetSourceArgb(cr, ParseColor(control->GetAttribute("bordercolor")));
    cairo_set_line_width(cr, size);
    cairo_rectangle(cr, size / 2.0, size / 2.0, width - size, height - size);
    cairo_stroke(cr);
}

}  // namespace kit::gtk
