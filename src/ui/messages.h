#pragma once
// Private messages between the windows; posted with both parameters 0.

#include "kit/types.h"

constexpr kit::UINT UM_HERO_DATA_READY = 0x1402;
constexpr kit::UINT UM_GAME_SIGN_OUT = 0x1403;
constexpr kit::UINT UM_QQ_CALLBACK = 0x1404;
constexpr kit::UINT UM_PAY_NOTICE = 0x1405;
constexpr kit::UINT UM_GUARANTEE_NOTICE = 0x1406;
