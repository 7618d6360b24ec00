#pragma once
// A backend built as a module of its own (ldx-gtk.so), loaded by the kit when
// it is chosen. The program and the module share the kit's C++ interface, so
// a module built against another shape of it would crash rather than fail:
// every module states the interface version it was built for, and the loader
// refuses any other.
//
// A module exports one C entry point:
//   extern "C" const kit::BackendModule* ldx_backend_entry();

#include <cstdint>
#include <string>

#include "kit/backend.h"

namespace kit {

// Raise it whenever IBackend, BackendEntry or any other part of the kit that a
// module calls changes shape.
constexpr std::uint32_t kBackendAbiVersion = 8;

constexpr const char* kBackendEntryPoint = "ldx_backend_entry";

// What the entry point returns. abiVersion comes first and stays first in
// every version, so a loader can always read it.
struct BackendModule {
    std::uint32_t abiVersion;
    BackendEntry backend;
};

using BackendEntryPoint = const BackendModule* (*)();

// Loads the module at path and gives its backend; null with a reason when the
// file does not load, is no backend module or was built for another version of
// the interface. A module that loaded stays loaded for the life of the process.
const BackendEntry* LoadBackendModule(const std::string& path, std::string* why);

}  // namespace kit
