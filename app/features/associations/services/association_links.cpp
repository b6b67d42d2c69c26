/*
 * Turns stored contact text into links: each builder returns a QUrl or nothing, and launch accepts
 * that optional directly, so a rejected value simply yields false.
 */
#include "features/associations/services/association_links.h"

#include "core/platform/url_launcher.h"

namespace kelmar::associations {

namespace {

std::optional<QUrl> encoded(const char *scheme, const QString &value, const QByteArray &keep) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QByteArray text = QByteArray(scheme) + QUrl::toPercentEncoding(trimmed, keep);
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> AssociationLinks::websiteUrl(const QString &website) {
    // Text without a scheme, such as "example.org", can parse as a valid relative URL; the scheme
    // check below turns it away.
    const QUrl url(website.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> AssociationLinks::mailtoUrl(const QString &email) {
    // "@" stays readable; everything that could start a query (?, &, =) or a fragment is encoded.
    return encoded("mailto:", email, "@");
}

std::optional<QUrl> AssociationLinks::telUrl(const QString &phone) {
    return encoded("tel:", phone, "+");
}

bool AssociationLinks::launch(const std::optional<QUrl> &url) {
    if (!url)
        return false;
    platform::UrlLauncher &launcher = platform::urlLauncher();
    if (!launcher.canOpen(*url))
        return false;
    return launcher.open(*url);
}

} // namespace kelmar::associations
