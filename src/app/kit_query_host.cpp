/*
 * Forwards cookie lookups and UI-thread tasks straight to the kit, keeping no state.
 */
#include "app/kit_query_host.h"

#include "kit/cookies.h"
#include "kit/system.h"

std::optional<std::string> CKitQueryHost::CookiesFor(const std::string& url) { return kit::GetCookies(url); }

void CKitQueryHost::Post(std::function<void()> task) { kit::PostToUi(std::move(task)); }
