#pragma once
// The start-up version gate: the marketplace's common settings give its time
// and the program versions it still serves; when the marketplace cannot be
// reached, network time stands in for its clock and the version goes
// unchecked.

#include <cstdint>

class CCancelToken;
class CDownloader;
struct CSettings;

enum class VersionGateOutcome {
    Passed,          // the marketplace answered and serves this version
    PassedOnSntp,    // no answer: the time comes from a time server
    Refused,         // the answer cannot be read or its status is not 1
    Outdated,        // this version is not among those served
    NoSocket,        // no answer, and no socket for the time query either
    NoTime,          // no answer from the marketplace nor a time server
};

// Asks the marketplace ("GetCommonSetting" at the "upload" address), then the
// time servers when it gave no answer (or there is no client to ask it with).
// serverTime is written on both passes. A cancel (the program's end) aborts
// the request and the time query; the outcome is then NoTime and means
// nothing. cancel is not owned and may be null.
VersionGateOutcome RunVersionGate(const CSettings& settings, CDownloader* client, std::int64_t& serverTime,
                                  const CCancelToken* cancel = nullptr);
