// Delivery of database changes after commit. The change trigger notifies the id of each
// change-log row on `kelmar_realtime`; this class LISTENs on a connection of its own, reads and
// prunes the rows on a second connection, matches them against the joined channels' bindings
// and filters, and asks the database which of the candidate subscribers' identities may select
// the new row. Each distinct identity (role and claims) is checked once; many identities are
// split over a few connections that check their share at the same time. Columns a subscriber's
// role may not select are left out of its frame, and a filter on such a column never matches;
// change types listed for a table and role in kelmar_meta.realtime_withheld never reach that
// role. Deletes carry only the primary key and go to every subscriber of the table.
//
// A table listed in kelmar_meta.realtime_published (a private table behind a view) is heard of
// only under the relation it is published as: each subscriber group of that name receives the
// record that the database reads for its role and claims (the published relation's row as they
// may read it), filters apply to that record, and a group that gets no record hears nothing.
#pragma once

#include "db/pg_connection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kelmar::backend {

class Realtime;
struct RealtimeChannel;

class ChangeFanout : public QObject {
    Q_OBJECT
public:
    explicit ChangeFanout(Realtime &realtime, QObject *parent = nullptr);
    ~ChangeFanout() override;

    // Connects and LISTENs; returns an error text or empty.
    QString start(const QByteArray &conninfo);

    // Readies the first delivery of schema.table's changes to the channel's role: the published
    // name and the role's column rights are looked up, and each check connection that a check of
    // the table's subscribers would take part in compiles the table's check and plans its query
    // for that role (more of them as subscribers join). Done between deliveries, never during
    // one.
    void prepareFor(const QString &schema, const QString &table, const RealtimeChannel &channel);

private:
    struct Change {
        qint64 id = 0;
        QString schema;
        QString table;
        QString type;
        QByteArray key;    // primary key as JSON text
        QByteArray record; // new row as JSON text (empty for DELETE)
        QByteArray data;   // the `data` object of the frame, as JSON text
    };

    // The relation a private table's changes are heard under, with that relation's columns.
    struct Published {
        bool published = false;
        QString schema;
        QString table;
        QJsonArray columns; // [{name, type}] of the published relation
        QElapsedTimer fetched;
    };

    // One connection's share of a check over many identities: the answer text of its first
    // identity's position onwards.
    struct PartAnswer {
        int offset = 0;
        QByteArray text;
    };

    struct ColumnRights {
        QSet<QString> hidden;   // columns the role may not select
        bool any = false;       // whether it may select any column
        QSet<QString> withheld; // change types the role never receives from the table
        QElapsedTimer fetched;
    };

    struct Preparation {
        QString schema;
        QString table;
        QString role;
        QByteArray identity;
        int fromConnection = 0; // the check connections to ready
        int toConnection = 0;
    };

    void onNotification(const QString &channel, const QByteArray &payload);
    void checkConnections();
    QCoro::Task<void> run();
    QCoro::Task<void> prepare(Preparation p);
    // Consecutive changes of one table, sent in order after one check of their subscribers.
    QCoro::Task<void> deliver(QList<Change> changes);
    QCoro::Task<void> deliverPublished(Change change, Published published);
    // Runs `statement` (its last parameter the identities' JSON array) in a rolled-back
    // transaction on up to `maxParts` connections side by side; nothing when any part failed.
    QCoro::Task<std::optional<QList<PartAnswer>>>
    askInParts(QByteArray statement, QList<PgParam> params, QList<QByteArray> identities,
               int maxParts = std::numeric_limits<int>::max());
    // For each of `records` (changes of one table, as they wrote the row), the positions in
    // `identities` (JSON objects {role, claims}) that may select the row as that record;
    // nothing for a record whose row has changed since, unless `writeBack` had the check put
    // the record back into the row first (on one connection, in the rolled-back transaction).
    // Nothing at all when any part of the check failed.
    QCoro::Task<std::optional<QList<std::optional<QSet<int>>>>>
    visibleTo(QString schema, QString table, QList<QByteArray> records,
              QList<QByteArray> identities, bool writeBack);
    // Both steps: every record checked together, then those whose row has changed since
    // checked with their records written back. Nothing for a record whose check failed.
    QCoro::Task<QList<std::optional<QSet<int>>>> visibleAsWritten(QString schema, QString table,
                                                                  QList<QByteArray> records,
                                                                  QList<QByteArray> identities);
    QCoro::Task<std::optional<ColumnRights>> columnRights(QString schema, QString table,
                                                          QString role);
    QCoro::Task<std::optional<Published>> publishedAs(QString schema, QString table);
    // The rights of every role among `channels` on schema.table; roles whose rights are
    // unknown are left out, so their subscribers get nothing.
    QCoro::Task<std::optional<QHash<QString, ColumnRights>>>
    rightsOfRoles(QString schema, QString table, QList<RealtimeChannel *> channels);
    // The distinct identities of one change's subscribers, each checked once.
    struct Identities {
        QList<QByteArray> texts;
        QMultiHash<size_t, int> byHash; // identity hash -> position in `texts`
        // The position of the channel's identity, added when new.
        int of(const RealtimeChannel *ch);
    };
    void sendChange(quint64 serial, const QByteArray &ids, const QByteArray &data);
    QString connect(PgConnection &conn, bool listen);

    Realtime &m_realtime;
    QByteArray m_conninfo;
    std::unique_ptr<PgConnection> m_listen;
    std::unique_ptr<PgConnection> m_work;
    std::vector<std::unique_ptr<PgConnection>> m_checkers; // visibility checks side by side
    QList<qint64> m_pending;
    QList<Preparation> m_preparations;
    QHash<QString, int> m_prepared; // check connections readied by schema, table and role
    bool m_running = false;
    bool m_sweep = false; // notifications may have been lost: read every waiting row
    QTimer m_health;

    QHash<QString, ColumnRights> m_columnRights; // by schema, table and role
    QHash<QString, Published> m_published;       // by schema and table
    struct FrameEnds {
        QByteArray head; // up to the binding ids
        QByteArray tail; // after the data
    };
    QHash<quint64, FrameEnds> m_frameEnds; // by channel serial; topic and join ref never change
};

} // namespace kelmar::backend
