/*
 * Settles the start-up outcome and the time the program runs on. The marketplace is asked first,
 * and a reply that arrives is final, even an unreadable one. Only a missing address, a missing
 * client or a failed request leads on to the network time query.
 */
#include "market/version_gate.h"

#include <string>

#include "config/settings.h"
#include "market/protocol.h"
#include "market/request.h"
#include "net/downloader.h"
#include "nettime/sntp.h"
#include "records/cancel_token.h"

VersionGateOutcome RunVersionGate(const CSettings& settings, CDownloader* client, std::int64_t& serverTime,
                                  const CCancelToken* cancel) {
    if (const auto url = MarketRequestUrl(settings, kConfigUpload, "GetCommonSetting"); url && client) {
        HttpReply reply = client->Fetch({.url = *url, .cancel = cancel, .name = "version check"});
        if (reply.ok) {
            std::string timestamp, versions;
            // Both this return and the next leave serverTime unwritten.
            if (ParseSettingsReply(reply.body, settings.transportKey, timestamp, versions) != 1)
                return VersionGateOutcome::Refused;
            if (versions.find(kProgramVersion) == std::string::npos) return VersionGateOutcome::Outdated;
            // Read in 64 bits: a 32-bit reading would turn times after
            // January 2038 into dates before 1970.
            serverTime = ParseLeadingInteger(timestamp);
            return VersionGateOutcome::Passed;
        }
    }

    // The marketplace cannot be asked: run on network time, without the
    // version check.
    if (cancel && cancel->IsCancelled()) return VersionGateOutcome::NoTime;
    SntpQuery query = SntpQueryFromSettings(settings);
    query.cancel = cancel;
    switch (RequestNetworkTime(query, serverTime)) {
    case SntpResult::Ok: return VersionGateOutcome::PassedOnSntp;
    case SntpResult::NoSocket: return VersionGateOutcome::NoSocket;
    // Falls to the final return, which also covers a result outside the listed values.
    case SntpResult::NoAnswer: break;
    }
    return VersionGateOutcome::NoTime;
}
