/*
 * Opens a backend's shared object and gives out its entry once the entry point, the interface
 * version and the entry's fields have passed, in that order.
 */
#include "kit/backend_module.h"

#include <dlfcn.h>

namespace kit {

const BackendEntry* LoadBackendModule(const std::string& path, std::string* why) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (why) *why = std::string("cannot load the backend module: ") + dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<BackendEntryPoint>(dlsym(module, kBackendEntryPoint));
    const BackendModule* found = entry ? entry() : nullptr;
    std::string refusal;
    if (!found) {
        refusal = path + " is not a backend module (it has no " + kBackendEntryPoint + ")";
    } else if (found->abiVersion != kBackendAbiVersion) {
        // Built while the module is still open, because found points to data the module supplied.
        refusal = path + " was built for backend interface version " + std::to_string(found->abiVersion) +
                  ", this program has version " + std::to_string(kBackendAbiVersion) +
                  ": it belongs to another build";
    } else if (!found->backend.name || !found->backend.create) {
        refusal = path + " names no backend";
    }
    // The handle is kept open on purpose: the entry and its create function come from the module
    // and would dangle after dlclose.
    if (refusal.empty()) return &found->backend;
    // Nothing of a refused module was used.
    dlclose(module);
    if (why) *why = refusal;
    return nullptr;
}

}  // namespace kit
