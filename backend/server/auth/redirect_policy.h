// Which addresses a mailed link may send the browser to: the platform's web site and the
// backend itself. Anything else falls back to the site's root, so that a link of ours can never
// be turned into a redirect to someone else's page (with a session in its fragment).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kelmar::backend {

class RedirectPolicy {
public:
    RedirectPolicy(const QString &siteUrl, const QString &backendUrl);

    bool allows(const QString &address) const;
    // `requested` when allowed, else `fallback` when allowed, else the site's root.
    QString resolve(const QString &requested, const QString &fallback = {}) const;
    QString siteRoot() const;

private:
    QList<QUrl> m_bases;
};

} // namespace kelmar::backend
