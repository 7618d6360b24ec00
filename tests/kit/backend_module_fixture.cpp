// A backend module for the loader's tests, built once for this build's backend
// interface version and once for the next one (LDX_VERSION_SHIFT).

#include "kit/backend_module.h"
#include "support/fake_backend.h"

namespace {

std::unique_ptr<kit::IBackend> Create(std::string*) {
    return std::make_unique<ldxtest::CFakeBackend>("module");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const kit::BackendModule* ldx_backend_entry() {
    static const kit::BackendModule module{kit::kBackendAbiVersion + LDX_VERSION_SHIFT, {"module", Create}};
    return &module;
}
