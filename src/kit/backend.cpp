#include "kit/backend.h"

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
        current = CreateGtkBackend();
        if (current) return true;
        if (why) *why = "cannot open the display";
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
