// The kit's end in order: what the program's windows and workers used goes
// first, then the backend that showed them, then what the kit holds for the
// whole process.

#include "kit/backend.h"
#include "kit/backend_select.h"
#include "kit/runtime.h"

namespace kit {

void EndRuntime() {
    detail::EndServices();
    detail::EndBackend();
    detail::EndResources();
    detail::EndRuntimeState();
}

}  // namespace kit
