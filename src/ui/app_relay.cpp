/*
 * Holds the single definition of the shared sign-in name, empty at start.
 */
#include "ui/app_relay.h"

std::string g_loginUser;
