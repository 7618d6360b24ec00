#pragma once
// Automation: acting on the model as a seller would, answering message boxes
// and file dialogs from queued answers, waiting for conditions while the loop
// runs, and recording what a seller would see as a transcript of JSON lines.
// Tests use it in-process; the scenario runner (automation/scenario.h) drives
// it from a file. It sits above the kit and reaches it only through the kit's
// public functions and its observer (kit/observer.h).

#include "automation/model.h"
#include "automation/recorder.h"
#include "automation/run_loop.h"
#include "automation/seller.h"
