#pragma once
// The browser's cookie store as the program reads it: the cookies the
// embedded browser holds for an address, and the end of the browsing session.
// The store belongs to the backend's browser (WebKitGTK's cookie manager on
// gtk, one libcurl cookie engine shared by every browser on headless); these
// calls are made on the UI thread.

#include <optional>
#include <string>

namespace kit {

// "name=value; name2=value2" for every cookie the store would send to the
// address; nullopt when the store has none for it (or no store is reachable).
std::optional<std::string> GetCookies(const std::string& url);

// Drops the session cookies (those without an expiry), as the end of a
// browsing session does; persistent cookies stay.
void EndBrowserSession();

}  // namespace kit
