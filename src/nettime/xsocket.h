#pragma once
// Small socket classes for the SNTP query: XSocketInit marks the process-wide
// use of the socket library, XSocket is a thin owner of one IPv4 socket.

#include <sys/socket.h>

class XSocketInit {
public:
    // POSIX sockets need no start-up call; the flag still records that the
    // library is in use so that the first instance to go ends that use.
    XSocketInit();
    virtual ~XSocketInit();
    XSocketInit(const XSocketInit&) = delete;
    XSocketInit& operator=(const XSocketInit&) = delete;

    static bool Started();
};

class XSocket {
public:
    static constexpr int kInvalid = -1;

    XSocket() = default;
    virtual ~XSocket();
    XSocket(const XSocket&) = delete;
    XSocket& operator=(const XSocket&) = delete;

    // On success peer owns the accepted connection (its previous socket closed).
    virtual bool Accept(XSocket& peer, sockaddr* address, socklen_t* addressLength);
    virtual int Recv(void* buffer, int size, int flags);
    virtual int Send(const void* data, int length, int flags);
    virtual void Close();
    // Blocking without a connect time-out; otherwise waits at most that many
    // seconds and closes the socket when it does not connect in time.
    virtual bool Connect(const sockaddr* address, socklen_t addressLength);
    virtual int RecvFrom(void* buffer, int size, sockaddr* from, socklen_t* fromLength, int flags);
    virtual int SendTo(const void* data, int length, const sockaddr* to, socklen_t toLength, int flags);

    // An IPv4 socket of the given type (SOCK_DGRAM, SOCK_STREAM).
    bool Create(int type);
    bool SetConnectTimeout(unsigned seconds);
    bool SetRecvTimeout(unsigned seconds);
    bool SetSendTimeout(unsigned seconds);
    // True when a datagram or data can be read within the wait (milliseconds).
    bool WaitReadable(int milliseconds);

    int Handle() const { return m_socket; }
    bool IsValid() const { return m_socket != kInvalid; }

private:
    bool SetTimeoutOption(int option, unsigned seconds);

    int m_socket = kInvalid;
    unsigned m_connectTimeout = 0;
};
