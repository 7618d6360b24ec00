#pragma once
// What the gtk backend offers beyond the backend interface: starting it in a
// program that links it in, pictures of a window and the names in its widget
// tree (for tests and screenshots), and running the GLib main context for a
// while.

#include <memory>
#include <set>
#include <string>

#include <vector>

#include "kit/backend.h"
#include "kit/webbrowser.h"
#include "kit/window.h"

typedef struct _GtkWidget GtkWidget;

namespace kit::gtk {

// The backend's create, for a table entry (the program reaches it through the
// module's entry point instead). Null with a reason when GTK cannot open the
// display.
std::unique_ptr<IBackend> CreateBackend(std::string* why);

// The first widget of the window's tree with that name; null when none.
GtkWidget* FindNamedWidget(CWindowWnd* window, const std::string& name);

// Draws the window as it is now into a PNG file; false when it has no native
// window (another backend, or not created).
bool SaveWindowPng(CWindowWnd* window, const std::string& path);
// The name of every widget in the window's tree.
std::set<std::string> WidgetNames(CWindowWnd* window);
// Dispatches GLib events for the given time.
void Pump(int milliseconds);

// The WebKit view of a browser; null while the browser has none (it gets one
// when it is first shown or asked for a page other than about:blank).
GtkWidget* BrowserView(CWebBrowserUI* control);
// The running helper processes of this program whose executable has that
// name ("WebKitWebProcess", "WebKitNetworkProcess", "bwrap"); every helper
// for an empty name. Helpers are found wherever they are below the program:
// the sandbox's bubblewrap and D-Bus proxy, and WebKit's processes inside it.
std::vector<int> HelperProcesses(const std::string& program);
// Ends the browser engine: every view goes, then the program waits up to
// timeoutMs for the helper processes to end, those still being launched
// included. The backend does this when the program is about to end
// (IWebEngine::Shutdown) and when it ends.
void EndBrowserEngine(int timeoutMs = 3000);

}  // namespace kit::gtk
