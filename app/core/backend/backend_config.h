// Where the backend lives: its address, its publishable client key, the platform web site's
// address and the staff support site's. Read from KELMAR_BACKEND_URL, KELMAR_BACKEND_KEY,
// KELMAR_SITE_URL and KELMAR_SUPPORT_SITE_URL, else from a JSON config file ({"backend_url": ...,
// "backend_key": ..., "site_url": ..., "support_site_url": ...}) named by
// KELMAR_CONFIG or found as kelmar.json in the application's config folder. Environment values
// win over the file. Nothing here is compiled in.
#pragma once

#include <QString>
#include <QUrl>

namespace kelmar::core {

struct BackendConfig {
    QUrl url;               // e.g. http://127.0.0.1:54321
    QString publishableKey; // the anon key
    QUrl siteUrl;
    QUrl supportSiteUrl;

    bool isValid() const {
        return url.isValid() && !url.host().isEmpty() && !publishableKey.isEmpty();
    }

    // `endpoint("/rest/v1/users")`: the path on the configured address.
    QUrl endpoint(const QString &path) const;

    static BackendConfig fromEnvironment();
    // Reads a config file; fields it lacks stay empty.
    static BackendConfig fromFile(const QString &path);
    // Environment over file; throws BackendException when no address or key is found.
    static BackendConfig load();
};

} // namespace kelmar::core
