// Set-up for the realtime tests: a realtime-enabled table whose select policy admits the rows of
// the caller's association (membership in a side table), users with minted tokens, sockets
// joined through the golden join frame, and writes done as the superuser.
#pragma once

#include "realtime_golden.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kelmar::test {

struct RealtimeUser {
    QString id;
    QString associationId;
    QByteArray token;
};

class RealtimeFixture {
public:
    RealtimeFixture(); // creates the tables
    QString table() const { return m_table; }

    // A user who is a member of `associationId`.
    RealtimeUser user(const QString &associationId);

    // Inserts a row as the superuser and returns its id.
    qint64 insert(const QString &associationId, const QString &ownerId, const QString &body);
    void update(qint64 id, const QString &body);
    void remove(qint64 id);

    // A phx_join for one binding on this table; `filter` and `token` may be empty.
    QJsonObject join(const QString &name, const QString &ref, const QString &event,
                     const QString &filter, const QByteArray &token,
                     const QString &presenceKey = {}) const;

private:
    QString m_table;
    QString m_members;
};

// A phx_join without change bindings: broadcast options, a presence key, and for a private
// channel `isPrivate` (with the caller's `token`; none joins with the socket's key).
QJsonObject plainJoin(const QString &name, const QString &ref, bool self, bool ack,
                      const QString &presenceKey, bool isPrivate = false,
                      const QByteArray &token = {});

// A public channel's phx_join listening to every change of one public table, with the caller's
// `token` (none joins with the socket's key).
QJsonObject tableChangesJoin(const QString &topic, const QString &table, const QByteArray &token);

// Opens a socket, joins and reads the reply (and the system and presence messages that follow).
// Returns the binding id of the join's first binding, or -1 on failure (with `error` set).
int joinAndSettle(TestSocket &socket, const QJsonObject &joinFrame, QString *error);

// Sends the join (opening the socket first when needed) and gives "ok" or the refusal's reason.
QString joinAnswer(TestSocket &socket, const QJsonObject &joinFrame);

// Every postgres_changes frame until `done` holds of those collected (`limitMs` at most), then
// those that follow until the socket has been quiet for `quietMs`. Tests share one backend, so
// other tests' frames and the set-up's own late changes come between: a test waits for what it
// looks for, never for a quiet socket alone.
QList<QJsonObject> changeFramesUntil(TestSocket &socket,
                                     const std::function<bool(const QList<QJsonObject> &)> &done,
                                     int limitMs = 20000, int quietMs = 600);

} // namespace kelmar::test
