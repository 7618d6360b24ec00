#pragma once
// The end both sign-ins share, the account's in the login window and the
// QQ account's through the login panel's script bridge: the seller's
// session (name, then token), the area list beside the loop, then the
// publish window.

#include <functional>
#include <string>

#include "appservices/market_session.h"
#include "ui/navigator.h"

// beforePublish, when set, runs right before the publish window is shown.
// False when the program ended while the list was on its way: nothing more
// is shown then, not even the publish window.
bool CompleteSignIn(IMarketSession& session, const CNavigator& navigator, const std::string& nameUtf8,
                    const std::function<void()>& beforePublish = {});
