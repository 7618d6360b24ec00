#pragma once
// Catches the program's log of failed requests (net/request_log.h) for the
// life of the object: the sink is process-wide, so one catcher at a time.

#include <string>
#include <vector>

namespace ldxtest {

class CLogCatcher {
public:
    CLogCatcher();
    ~CLogCatcher();
    CLogCatcher(const CLogCatcher&) = delete;
    CLogCatcher& operator=(const CLogCatcher&) = delete;

    // The lines caught since the last call, in order; the catcher forgets them.
    std::vector<std::string> Take();
};

}  // namespace ldxtest
