#pragma once
// Transfer progress is a plain record the windows read too.
#include "records/transfer_progress.h"
