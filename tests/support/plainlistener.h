// A plain TCP listener on 127.0.0.1 that counts connections and answers nothing: where a test
// makes sure that a request in the clear never leaves the process. Without taking connections
// it is a server that never answers: they wait in its backlog for as long as it lives.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

namespace lmtest {

class PlainListener {
public:
    explicit PlainListener(bool takeConnections = true);
    ~PlainListener();

    std::string Url() const;  // "http://127.0.0.1:<port>"
    int Port() const { return m_port; }
    long Connections() const { return m_connections; }

private:
    PlainListener(const PlainListener &) = delete;
    PlainListener &operator=(const PlainListener &) = delete;
    static DWORD WINAPI _Accept(void *self);

    SOCKET m_socket;
    int m_port;
    HANDLE m_thread;
    volatile LONG m_connections;
    volatile LONG m_stop;
};

}  // namespace lmtest
