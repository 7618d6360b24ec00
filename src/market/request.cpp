/*
 * Ties request composition to the application's settings: the configured base address, or the
 * site-based default, is joined with the query enciphered under the settings' transport key.
 */
#include "market/request.h"

#include "config/profile.h"
#include "config/settings.h"
#include "market/protocol.h"

std::string MarketBaseUrl(const CSettings& settings, const std::string& configKey) {
    return ReadConfigUrl(configKey, settings.site + kMarketRequestPath);
}

std::optional<std::string> MarketRequestUrl(const CSettings& settings, const std::string& configKey,
                                            const std::string& query) {
    return ComposeRequestUrl(MarketBaseUrl(settings, configKey), query, settings.transportKey);
}
