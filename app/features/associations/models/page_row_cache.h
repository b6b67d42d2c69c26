// What an association page last loaded, kept for the whole run by key (cache, then refresh): a
// page that opens again shows it at once and refreshes it quietly, while a first opening shows
// its loading state. The cache manager empties it with the other page caches at sign-out.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

namespace kelmar::associations {

class PageRowCache {
public:
    std::optional<QJsonObject> find(const QString &key) const {
        const auto it = m_rows.constFind(key);
        return it == m_rows.constEnd() ? std::nullopt : std::optional<QJsonObject>(*it);
    }
    void insert(const QString &key, const QJsonObject &row) { m_rows.insert(key, row); }
    void clear() { m_rows.clear(); }

private:
    QHash<QString, QJsonObject> m_rows;
};

// Opens a page from `cached`: `show(*cached)` at once when there is one, then `load(quiet)`,
// quiet exactly when something was shown (no loading state over it, no error for a failure).
template<class Show, class Load>
void showCachedThenRefresh(const std::optional<QJsonObject> &cached, Show &&show, Load &&load) {
    if (cached)
        std::forward<Show>(show)(*cached);
    std::forward<Load>(load)(cached.has_value());
}

} // namespace kelmar::associations
