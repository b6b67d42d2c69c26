// Which addresses a mailed link may send the browser to: the platform's web site and the
// redirect addresses configured for the project (the hosted service's allow-list). Anything
// else falls back to the site, so that a link of ours can never be turned into a redirect to
// someone else's page with a session in its fragment. Stored objects are never a target, even
// under an allowed address: an uploaded page would read that fragment.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kelmar::backend {

class RedirectPolicy {
public:
    // `allowList`: further allowed addresses; each admits its own path and everything below.
    RedirectPolicy(const QString &siteUrl, const QStringList &allowList = {});

    bool allows(const QString &address) const;
    // `requested` when allowed, else `fallback` when allowed, else the site's root.
    QString resolve(const QString &requested, const QString &fallback = {}) const;
    QString siteRoot() const;

private:
    QList<QUrl> m_bases;
};

} // namespace kelmar::backend
