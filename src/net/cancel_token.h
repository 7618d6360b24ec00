#pragma once
// The cancel token is a plain record the windows hand to the services too.
#include "records/cancel_token.h"
