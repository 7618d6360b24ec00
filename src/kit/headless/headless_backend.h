#pragma once
// The headless backend: no display; windows exist only in the model and
// automation answers the dialogs. It runs anywhere.

#include <memory>
#include <string>

#include "kit/backend.h"

namespace kit {

std::unique_ptr<IBackend> CreateHeadlessBackend(std::string* why);

}  // namespace kit
