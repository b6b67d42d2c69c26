/*
 * Keeps a list of entries per topic and reports each change as the metas that left and joined.
 * Tracking again replaces the channel's earlier entry, and a topic is removed with its last entry.
 */
#include "realtime/presence_registry.h"

#include "auth/jwt.h"

#include <QJsonArray>

namespace kelmar::backend {

namespace {

void addMeta(QJsonObject &into, const QString &key, const QJsonObject &meta) {
    // A key not seen yet reads as an empty object and list. These are copies, so both have to be
    // inserted back.
    QJsonObject entry = into.value(key).toObject();
    QJsonArray metas = entry.value("metas").toArray();
    metas.append(meta);
    entry.insert("metas", metas);
    into.insert(key, entry);
}

} // namespace

PresenceRegistry::Diff PresenceRegistry::track(const QString &topic, quint64 channel,
                                               const QString &key, const QJsonObject &meta) {
    Diff diff;
    QList<Entry> &entries = m_topics[topic];
    QString previousRef;
    // Replacing keeps at most one entry per channel on a topic, even when the key changes; the old
    // meta is reported as a leave.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].channel == channel) {
            previousRef = entries[i].meta.value("phx_ref").toString();
            addMeta(diff.leaves, entries[i].key, entries[i].meta);
            entries.removeAt(i);
            break;
        }
    }
    Entry e;
    e.channel = channel;
    e.key = key;
    e.meta = meta;
    // Set after copying the caller's meta, so a `phx_ref` given there is overwritten.
    e.meta.insert("phx_ref", QString::fromLatin1(randomToken(12)));
    if (!previousRef.isEmpty())
        e.meta.insert("phx_ref_prev", previousRef);
    addMeta(diff.joins, key, e.meta);
    entries.append(e);
    return diff;
}

PresenceRegistry::Diff PresenceRegistry::untrack(const QString &topic, quint64 channel) {
    Diff diff;
    auto it = m_topics.find(topic);
    if (it == m_topics.end())
        return diff;
    QList<Entry> &entries = *it;
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = int(entries.size()) - 1; i >= 0; --i) {
        if (entries[i].channel == channel) {
            addMeta(diff.leaves, entries[i].key, entries[i].meta);
            entries.removeAt(i);
        }
    }
    if (entries.isEmpty())
        m_topics.erase(it);
    return diff;
}

QJsonObject PresenceRegistry::state(const QString &topic) const {
    QJsonObject out;
    for (const Entry &e : m_topics.value(topic))
        addMeta(out, e.key, e.meta);
    return out;
}

} // namespace kelmar::backend
