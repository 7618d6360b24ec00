// Makes the linked-in skin package findable as resource "ZIPRES"/131.
#include "kit/resource.h"

extern "C" const char ldx_zipres_131_begin[];
extern "C" const char ldx_zipres_131_end[];

namespace {

const bool g_skinRegistered = [] {
    kit::RegisterResource("ZIPRES", 131, ldx_zipres_131_begin,
                          static_cast<std::size_t>(ldx_zipres_131_end - ldx_zipres_131_begin));
    return true;
}();

}  // namespace
