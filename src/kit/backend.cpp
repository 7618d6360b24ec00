#include "kit/backend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace kit {

namespace {

// Never destroyed, for the same reason as the runtime: windows owned by
// static objects outlive main.
std::unique_ptr<IBackend>& Current() {
    static auto* backend = new std::unique_ptr<IBackend>;
    return *backend;
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

#if defined(LDX_HAVE_GTK)
// Programs that link the gtk backend in (its tests) use it directly; the
// program itself loads it from ldx-gtk.so beside its executable.
std::unique_ptr<IBackend> LoadGtkBackend(std::string* why) {
    if (CreateGtkBackend) return CreateGtkBackend();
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
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (why) *why = std::string("cannot load the gtk backend: ") + dlerror();
        return nullptr;
    }
    using Factory = IBackend* (*)();
    auto factory = reinterpret_cast<Factory>(dlsym(module, "ldx_create_gtk_backend"));
    if (!factory) {
        if (why) *why = path + " is not the gtk backend";
        return nullptr;
    }
    // The module stays loaded for the life of the process.
    std::unique_ptr<IBackend> backend(factory());
    if (!backend && why) *why = "cannot open the display";
    return backend;
}
#endif

}  // namespace

bool HasGtkBackend() {
#if defined(LDX_HAVE_GTK)
    return true;
#else
    return false;
#endif
}

bool SelectBackend(BackendKind kind, std::string* why) {
    auto& current = Current();
    if (current) return true;
    if (kind == BackendKind::Auto) kind = HasGtkBackend() && HasDisplay() ? BackendKind::Gtk : BackendKind::Headless;
    if (kind == BackendKind::Gtk) {
#if defined(LDX_HAVE_GTK)
        current = LoadGtkBackend(why);
        if (current) return true;
#else
        if (why) *why = "this build has no GTK backend";
#endif
        return false;
    }
    current = CreateHeadlessBackend();
    return true;
}

IBackend& Backend() {
    auto& current = Current();
    if (!current) SelectBackend(BackendKind::Headless);
    return *current;
}

}  // namespace kit
