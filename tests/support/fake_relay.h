#pragma once
// The browser event handler's tests keep their fixture's name for what the
// handler is given: the settings and a navigator double.

#include "config/settings.h"
#include "support/fake_services.h"

namespace ldxtest {

struct CFakeRelayLog {
    CallLog log;
};

struct CFakeRelay : CFakeRelayLog, CFakeNavigator {
    CFakeRelay() : CFakeNavigator(log) {}
    CSettings settings = CSettings::Defaults();
};

}  // namespace ldxtest
