/*
 * Gathers the backend's addresses and key from a JSON file and the environment, and builds service
 * URLs from them. `load` reads the file first, lays each non-empty environment value over it and
 * only then checks the result. The two readers accept missing values without complaint, so `load`
 * is where an incomplete configuration is refused.
 */
#include "core/backend/backend_config.h"

#include "core/backend/backend_exception.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace kelmar::core {

// Trailing slashes of the configured path are dropped so that the join has just one: a base path
// of "/api/" with "/rest/v1" gives "/api/rest/v1". `path` must bring its own leading slash. It is
// taken as decoded text, so a percent sign in it is literal and must not be encoded beforehand.
QUrl BackendConfig::endpoint(const QString &path) const {
    QUrl u = url;
    QString base = u.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    u.setPath(base + path, QUrl::DecodedMode);
    return u;
}

BackendConfig BackendConfig::fromEnvironment() {
    BackendConfig c;
    const QString url = qEnvironmentVariable("KELMAR_BACKEND_URL").trimmed();
    if (!url.isEmpty())
        c.url = QUrl(url);
    c.publishableKey = qEnvironmentVariable("KELMAR_BACKEND_KEY").trimmed();
    const QString site = qEnvironmentVariable("KELMAR_SITE_URL").trimmed();
    if (!site.isEmpty())
        c.siteUrl = QUrl(site);
    const QString support = qEnvironmentVariable("KELMAR_SUPPORT_SITE_URL").trimmed();
    if (!support.isEmpty())
        c.supportSiteUrl = QUrl(support);
    return c;
}

// A file that cannot be opened or parsed gives an empty configuration, not an error. Values that
// are not strings count as absent.
BackendConfig BackendConfig::fromFile(const QString &path) {
    BackendConfig c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QString url = o.value(QStringLiteral("backend_url")).toString().trimmed();
    if (!url.isEmpty())
        c.url = QUrl(url);
    c.publishableKey = o.value(QStringLiteral("backend_key")).toString().trimmed();
    const QString site = o.value(QStringLiteral("site_url")).toString().trimmed();
    if (!site.isEmpty())
        c.siteUrl = QUrl(site);
    const QString support = o.value(QStringLiteral("support_site_url")).toString().trimmed();
    if (!support.isEmpty())
        c.supportSiteUrl = QUrl(support);
    return c;
}

BackendConfig BackendConfig::load() {
    // A file named here replaces the default one; the two are not merged.
    QString file = qEnvironmentVariable("KELMAR_CONFIG");
    if (file.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        if (!dir.isEmpty())
            file = dir + QStringLiteral("/kelmar.json");
    }
    BackendConfig c = file.isEmpty() ? BackendConfig() : fromFile(file);
    const BackendConfig env = fromEnvironment();
    // Each field is decided by itself: with only KELMAR_BACKEND_URL set, the address comes from
    // the environment and the key still from the file.
    if (!env.url.isEmpty())
        c.url = env.url;
    if (!env.publishableKey.isEmpty())
        c.publishableKey = env.publishableKey;
    if (!env.siteUrl.isEmpty())
        c.siteUrl = env.siteUrl;
    if (!env.supportSiteUrl.isEmpty())
        c.supportSiteUrl = env.supportSiteUrl;
    // Checked after the merge, so an address from one source and a key from the other are enough.
    // The two site addresses may stay empty.
    if (!c.isValid())
        throw BackendException(QStringLiteral(
            "The backend is not configured: set KELMAR_BACKEND_URL and KELMAR_BACKEND_KEY"));
    return c;
}

} // namespace kelmar::core
