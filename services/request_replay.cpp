/*
 * Runs the server's handlers on requests held in memory. Start fills the store and game data and
 * registers the handlers; Handle then wraps a request in a CMemoryStream, lets httplib process it
 * and returns what was written. The store persists between calls, so one request can see what an
 * earlier one saved.
 */
#include "request_replay.h"

#include <algorithm>
#include <cstring>

#include "standin_server.h"

namespace {

// Reads from the request bytes and collects what is written.
class CMemoryStream final : public httplib::Stream {
public:
    // Keeps a view, not a copy: the request bytes must outlive the stream.
    explicit CMemoryStream(std::string_view input) : m_input(input) {}

    bool is_readable() const override { return m_position < m_input.size(); }
    bool is_writable() const override { return true; }
    // Returns 0 once the input is used up, which httplib takes for a closed connection.
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t count = std::min(size, m_input.size() - m_position);
        if (count > 0) std::memcpy(ptr, m_input.data() + m_position, count);
        m_position += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override {
        m_output.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 80;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string TakeOutput() { return std::move(m_output); }

private:
    std::string_view m_input;
    std::size_t m_position = 0;
    std::string m_output;
};

}  // namespace

CStandinReplay::CStandinReplay(CStandinOptions options, std::string base)
    : m_options(std::move(options)), m_base(std::move(base)) {}

CStandinReplay::~CStandinReplay() = default;

bool CStandinReplay::Start(std::string* why) {
    if (!m_store.Open(":memory:", why)) return false;
    if (!SeedDemoAccounts(m_store, m_options, why)) return false;
    if (!m_game.Load(m_options.dataDir + "/demo_roles.json", why)) return false;
    // Built only after every load has succeeded, so a non-null context is the sign of readiness
    // that Handle tests.
    m_context = std::make_unique<CStandinContext>(CStandinContext{m_options, m_store, m_game, m_base});
    ServeStandin(*this, *m_context);
    return true;
}

std::string CStandinReplay::Handle(std::string_view request) {
    if (!m_context) return {};
    CMemoryStream stream(request);
    bool closed = false;
    // The true asks httplib to close after this reply, so no second request is awaited.
    process_request(stream, true, closed, [](httplib::Request&) {});
    return stream.TakeOutput();
}
