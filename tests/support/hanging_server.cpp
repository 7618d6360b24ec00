/*
 * The route handler marks the request as arrived, then blocks its server thread until Release;
 * that flag stays set, so later requests pass straight through.
 */
#include "support/hanging_server.h"

#include <utility>

namespace ldxtest {

CHangingServer::CHangingServer(const std::string& path, std::string body) {
    m_server.Get(path, [this, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        res.set_content(body, "text/plain");
    });
}

CHangingServer::~CHangingServer() {
    // Must come before Stop, whose join would otherwise wait on a handler still blocked in the
    // route.
    Release();
    m_server.Stop();
}

void CHangingServer::WaitForRequest() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_arrived || m_released; });
}

void CHangingServer::Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

}  // namespace ldxtest
