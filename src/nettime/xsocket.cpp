/*
 * Wraps the POSIX socket calls in an owner of one descriptor, which Create and Accept fill and
 * Close or the destructor releases. The receive and send time-outs are options of the open
 * descriptor, so they have to be set again after each Create. The connect time-out is kept in the
 * object and carried out by Connect itself with a non-blocking connect and a poll. Failures come
 * back as false or a negative count.
 */
#include "nettime/xsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace {
bool g_socketsStarted = false;

// Reads the flags first and changes only O_NONBLOCK, so the descriptor's other status flags
// survive.
bool SetBlocking(int socket, bool blocking) {
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, wanted) == 0;
}
}  // namespace

XSocketInit::XSocketInit() {
    if (!g_socketsStarted) g_socketsStarted = true;
}

XSocketInit::~XSocketInit() {
    if (g_socketsStarted) g_socketsStarted = false;
}

bool XSocketInit::Started() { return g_socketsStarted; }

XSocket::~XSocket() {
    if (m_socket != kInvalid) ::close(m_socket);
}

// The peer's old socket is closed only after accept has succeeded; on failure the peer keeps what
// it had.
bool XSocket::Accept(XSocket& peer, sockaddr* address, socklen_t* addressLength) {
    const int accepted = ::accept4(m_socket, address, addressLength, SOCK_CLOEXEC);
    if (accepted < 0) return false;  // errno stays as accept left it
    peer.Close();
    peer.m_socket = accepted;
    return true;
}

int XSocket::Recv(void* buffer, int size, int flags) {
    return static_cast<int>(::recv(m_socket, buffer, static_cast<size_t>(size), flags));
}

int XSocket::Send(const void* data, int length, int flags) {
    // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE instead of raising SIGPIPE,
    // which by default ends the process.
    return static_cast<int>(::send(m_socket, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL));
}

void XSocket::Close() {
    if (m_socket != kInvalid) {
        ::close(m_socket);
        // Forgetting the number keeps a second Close or the destructor from closing a descriptor
        // the system has since given to someone else.
        m_socket = kInvalid;
    }
}

bool XSocket::Connect(const sockaddr* address, socklen_t addressLength) {
    if (m_connectTimeout == 0) return ::connect(m_socket, address, addressLength) == 0;
    // A non-blocking connect returns at once with EINPROGRESS, which leaves the length of the wait
    // to the poll below.
    if (!SetBlocking(m_socket, false)) return false;
    if (::connect(m_socket, address, addressLength) != 0) {
        if (errno != EINPROGRESS) {
            Close();
            return false;
        }
        pollfd wait{m_socket, POLLOUT, 0};
        // Poll counts in milliseconds: a time-out of 3 seconds waits 3000. A result of 0 means the
        // time ran out.
        const int ready = ::poll(&wait, 1, static_cast<int>(m_connectTimeout * 1000));
        if (ready <= 0) {
            Close();
            return false;
        }
        // A refused connection also makes the socket writable: only a cleared
        // socket error means we are connected.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            Close();
            // Set after Close, which may change errno itself, so the caller sees why the
            // connection failed, such as ECONNREFUSED.
            errno = error;
            return false;
        }
    }
    // Blocking mode is put back because the receive and send time-outs act only on calls that
    // block.
    if (!SetBlocking(m_socket, true)) {
        Close();
        return false;
    }
    return true;
}

int XSocket::RecvFrom(void* buffer, int size, sockaddr* from, socklen_t* fromLength, int flags) {
    return static_cast<int>(::recvfrom(m_socket, buffer, static_cast<size_t>(size), flags, from, fromLength));
}

int XSocket::SendTo(const void* data, int length, const sockaddr* to, socklen_t toLength, int flags) {
    return static_cast<int>(
        ::sendto(m_socket, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL, to, toLength));
}

// Any socket held before is closed first, so one object can be used again. SOCK_CLOEXEC keeps the
// descriptor from passing to a program started with exec.
bool XSocket::Create(int type) {
    Close();
    m_socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return m_socket != kInvalid;
}

bool XSocket::SetConnectTimeout(unsigned seconds) {
    if (m_socket == kInvalid) return false;
    m_connectTimeout = seconds;
    return true;
}

bool XSocket::SetRecvTimeout(unsigned seconds) { return SetTimeoutOption(SO_RCVTIMEO, seconds); }

bool XSocket::SetSendTimeout(unsigned seconds) { return SetTimeoutOption(SO_SNDTIMEO, seconds); }

// Zero seconds is no immediate time-out: the system takes it as waiting without limit.
bool XSocket::SetTimeoutOption(int option, unsigned seconds) {
    if (m_socket == kInvalid) return false;
    timeval value{};
    value.tv_sec = static_cast<time_t>(seconds);
    return ::setsockopt(m_socket, SOL_SOCKET, option, &value, sizeof value) == 0;
}

bool XSocket::WaitReadable(int milliseconds) {
    // Poll ignores a negative descriptor and would sleep for the whole wait, so a missing socket
    // is answered at once.
    if (m_socket == kInvalid) return false;
    pollfd wait{m_socket, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wait, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    // An error or hang-up reported without POLLIN does not count as readable.
    return ready > 0 && (wait.revents & POLLIN);
}
