/*
 * Opens a TCP listener on a free loopback port for tests that need a server that never answers.
 * With takeConnections, a thread accepts each connection, counts it and closes it at once; without
 * it, connections stay queued and unanswered. The destructor stops and joins that thread before
 * closing the socket.
 */
#include "tests/support/plainlistener.h"

namespace lmtest {

PlainListener::PlainListener(bool takeConnections)
    : m_socket(INVALID_SOCKET), m_port(0), m_thread(nullptr), m_connections(0), m_stop(0)
{
    WSADATA data;
    // Paired with the WSACleanup in the destructor, which runs even when setup fails.
    WSAStartup(MAKEWORD(2, 2), &data);
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Port 0 in the zeroed address lets the system choose, and getsockname reads back the port it
    // chose. On any failure m_port stays 0 and no thread is started.
    if (m_socket == INVALID_SOCKET || bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    if (takeConnections)
        m_thread = CreateThread(nullptr, 0, &PlainListener::_Accept, this, 0, nullptr);
}

PlainListener::~PlainListener()
{
    InterlockedExchange(&m_stop, 1);
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    WSACleanup();
}

std::string PlainListener::Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

DWORD WINAPI PlainListener::_Accept(void *self)
{
    PlainListener *listener = static_cast<PlainListener *>(self);
    while (!listener->m_stop) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener->m_socket, &ready);
        timeval wait = {0, 100 * 1000};
        // The 100 ms select timeout bounds how long the destructor waits for the loop to see
        // m_stop.
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0)
            continue;
        SOCKET peer = accept(listener->m_socket, nullptr, nullptr);
        if (peer != INVALID_SOCKET) {
            InterlockedIncrement(&listener->m_connections);
            closesocket(peer);
        }
    }
    return 0;
}

}  // namespace lmtest
