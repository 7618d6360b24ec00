#pragma once
// The marketplace request scheme bound to the application: the transport key
// comes from the settings ([keys] transport), the base addresses from the
// configuration file, read again for every request, with the settings' site
// address as their compiled default.

#include <optional>
#include <string>

struct CSettings;

// The base address of configuration key configKey ("upload" or "publish"):
// its configured value, or the settings' site address followed by
// "/business/Qorvel?".
std::string MarketBaseUrl(const CSettings& settings, const std::string& configKey);
// MarketBaseUrl followed by the query enciphered with the settings' transport
// key. Nothing when the query cannot be enciphered (no transport key).
std::optional<std::string> MarketRequestUrl(const CSettings& settings, const std::string& configKey,
                                            const std::string& query);
// The same with the application's settings.
std::string MarketBaseUrl(const std::string& configKey);
std::optional<std::string> MarketRequestUrl(const std::string& configKey, const std::string& query);

// The application's transport key.
const std::string& TransportKey();

// The readers with the application's transport key (see protocol.h).
int ParseMessageReply(std::string& reply, std::string& message);
int ParseContentReply(std::string& reply, std::string& content);
int ParseSettingsReply(std::string& reply, std::string& timestamp, std::string& version);
