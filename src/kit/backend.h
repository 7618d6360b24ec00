#pragma once
// The interface both backends implement, cut by seam, and the table they are
// chosen from. The headless backend shows nothing; the gtk backend mirrors the
// model in GTK widgets and uses WebKitGTK as the browser. Everything above
// this interface is shared.
//
// Only the kit's own functions call a backend: they report to the kit's
// observer (kit/observer.h) first and then call the hook, so nothing reaches a
// backend around what is reported. This header is published to the kit and
// its backends only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/backend_select.h"
#include "kit/browser_engine.h"
#include "kit/control.h"
#include "kit/system.h"
#include "kit/types.h"

namespace kit {

class CWindowWnd;

// The window system: native windows mirroring the model, and the loop's wait.
class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    // Whether it shows windows to a person (else only automation drives it).
    virtual bool ShowsWindows() const = 0;

    // CreateWindow runs once the control tree exists.
    virtual void CreateWindow(CWindowWnd* window) = 0;
    virtual void DestroyWindow(CWindowWnd* window) = 0;
    virtual void ShowWindow(CWindowWnd* window, bool show, bool takeFocus) = 0;
    virtual void MoveWindow(CWindowWnd* window, const RECT& rect) = 0;
    virtual void ControlChanged(CWindowWnd* window, CControlUI* control, Change what) = 0;
    // The pointer over the window says it is working (or no longer).
    virtual void SetBusyPointer(CWindowWnd* window, bool busy) = 0;
    virtual RECT GetWorkArea() = 0;
    // Draws the window as the seller sees it now into a PNG file; false where
    // nothing is drawn (the headless backend).
    virtual bool SavePicture(CWindowWnd* window, const std::string& path) = 0;
    // The window that has the keyboard focus, or null.
    virtual CWindowWnd* GetFocusWindow() = 0;

    // Wait for native events or a wake-up (at most timeoutMs; -1 for no limit)
    // and dispatch native events that arrived.
    virtual void WaitEvents(int timeoutMs) = 0;
    // Safe from any thread: makes WaitEvents return.
    virtual void Wake() = 0;
};

// The desktop's services, on the UI thread. Only reached when no answerer
// (kit/observer.h) answers them.
class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;
    virtual int ShowMessageBox(CWindowWnd* owner, const std::u16string& text, const std::u16string& caption,
                               UINT type) = 0;
    // several: the seller may pick more than one file.
    virtual std::optional<FilePaths> ShowFileDialog(CWindowWnd* owner, const std::u16string& title,
                                                    const std::vector<FileFilter>& filters, bool several) = 0;
    virtual bool OpenUrl(const std::string& url) = 0;
    // A line for the program's log (kit::WriteLogLine); unlike the others,
    // from any thread. This one writes it to stderr.
    virtual void WriteLogLine(const std::string& line);
};

// The web engine: one browser engine per browser control, and the cookie
// store they share (kit/cookies.h), on the UI thread.
class IWebEngine {
public:
    virtual ~IWebEngine() = default;
    virtual std::unique_ptr<IBrowserEngine> CreateBrowserEngine(CWebBrowserUI* control) = 0;
    virtual std::optional<std::string> GetCookies(const std::string& url) = 0;
    virtual void EndBrowserSession() = 0;
    // The program is about to end: ends what the engine runs beside this
    // process (its helper processes) and waits, bounded, for it to be gone, so
    // nothing is left starting or running afterwards. Windows stay as they
    // are. Nothing to do for an engine without helpers.
    virtual void Shutdown() {}
};

// Drag-and-drop and the clipboard, as the seller uses them (kit/transfer.h),
// on the UI thread. What arrives is reported with kit::FilesDropped and
// kit::ImagePasted.
class IDataTransfer {
public:
    virtual ~IDataTransfer() = default;
    virtual bool DropFiles(CWindowWnd* window, CControlUI* control, const FilePaths& paths, std::string* why) = 0;
    virtual bool PutImage(const std::string& path, std::string* why) = 0;
    virtual bool PutText(const std::u16string& text, std::string* why) = 0;
    virtual bool PressPaste(CWindowWnd* window, CControlUI* focus, std::string* why) = 0;
};

// A backend: its name and its three parts, which live as long as it does.
class IBackend {
public:
    virtual ~IBackend() = default;
    virtual const char* Name() const = 0;
    virtual IWindowSystem& Windows() = 0;
    virtual IDesktopServices& Desktop() = 0;
    virtual IWebEngine& Web() = 0;
    // Null where nothing can be dropped or pasted.
    virtual IDataTransfer* Transfer() { return nullptr; }
};

// One way to start a backend. create gives null when the backend cannot run
// here: with the reason in why when it should have run (a module that does not
// load, a display that does not open), leaving why alone when there is nothing
// here for it to run on (no display at all), so an automatic choice passes on
// to the next backend without a word.
struct BackendEntry {
    const char* name;
    std::unique_ptr<IBackend> (*create)(std::string* why);
};

// Holds the backend in use, chosen once from a table. The kit keeps one over
// its own table (SelectBackend, Backend below); tests make their own.
class CBackendChoice {
public:
    // Over the kit's table.
    CBackendChoice();
    explicit CBackendChoice(std::vector<BackendEntry> table) : m_table(std::move(table)) {}

    // Starts the backend of that name; an empty name takes the first of the
    // table that has something to run on here. False with a reason when the
    // name is unknown, the backend cannot run, or another backend already
    // runs; asking again for the one that runs changes nothing.
    bool Select(std::string_view name, std::string* why);
    // Starts a backend from outside the table (a test program that links one
    // in), under the same rules.
    bool Select(const BackendEntry& entry, std::string* why);
    // The backend in use, or null before a selection.
    IBackend* Current() const { return m_current.get(); }
    // The backend in use; a first use without a selection starts the table's
    // last entry, the one that runs anywhere.
    IBackend& Running();

private:
    bool Start(const BackendEntry& entry, std::string* why);

    std::vector<BackendEntry> m_table;
    std::unique_ptr<IBackend> m_current;
    std::string m_currentName;
};

// The kit's backends, preferred first, the last one running anywhere. The
// table is built beside the backends (kit/backends), linked into the kit's
// library; the kit itself knows them only through this interface.
const std::vector<BackendEntry>& BackendTable();
// The backend in use; a first use without a selection starts the table's
// last one. For the kit's own functions (see above).
IBackend& Backend();

namespace detail {
// Ends the backend in use (kit::EndRuntime).
void EndBackend();
}  // namespace detail

}  // namespace kit
