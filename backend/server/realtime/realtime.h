// The realtime server: Phoenix channels over the WebSocket at /realtime/v1/websocket, database
// changes fanned out after commit, broadcast and presence in memory.
#pragma once

#include <QObject>
#include <QString>

namespace kelmar::backend {

class Backend;

class Realtime : public QObject {
    Q_OBJECT
public:
    explicit Realtime(Backend &backend, QObject *parent = nullptr);
    ~Realtime() override;

    // Opens the LISTEN connection and takes over WebSocket connections. Error text or empty.
    QString start();

private:
    Backend &m_backend;
};

} // namespace kelmar::backend
