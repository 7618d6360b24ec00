/*
 * Passes both cookie calls straight to the web part of the backend.
 */
#include "kit/cookies.h"

#include "kit/backend.h"

namespace kit {

std::optional<std::string> GetCookies(const std::string& url) { return Backend().Web().GetCookies(url); }

void EndBrowserSession() { Backend().Web().EndBrowserSession(); }

}  // namespace kit
