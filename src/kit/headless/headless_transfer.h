#pragma once
// The headless backend's drag-and-drop and clipboard: a drop arrives on the
// control it was made on, and the clipboard is kept here, in the process.

#include <memory>

#include "kit/backend.h"

namespace kit {

std::unique_ptr<IDataTransfer> CreateHeadlessTransfer();

}  // namespace kit
