/*
 * Drives a QWebSocket from the calling thread by running the Qt event loop in slices of up to 10
 * ms until a condition holds or a deadline passes. Text frames are appended to m_inbox while
 * events are processed, and waitFor takes them out again by type.
 */
#include "support/test_room_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace kelmar::test {

// Both are defined here because the header only forward-declares QWebSocket, and unique_ptr needs
// the complete type to destroy it.
RoomClient::RoomClient() = default;
RoomClient::~RoomClient() = default;

bool RoomClient::connect(const QString &serverUrl, const QByteArray &token, int timeoutMs) {
    m_socket = std::make_unique<QWebSocket>();
    m_connected = false;
    QObject::connect(m_socket.get(), &QWebSocket::connected, [this] { m_connected = true; });
    // Text that is not a JSON object is stored as an empty object, which has no "type" to match.
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString &t) {
        m_inbox.append(QJsonDocument::fromJson(t.toUtf8()).object());
    });
    QUrl url(serverUrl + QStringLiteral("/rtc"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), QString::fromUtf8(token));
    url.setQuery(query);
    m_socket->open(url);
    QDeadlineTimer deadline(timeoutMs);
    while (!m_connected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_connected;
}

void RoomClient::setOutgoingFrameSize(quint64 bytes) {
    if (m_socket)
        m_socket->setOutgoingFrameSize(bytes);
}

void RoomClient::send(const QJsonObject &frame) {
    sendText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RoomClient::sendText(const QString &text) {
    if (m_socket)
        m_socket->sendTextMessage(text);
}

QJsonObject RoomClient::waitFor(const QString &type, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // The inbox is searched before the deadline is checked, so a frame already received is
        // found even with a time-out of 0, and one that arrives in the last slice is still seen.
        // With "joined" and "chat" stored, waiting for "chat" leaves "joined" in place.
        for (int i = 0; i < m_inbox.size(); ++i)
            if (m_inbox[i].value(QStringLiteral("type")).toString() == type)
                return m_inbox.takeAt(i);
        if (deadline.hasExpired())
            return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool RoomClient::waitClosed(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (isOpen() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A socket that was never opened also counts as closed here.
    return !isOpen();
}

void RoomClient::drop() {
    if (m_socket)
        m_socket->abort();
}

bool RoomClient::isOpen() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

int RoomClient::closeCode() const {
    return m_socket ? int(m_socket->closeCode()) : 0;
}

} // namespace kelmar::test
