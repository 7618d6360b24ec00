#pragma once
// System services: the message queue, message boxes, the file dialog, the
// desktop's URL handler, the single-instance lock and sleeping. All of them may
// be called from any thread, except the file dialog and the URL handler, which
// belong to the UI thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/types.h"

namespace kit {

// Posts a message to a window's queue; lost when the window is null or destroyed.
// WM_QUIT posted so ends the loop like PostQuitMessage, with wParam as the exit
// code, provided the window is alive.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts the quit message: the message loop ends with this exit code.
void PostQuitMessage(int exitCode);
// Runs a task on the UI thread, in order with posted messages.
void PostToUi(std::function<void()> task);
// Makes the calling thread the UI thread: the one that runs the loop, shows the
// message boxes and runs PostToUi tasks. Until then it is the thread that used
// the kit first. Call it before any other thread can use the kit: they read it
// without a lock. The loop does not change it.
void SetUiThread();
bool IsUiThread();
// Whether a message, a task or the quit message waits in the UI thread's queue.
bool HasPendingMessages();
// Whether a task handed to PostToUi has not finished yet.
bool HasOutstandingTasks();

// A modal message box. owner may be null. Returns IDOK, IDCANCEL, IDYES or IDNO.
// From a worker thread the box is shown by the UI thread and the worker waits.
int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);

// Held by the UI thread while it ends the program and joins the workers: a
// worker waiting for a box would otherwise wait for ever, since the UI thread
// shows nothing while it joins. On construction every box a worker waits for
// is answered as dismissed (IDCANCEL with a Cancel button, IDNO for Yes/No,
// else the only button), and so is every box a worker raises while one lives.
// Such boxes are not shown; one already on screen stays until it is closed, but
// its worker no longer waits for it.
class CWorkerBoxDismissal {
public:
    CWorkerBoxDismissal();
    ~CWorkerBoxDismissal();
    CWorkerBoxDismissal(const CWorkerBoxDismissal&) = delete;
    CWorkerBoxDismissal& operator=(const CWorkerBoxDismissal&) = delete;
};
// The narrow form: text and caption in code page 936.
int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type);

// The file-open dialog; its result is the picked path, nothing when cancelled.
// filters: the pairs of a Windows filter string ("Images\0*.png;*.jpg\0\0"),
// one entry a pair.
struct FileFilter {
    std::u16string description;
    std::u16string patterns;  // "*.png;*.jpg"
};
std::optional<std::u16string> GetOpenFileName(HWND owner, const std::u16string& title,
                                               const std::vector<FileFilter>& filters);
// The same dialog letting the seller pick several files at once: the picked
// paths in the dialog's order (at least one), nothing when cancelled.
using FilePaths = std::vector<std::u16string>;
std::optional<FilePaths> GetOpenFileNames(HWND owner, const std::u16string& title,
                                          const std::vector<FileFilter>& filters);

// Opens an address with the desktop's default handler ("open" verb).
bool OpenWithShell(const std::u16string& url);

enum class InstanceLock { Acquired, AlreadyExists, Failed };
// Takes the named single-instance lock for the life of the process.
InstanceLock AcquireSingleInstance(const std::string& name);

void Sleep(unsigned milliseconds);

}  // namespace kit
