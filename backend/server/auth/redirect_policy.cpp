/*
 * Decides whether a link target lies under one of the configured base addresses. The constructor
 * keeps the usable bases, allows compares scheme, host, port and path prefix with each in turn,
 * and resolve falls through to siteRoot when neither candidate passes. The order of m_bases
 * matters, since siteRoot builds on its first entry.
 */
#include "auth/redirect_policy.h"

#include <QRegularExpression>

namespace kelmar::backend {

namespace {

// The closing slash makes a prefix test stop at a segment boundary: /site becomes /site/, and an
// empty path becomes /.
QString basePath(const QUrl &url) {
    QString p = url.path();
    if (!p.endsWith('/'))
        p += '/';
    return p;
}

} // namespace

RedirectPolicy::RedirectPolicy(const QString &siteUrl, const QStringList &allowList) {
    for (const QString &s : QStringList{siteUrl} + allowList) {
        const QUrl u(s, QUrl::StrictMode);
        if (u.isValid() && !u.host().isEmpty())
            m_bases.append(u);
    }
}

bool RedirectPolicy::allows(const QString &address) const {
    if (address.isEmpty())
        return false;
    const QUrl u(address, QUrl::StrictMode);
    if (!u.isValid() || u.isRelative() || !u.userInfo().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // An address without a port equals one that spells out 443 for https or 80 for http.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    for (const QUrl &base : m_bases) {
        const int basePort = base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
        if (base.scheme().toLower() != scheme || base.host().toLower() != u.host().toLower() ||
            basePort != u.port(defaultPort))
            continue;
        // Whole path segments only: /site must not admit /site-evil.
        QString path = u.path(QUrl::FullyDecoded);
        static const QRegularExpression repeatedSlashes(QStringLiteral("/{2,}"));
        path.replace(repeatedSlashes, QStringLiteral("/"));
        const QString prefix = basePath(base);
        if (path.contains(QLatin1String("/../")) || path.endsWith(QLatin1String("/..")))
            continue;
        // Returns instead of continuing, so no later base can admit a stored object.
        if (path.startsWith(QLatin1String("/storage/")) || path == QLatin1String("/storage"))
            return false;
        // The second test admits the base itself without its closing slash: /site against /site/.
        if (path.startsWith(prefix) || path + '/' == prefix)
            return true;
    }
    return false;
}

QString RedirectPolicy::resolve(const QString &requested, const QString &fallback) const {
    if (allows(requested))
        return requested;
    if (allows(fallback))
        return fallback;
    return siteRoot();
}

QString RedirectPolicy::siteRoot() const {
    if (m_bases.isEmpty())
        return QStringLiteral("/");
    QUrl root = m_bases.first();
    root.setPath(basePath(root));
    root.setQuery(QString());
    root.setFragment(QString());
    return root.toString();
}

} // namespace kelmar::backend
