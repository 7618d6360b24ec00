#pragma once
// The marketplace request addresses: the transport key comes from the
// settings ([keys] transport), the base addresses from the configuration file,
// read again for every request, with the settings' site address as their
// compiled default.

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
