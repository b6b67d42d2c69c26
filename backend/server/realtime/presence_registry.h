// Presence state of every topic, in memory: per topic, the metas each joined channel tracks
// under its presence key. Answers in the {key: {metas: [{phx_ref, ...}]}} shape.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelmar::backend {

class PresenceRegistry {
public:
    struct Diff {
        QJsonObject joins;
        QJsonObject leaves;
        bool isEmpty() const { return joins.isEmpty() && leaves.isEmpty(); }
        QJsonObject toJson() const { return {{"joins", joins}, {"leaves", leaves}}; }
    };

    // Tracks (or replaces) what `channel` publishes under `key`.
    Diff track(const QString &topic, quint64 channel, const QString &key, const QJsonObject &meta);
    // Drops what `channel` tracks on `topic`.
    Diff untrack(const QString &topic, quint64 channel);
    QJsonObject state(const QString &topic) const;

private:
    struct Entry {
        quint64 channel = 0;
        QString key;
        QJsonObject meta; // with phx_ref
    };
    QHash<QString, QList<Entry>> m_topics;
};

} // namespace kelmar::backend
