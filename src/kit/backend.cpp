#include "kit/backend.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "kit/headless/headless_backend.h"

#if defined(LDX_HAVE_GTK)
#include "kit/backend_module.h"
#endif

namespace kit {

namespace {

// The backend that runs anywhere, and the one a program gets that never chose.
constexpr const char* kHeadless = "headless";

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

CBackendChoice& Choice() {
    // Never destroyed, for the same reason as the runtime: windows owned by
    // static objects outlive main.
    static auto* choice = new CBackendChoice(BackendTable());
    return *choice;
}

}  // namespace

bool CBackendChoice::Select(std::string_view name, std::string* why) {
    if (name.empty()) {
        if (m_current) return true;
        for (const BackendEntry& entry : m_table) {
            std::string reason;
            if (Start(entry, &reason)) return true;
            if (!reason.empty()) {
                if (why) *why = reason;
                return false;
            }
        }
        if (why) *why = "no backend can run here";
        return false;
    }
    for (const BackendEntry& entry : m_table)
        if (name == entry.name) return Select(entry, why);
    if (why) {
        *why = "there is no backend named \"" + std::string(name) + "\" (this build has";
        for (const BackendEntry& entry : m_table) *why += std::string(" ") + entry.name;
        *why += ")";
    }
    return false;
}

bool CBackendChoice::Select(const BackendEntry& entry, std::string* why) {
    const std::string name = entry.name;
    if (m_current) {
        if (m_currentName == name) return true;
        if (why) *why = "the " + m_currentName + " backend runs already; " + name + " cannot start";
        return false;
    }
    std::string reason;
    if (Start(entry, &reason)) return true;
    if (why) *why = reason.empty() ? "the " + name + " backend has nothing to run on here" : reason;
    return false;
}

bool CBackendChoice::Start(const BackendEntry& entry, std::string* why) {
    std::unique_ptr<IBackend> backend = entry.create(why);
    if (!backend) return false;
    m_current = std::move(backend);
    m_currentName = entry.name;
    return true;
}

const std::vector<BackendEntry>& BackendTable() {
    static const std::vector<BackendEntry> table{
#if defined(LDX_HAVE_GTK)
        {"gtk", StartGtkModule},
#endif
        {kHeadless, CreateHeadlessBackend},
    };
    return table;
}

bool SelectBackend(std::string_view name, std::string* why) { return Choice().Select(name, why); }
bool SelectBackend(const BackendEntry& entry, std::string* why) { return Choice().Select(entry, why); }

IBackend& Backend() {
    CBackendChoice& choice = Choice();
    if (!choice.Current()) choice.Select(kHeadless, nullptr);
    return *choice.Current();
}

bool ShowsWindows() { return Backend().Windows().ShowsWindows(); }

void ShutdownBackend() { Backend().Web().Shutdown(); }

}  // namespace kit
