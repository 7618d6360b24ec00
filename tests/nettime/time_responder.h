#pragma once
// A UDP time server for the network time tests and the market's version gate
// tests: listens on 127.0.0.1, port 0, on its own thread, answers each client
// request the way it is told, and is stopped and closed when it goes out of
// scope.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace nettimetest {

// How the stand-in time server answers a request.
enum class Answer {
    Correct,       // a 48-byte server reply from the port asked
    Silent,        // nothing
    WrongPort,     // a correct reply, but sent from another port
    WrongAddress,  // a correct reply, sent from 127.0.0.2 with the server's port
    Short,         // 47 bytes
    ClientMode,    // mode 3 instead of 4
    WrongThenRight,  // a reply from another port, then the correct one
};

inline int BoundUdp(const char* address, std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address, &at.sin_addr);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        if (s >= 0) ::close(s);
        return -1;
    }
    return s;
}

inline std::uint16_t PortOf(int s) {
    sockaddr_in at{};
    socklen_t length = sizeof at;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    return ntohs(at.sin_port);
}

// A UDP time server on 127.0.0.1, port 0; stopped and closed when it goes.
class TimeResponder {
public:
    TimeResponder(Answer answer, std::uint32_t ntpSeconds) : m_answer(answer), m_seconds(ntpSeconds) {
        m_socket = BoundUdp("127.0.0.1", 0);
        m_port = m_socket >= 0 ? PortOf(m_socket) : 0;
        if (answer == Answer::WrongPort || answer == Answer::WrongThenRight)
            m_other = BoundUdp("127.0.0.1", 0);
        if (answer == Answer::WrongAddress) m_other = BoundUdp("127.0.0.2", m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~TimeResponder() {
        m_stop = true;
        m_thread.join();
        if (m_socket >= 0) ::close(m_socket);
        if (m_other >= 0) ::close(m_other);
    }
    bool Ready() const { return m_socket >= 0 && (NeedsOther() ? m_other >= 0 : true); }
    int Port() const { return m_port; }
    int Requests() const { return m_requests; }

private:
    bool NeedsOther() const {
        return m_answer == Answer::WrongPort || m_answer == Answer::WrongAddress ||
               m_answer == Answer::WrongThenRight;
    }
    void Run() {
        while (!m_stop) {
            pollfd wait{m_socket, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0) continue;
            std::array<unsigned char, 512> request{};
            sockaddr_in client{};
            socklen_t length = sizeof client;
            const auto n = ::recvfrom(m_socket, request.data(), request.size(), 0,
                                      reinterpret_cast<sockaddr*>(&client), &length);
            if (n < 48 || (request[0] & 7) != 3) continue;
            ++m_requests;
            std::array<unsigned char, 48> reply{};
            reply[0] = 0x24;  // version 4, mode 4 (server)
            reply[1] = 2;
            reply[40] = static_cast<unsigned char>(m_seconds >> 24);
            reply[41] = static_cast<unsigned char>(m_seconds >> 16);
            reply[42] = static_cast<unsigned char>(m_seconds >> 8);
            reply[43] = static_cast<unsigned char>(m_seconds);
            auto to = reinterpret_cast<sockaddr*>(&client);
            switch (m_answer) {
            case Answer::Correct: ::sendto(m_socket, reply.data(), 48, 0, to, length); break;
            case Answer::Silent: break;
            case Answer::WrongPort:
            case Answer::WrongAddress: ::sendto(m_other, reply.data(), 48, 0, to, length); break;
            case Answer::Short: ::sendto(m_socket, reply.data(), 47, 0, to, length); break;
            case Answer::ClientMode:
                reply[0] = 0x23;
                ::sendto(m_socket, reply.data(), 48, 0, to, length);
                break;
            case Answer::WrongThenRight: {
                auto bogus = reply;
                bogus[40] = bogus[41] = bogus[42] = bogus[43] = 0x11;
                ::sendto(m_other, bogus.data(), 48, 0, to, length);
                ::sendto(m_socket, reply.data(), 48, 0, to, length);
                break;
            }
            }
        }
    }

    Answer m_answer;
    std::uint32_t m_seconds;
    int m_socket = -1;
    int m_other = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};


}  // namespace nettimetest
