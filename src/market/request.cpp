#include "market/request.h"

#include "app/config.h"
#include "app/mainapp.h"
#include "market/protocol.h"

std::string MarketBaseUrl(const CSettings& settings, const std::string& configKey) {
    return ReadConfigUrl(configKey, settings.site + kMarketRequestPath);
}

std::optional<std::string> MarketRequestUrl(const CSettings& settings, const std::string& configKey,
                                            const std::string& query) {
    return ComposeRequestUrl(MarketBaseUrl(settings, configKey), query, settings.transportKey);
}

std::string MarketBaseUrl(const std::string& configKey) { return MarketBaseUrl(App().Settings(), configKey); }

std::optional<std::string> MarketRequestUrl(const std::string& configKey, const std::string& query) {
    return MarketRequestUrl(App().Settings(), configKey, query);
}

const std::string& TransportKey() { return App().Settings().transportKey; }

int ParseMessageReply(std::string& reply, std::string& message) {
    return ParseMessageReply(reply, TransportKey(), message);
}

int ParseContentReply(std::string& reply, std::string& content) {
    return ParseContentReply(reply, TransportKey(), content);
}

int ParseSettingsReply(std::string& reply, std::string& timestamp, std::string& version) {
    return ParseSettingsReply(reply, TransportKey(), timestamp, version);
}
