#pragma once
// The marketplace request scheme bound to the application: the transport key
// comes from the settings ([keys] transport), the base addresses from the
// configuration file, read again for every request, with the settings' site
// address as their compiled default.

#include <optional>
#include <string>

// The base address of configuration key configKey ("upload" or "publish"):
// its configured value, or the site address followed by "/business/Qorvel?".
std::string MarketBaseUrl(const std::string& configKey);
// MarketBaseUrl(configKey) followed by the enciphered query. Nothing when the
// query cannot be enciphered (no transport key).
std::optional<std::string> MarketRequestUrl(const std::string& configKey, const std::string& query);

// The application's transport key.
const std::string& TransportKey();

// The readers with the application's transport key (see protocol.h).
int ParseMessageReply(std::string& reply, std::string& message);
int ParseContentReply(std::string& reply, std::string& content);
int ParseSettingsReply(std::string& reply, std::string& timestamp, std::string& version);
