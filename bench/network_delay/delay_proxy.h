// A TCP proxy that holds every chunk it forwards for a set delay in each direction, so that a
// client on this machine meets the backend as if it were a round trip away. It runs on a thread
// of its own, so the client's UI work never delays the forwarding.
//
// The backend answers only a Host line naming its own port, so the proxy listens on a port of
// the same number of digits and writes the backend's port over its own in what the client sends
// (same length: no body or length changes).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <atomic>

class QTcpServer;

namespace kelmar::bench {

class DelayProxy {
public:
    // Forwards to 127.0.0.1:`backendPort`, holding each chunk `oneWayMs` each way.
    DelayProxy(quint16 backendPort, int oneWayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // The port to connect to; 0 when the proxy could not listen.
    quint16 port() const { return m_port; }
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }

private:
    QThread m_thread;
    QObject *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};

} // namespace kelmar::bench
