#pragma once
// Shared pieces of the gtk backend: the native side of one window, skin
// painting and the bounded nested wait. Internal to src/kit/gtk.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/control.h"
#include "kit/gtk/gtk_owned.h"
#include "kit/layout.h"
#include "kit/system.h"
#include "kit/webbrowser.h"
#include "kit/window.h"

namespace kit::gtk {

// ----------------------------------------------------------------- painting

// The skin's fonts are Windows fonts; every font is drawn with an installed
// CJK face so Chinese texts render.
extern const char* const kFontFamily;
PangoFontDescription* FontFor(const IControlManager* manager, const std::string& fontAttr);
void SetSourceArgb(cairo_t* cr, std::uint32_t argb);
class CNativeWindow;
// Draws an image attribute ("x.png" or "file='x.png' source='..' corner='..'")
// into the box of a window. Images come from the window's skin package, or
// from disk when the name is an absolute path (a picked screenshot). False
// when not found. An image once read is kept for every window that drew it
// until each of them has been hidden.
bool DrawSkinImage(cairo_t* cr, const CNativeWindow* window, const std::string& attr, int width, int height);
// A window off the screen lets go of its images; those no window shown still
// drew are freed, and read again when next drawn.
void ForgetImagesOf(const CNativeWindow* window);
// How many images are kept for the window.
std::size_t ImagesKeptFor(const CNativeWindow* window);
void DrawText(cairo_t* cr, CControlUI* control, const std::u16string& text, int width, int height,
              std::uint32_t colour, bool centreByDefault);
// The control's background: colour, image and border.
void DrawBackground(cairo_t* cr, CControlUI* control, const CNativeWindow* window, int width, int height);
void DrawBorder(cairo_t* cr, CControlUI* control, int width, int height);

// ------------------------------------------------------------------ windows

struct CWidgetInfo {
    GtkWidget* outer = nullptr;  // the widget placed in the parent
    GtkWidget* fixed = nullptr;  // where children go (containers only)
    GtkWidget* text = nullptr;   // entry or text view of an edit
    bool hot = false;
    bool pushed = false;
};

class CNativeWindow {
public:
    explicit CNativeWindow(CWindowWnd* window);
    ~CNativeWindow();

    CWindowWnd* Window() const { return m_window; }
    GtkWindow* Toplevel() const { return GTK_WINDOW(m_toplevel.get()); }
    CPaintManagerUI* Manager() const { return m_manager; }
    int PackageId() const { return m_packageId; }

    void Show(bool show);
    void Move(const RECT& rect);
    void ControlChanged(CControlUI* control, Change what);
    // The desktop's "wait" pointer over the whole window, or the usual one;
    // kept for a window not realised yet.
    void SetBusyPointer(bool busy);
    void Relayout();

    CWidgetInfo* Info(CControlUI* control);
    // The innermost control drawn at a point of the window (gtk_transfer.cpp).
    CControlUI* ControlAt(int x, int y);
    // Names of every widget of the window's tree.
    std::set<std::string> WidgetNames() const;
    // Draws the window into a PNG file.
    bool SavePng(const std::string& path);

private:
    void Build(CControlUI* control, GtkWidget* parentFixed);
    void DropSubtree(CControlUI* control);
    void Place(CControlUI* control, const RECT& rect);
    void ApplyShape(int width, int height);
    void MaybeScreenshot();
    void ScheduleScreenshot();

    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer self);

    CWindowWnd* m_window;
    CPaintManagerUI* m_manager = nullptr;
    int m_packageId = 0;
    GRef<GtkWidget> m_toplevel;
    GtkWidget* m_rootFixed = nullptr;
    std::map<CControlUI*, CWidgetInfo> m_widgets;
    int m_width = 0, m_height = 0;
    bool m_shotTaken = false;
    bool m_shotPending = false;
    bool m_showPending = false;
    bool m_busyPointer = false;
};

CNativeWindow* NativeOf(CWindowWnd* window);

// Widgets of one control kind (gtk_controls.cpp): creates the widget that
// mirrors the control and writes the model's state into it.
CWidgetInfo CreateControlWidget(CNativeWindow* native, CControlUI* control);
void MirrorControl(CNativeWindow* native, CControlUI* control, CWidgetInfo& info, Change what);

// ------------------------------------------- accessibility and keyboard

// Drawn controls (gtk_access.cpp): a drawing area whose accessible offers a
// click and an option's checked state.
GtkWidget* NewDrawnWidget();
bool IsDrawnWidget(GtkWidget* widget);
// The live control behind a drawn widget, or null.
CControlUI* DrawnControl(GtkWidget* widget);
// A GtkComboBoxText whose accessible shows the focus its inner button takes.
GtkWidget* NewComboWidget();
// Gives a control's widget its role, name, relations and description.
void DescribeControl(CNativeWindow* native, CControlUI* control, CWidgetInfo& info);
void ControlDescriptionChanged(CNativeWindow* native, CControlUI* control, Change what);

// The keyboard (gtk_focus.cpp).
void WatchKeyboard(GtkWidget* toplevel);
void MakeFocusable(GtkWidget* widget, CControlUI* control);
bool ActivateLater(GtkWidget* widget);
void FocusPageWhenShown(GtkWidget* browserBox);

// -------------------------------------------------------- nested waiting

// Runs the main context until done() holds or the time is up; seller input is
// held off meanwhile so no handler of the program runs inside the wait.
bool WaitNested(const std::function<bool()>& done, int timeoutMs);
bool InputHeld();

// ------------------------------------------------------------------ browser

std::unique_ptr<IBrowserEngine> CreateWebKitEngine(CWebBrowserUI* control);
// The widget a browser control places in its window (its engine is made on
// demand; the WebKit view inside comes when the browser needs it).
GtkWidget* BrowserWidget(CWebBrowserUI* control);
// Ends the list of the browsers' engines, with the backend.
void ForgetBrowserEngines();

std::optional<std::string> ReadCookies(const std::string& url);
void DropSessionCookies();

// ------------------------------------------------------- drop and paste

// Makes the window take dropped files and Ctrl+V of an image.
void InstallTransfer(CNativeWindow* native);
IDataTransfer& DataTransfer();

// ------------------------------------------------------------------ dialogs

int RunMessageBox(CWindowWnd* owner, const std::u16string& text, const std::u16string& caption, UINT type);
std::optional<FilePaths> RunFileDialog(CWindowWnd* owner, const std::u16string& title,
                                       const std::vector<FileFilter>& filters, bool several);
bool LaunchUri(const std::string& url);

}  // namespace kit::gtk
