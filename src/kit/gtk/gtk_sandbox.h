#pragma once
// The pages we show belong to others (the QQ sign-in, the game publisher's
// site), so their web process runs in WebKit's bubblewrap sandbox, where the
// seller's files are out of its sight. WebKit aborts the program when it
// cannot start that sandbox, and leaves it off by itself in some containers:
// a page is shown only once the sandbox is known to start, and only while its
// web process really has a file system view of its own.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace kit::gtk {

// Asks for the sandbox on a context that has not started a process yet.
void EnableSandbox(WebKitWebContext* context);

// Whether WebKit's own switch runs the pages without the sandbox
// (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS set, and not to 0).
bool SandboxSwitchedOff();

// Why no page can be shown, in the seller's words; none when the sandbox
// starts (tried once per process until it does) or is switched off.
std::optional<std::u16string> SandboxProblem();

// After a page is up: why its web processes are not in the sandbox (one of
// them shares this process's mount namespace), in the seller's words; none
// when every one has a view of its own, or the sandbox is switched off. Once
// that failed it keeps failing: WebKit decides once per process.
std::optional<std::u16string> SandboxEscaped();

// Whether the process has a mount namespace other than this process's; none
// when that cannot be read (the process has gone).
std::optional<bool> InOwnMountNamespace(int pid);

// The executables WebKit starts the sandbox with (it looks nowhere else).
extern const char* const kBubblewrapPath;
extern const char* const kDbusProxyPath;

}  // namespace kit::gtk
