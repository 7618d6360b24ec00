// WebKit's web-process sandbox, and the checks around it. WebKit starts the
// web process under bubblewrap, with a D-Bus proxy for the buses the page may
// reach, and mounts what a page needs itself; the program adds nothing of its
// own. What WebKit does not do is fail gracefully: without a working
// bubblewrap it ends the program when the first page asks for a process, and
// in some containers it quietly runs the page without the sandbox. So a page
// is shown only after a trial run of bubblewrap like WebKit's has worked, and
// once up, only while its web process has a mount namespace of its own.

#include "kit/gtk/gtk_sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kit/gtk/gtk_backend.h"
#include "kit/gtk/gtk_owned.h"
#include "text/encoding.h"

namespace kit::gtk {

// WebKit is built with these paths and looks nowhere else.
const char* const kBubblewrapPath = "/usr/bin/bwrap";
const char* const kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";

namespace {

// Decided once per process, as WebKit decides whether to use the sandbox.
bool g_sandboxStarts = false;
bool g_sandboxEscaped = false;

std::u16string Tell(const std::string& what) {
    return Utf8ToWideString(
        "网页安全沙盒无法启动：" + what +
        "。\n为了不让网页接触到您电脑上的文件，这里不会显示网页：QQ 登录和获取英雄信息暂时无法使用，其他功能不受影响。");
}

// The first line of what bubblewrap said, which names the missing piece (a
// kernel without unprivileged user namespaces, a seccomp filter, ...).
std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    if (const std::size_t end = line.find('\n'); end != std::string::npos) line.erase(end);
    if (line.size() > 200) line.erase(200);
    return line;
}

// bubblewrap as WebKit runs it: every namespace of its own, the system's
// folders read-only. It dies with the program. The command is the sandbox's
// first process, so no process of bubblewrap's outlives the trial to be
// reaped by whoever adopts it.
std::optional<std::string> TrialRunFails() {
    // clang-format off
    const char* argv[] = {kBubblewrapPath, "--unshare-all", "--as-pid-1", "--die-with-parent",
                          "--ro-bind", "/usr", "/usr",
                          "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
                          "--symlink", "usr/bin", "/bin",
                          "--proc", "/proc", "--dev", "/dev",
                          "true", nullptr};
    // clang-format on
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                                      nullptr, &out, &err, &status, &error);
    const GText keepOut(out), keepErr(err);
    const GErrorOwned keepError(error);
    if (!ran)
        return "bubblewrap（" + std::string(kBubblewrapPath) + "）无法运行：" +
               FirstLine(error ? error->message : "");
    if (g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    const std::string said = FirstLine(err);
    return "bubblewrap 无法建立隔离环境" + (said.empty() ? std::string() : "（" + said + "）");
}

}  // namespace

void EnableSandbox(WebKitWebContext* context) { webkit_web_context_set_sandbox_enabled(context, TRUE); }

bool SandboxSwitchedOff() {
    // WebKit reads it this way: set and not "0".
    const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    return off && std::strcmp(off, "0") != 0;
}

std::optional<std::u16string> SandboxProblem() {
    if (SandboxSwitchedOff()) return std::nullopt;
    if (g_sandboxEscaped) return SandboxEscaped();
    if (g_sandboxStarts) return std::nullopt;
    if (access(kBubblewrapPath, X_OK) != 0)
        return Tell("没有可运行的 bubblewrap（" + std::string(kBubblewrapPath) + "），请安装 bubblewrap");
    if (access(kDbusProxyPath, X_OK) != 0)
        return Tell("没有可运行的 xdg-dbus-proxy（" + std::string(kDbusProxyPath) +
                    "），请安装 xdg-dbus-proxy");
    if (std::optional<std::string> why = TrialRunFails()) return Tell(*why);
    g_sandboxStarts = true;
    return std::nullopt;
}

std::optional<std::u16string> SandboxEscaped() {
    if (SandboxSwitchedOff()) return std::nullopt;
    bool seen = false;
    if (!g_sandboxEscaped) {
        for (const int pid : HelperProcesses("WebKitWebProcess")) {
            const std::optional<bool> own = InOwnMountNamespace(pid);
            if (own == false) g_sandboxEscaped = true;
            seen = seen || own.has_value();
        }
    }
    // A page whose web process cannot be found is not shown either; that one
    // may have ended, so it decides nothing for the next.
    if (!g_sandboxEscaped && seen) return std::nullopt;
    return Tell("网页进程没有在 bubblewrap 沙盒中运行（WebKit 在本机关闭了沙盒）");
}

std::optional<bool> InOwnMountNamespace(int pid) {
    struct stat ours = {};
    struct stat theirs = {};
    if (stat("/proc/self/ns/mnt", &ours) != 0) return std::nullopt;
    if (stat(("/proc/" + std::to_string(pid) + "/ns/mnt").c_str(), &theirs) != 0) return std::nullopt;
    return ours.st_ino != theirs.st_ino || ours.st_dev != theirs.st_dev;
}

}  // namespace kit::gtk
