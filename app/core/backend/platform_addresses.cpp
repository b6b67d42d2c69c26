/*
 * Works out the platform's site, host and contact address afresh on each call, with a fixed
 * default for an empty setting.
 */
#include "core/backend/platform_addresses.h"

#include "core/backend/backend_client.h"

namespace kelmar::core {

namespace {

QUrl configuredSite() {
    // Before a client exists, the settings come straight from the environment configuration.
    return BackendClient::hasInstance() ? BackendClient::instance().config().siteUrl
                                        : BackendConfig::fromEnvironment().siteUrl;
}

} // namespace

QString platformWebsiteAddress() {
    const QUrl site = configuredSite();
    return site.isEmpty() ? QStringLiteral("https://kelmar.app") : site.toString();
}

QString platformWebsiteHost() {
    const QString address = platformWebsiteAddress();
    const QString host = QUrl(address).host();
    // An address without a scheme, such as `example.org`, parses to no host and is returned whole.
    return host.isEmpty() ? address : host;
}

QString platformContactEmail() {
    const QString email = qEnvironmentVariable("KELMAR_SUPPORT_EMAIL").trimmed();
    return email.isEmpty() ? QStringLiteral("support@kelmar.app") : email;
}

} // namespace kelmar::core
