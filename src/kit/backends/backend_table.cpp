// The kit's backends, preferred first. They are built beside the kit and
// linked into its library, and the kit reaches them only through this table:
// its own files include no backend's header.

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "kit/backend.h"
#include "kit/headless/headless_backend.h"

#if defined(LDX_HAVE_GTK)
#include "kit/backend_module.h"
#endif

namespace kit {

namespace {

#if defined(LDX_HAVE_GTK)
bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The program loads the gtk backend from ldx-gtk.so beside its executable (or
// where LDX_GTK_MODULE says), and only when there is a display to show it on,
// so a headless start does not pay for loading GTK and WebKit.
std::unique_ptr<IBackend> StartGtkModule(std::string* why) {
    if (!HasDisplay()) return nullptr;
    std::string path;
    if (const char* env = std::getenv("LDX_GTK_MODULE"); env && *env) {
        path = env;
    } else {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) {
            if (why) *why = "cannot find the program's folder";
            return nullptr;
        }
        path.assign(exe, static_cast<std::size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + "ldx-gtk.so";
    }
    const BackendEntry* entry = LoadBackendModule(path, why);
    return entry ? entry->create(why) : nullptr;
}
#endif

}  // namespace

// gtk when this build has it, loaded as a module; then headless, which always
// runs and so comes last.
const std::vector<BackendEntry>& BackendTable() {
    static const std::vector<BackendEntry> table{
#if defined(LDX_HAVE_GTK)
        {"gtk", StartGtkModule},
#endif
        {"headless", CreateHeadlessBackend},
    };
    return table;
}

}  // namespace kit
