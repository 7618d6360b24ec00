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
bool IsUiThread();

// A modal message box. owner may be null. Returns IDOK, IDCANCEL, IDYES or IDNO.
// From a worker thread the box is shown by the UI thread and the worker waits.
int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);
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

// Opens an address with the desktop's default handler ("open" verb).
bool OpenWithShell(const std::u16string& url);

enum class InstanceLock { Acquired, AlreadyExists, Failed };
// Takes the named single-instance lock for the life of the process.
InstanceLock AcquireSingleInstance(const std::string& name);

void Sleep(unsigned milliseconds);

}  // namespace kit
