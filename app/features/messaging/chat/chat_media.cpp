/*
 * Turns the object name stored in a message into an address on the backend's own origin, and
 * fetches bodies. signedUrl() checks the name before it asks for an address and the address before
 * it returns it.
 */
#include "features/messaging/chat/chat_media.h"

#include "core/backend/backend_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <stdexcept>

namespace kelmar::messaging::chat_media {

bool isObjectName(const QString &name) {
    // "1712345.jpg" can be the last part, "photo.jpg" cannot: digits only, before an optional
    // extension. Upper-case hex in the ids is refused.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/"
                       "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/"
                       "[0-9]{1,20}(\\.[A-Za-z0-9]{1,16})?$"));
    return form.match(name).hasMatch();
}

QCoro::Task<std::optional<QUrl>> signedUrl(QString objectName) {
    if (!isObjectName(objectName))
        co_return std::nullopt;
    core::BackendClient &backend = core::BackendClient::instance();
    auto createSignedUrlTask =
        backend.storage().from(bucket).createSignedUrl(objectName, signedUrlSeconds);
    const QString address = co_await createSignedUrlTask;
    const QUrl url(address);
    const QUrl origin = backend.config().url;
    // port(-1) yields -1 when no port is written, so a default port spelled out on one side only
    // counts as a difference.
    if (url.scheme() != origin.scheme() || url.host() != origin.host() ||
        url.port(-1) != origin.port(-1))
        co_return std::nullopt;
    co_return url;
}

QCoro::Task<QByteArray> download(QUrl url) {
    QNetworkRequest request(url);
    // Aborts after 60 seconds without any bytes moving, not after 60 seconds in all.
    request.setTransferTimeout(60000);
    QNetworkAccessManager *network = core::BackendClient::instance().http().networkAccessManager();
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await reply.get();
    // A request that got no HTTP response has no status attribute; it reads as 0 and throws too.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        throw std::runtime_error("Download failed");
    co_return reply->readAll();
}

} // namespace kelmar::messaging::chat_media
