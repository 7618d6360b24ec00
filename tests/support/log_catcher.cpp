/*
 * Installs a sink that appends each logged line to one process-wide list under a mutex, which Take
 * empties.
 */
#include "support/log_catcher.h"

#include <mutex>
#include <utility>

#include "net/request_log.h"

namespace ldxtest {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

void Catch(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(line);
}

}  // namespace

CLogCatcher::CLogCatcher() {
    Take();
    net::SetRequestLogSink(&Catch);
}

CLogCatcher::~CLogCatcher() {
    net::SetRequestLogSink(nullptr);
    // The list outlives the catcher, so it is emptied once the sink is gone.
    Take();
}

std::vector<std::string> CLogCatcher::Take() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::exchange(g_lines, {});
}

}  // namespace ldxtest
