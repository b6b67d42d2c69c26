// The broadcast publisher's backend access and its rules: what a picked image must be, what the
// publish and edit calls send, and the procedures that write broadcasts and the publisher's
// identity. Every write goes through a staff procedure; images go to the broadcast bucket. Holds
// only the client; failures pass to the caller unchanged.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::super_admin {

// One image picked for the composer, the logo, the cover or an edit, not yet stored.
struct PickedImage {
    QByteArray bytes;
    QString extension; // lower case, as picked ("jpg" and "jpeg" both occur)
    QString contentType;
};

inline const QString kPublisherRefusedImage =
    QStringLiteral("Choose a JPG, PNG, or WebP image no larger than 10 MB.");

// The file as the publisher takes it: a listed extension (after the last dot, lower-cased) and
// at most 10,485,760 bytes; nullopt otherwise. An empty file is no pick at all.
std::optional<PickedImage> acceptPickedImage(const QString &fileName, const QByteArray &bytes);

// The media list an edit saves: the new image's item alone, else the current items reduced to
// path, type and size unless removed, else nothing. Nullopt when the edit has nothing to save.
std::optional<QJsonArray> editedMedia(const QString &text, const QJsonArray &currentMedia,
                                      bool removed, const std::optional<QJsonObject> &newItem);

// The state the publisher page shows, as the backend returns it.
struct PublisherState {
    QString displayName = QStringLiteral("Kelmar");
    std::optional<QString> logoPath, bannerPath, logoUrl, bannerUrl;
    QJsonArray broadcasts; // post rows with their media and publisher, summary figures merged in
    QJsonArray audit;      // newest first, at most 20
    // The broadcasts' first pictures, signed with the load: address by storage path.
    QHash<QString, QString> pictureUrls;
    QDateTime picturesSignedAt;
};

class BroadcastPublisherService {
public:
    static constexpr qint64 maxImageBytes = 10485760;
    static constexpr int signedUrlSeconds = 1800;
    static constexpr int auditLimit = 20;
    static inline const QString bucket = QStringLiteral("platform-broadcast-media");

    explicit BroadcastPublisherService(core::BackendClient *client = nullptr);

    // Reads the profile, the active broadcasts, the audit and the summary side by side.
    QCoro::Task<PublisherState> load() const;
    // Stores the image under `folder` ("broadcasts", "profile/logo" or "profile/banner") with a
    // name of its own; returns its path.
    QCoro::Task<QString> upload(PickedImage image, QString folder) const;
    // Publishes the trimmed text and the image, if any; false when there is nothing to publish.
    QCoro::Task<bool> publish(QString text, std::optional<PickedImage> image) const;
    QCoro::Task<> update(QString broadcastId, QString body, QJsonArray media) const;
    QCoro::Task<> deactivate(QString broadcastId) const;
    QCoro::Task<> updateProfile(QString displayName, std::optional<QString> logoPath,
                                std::optional<QString> bannerPath) const;
    QCoro::Task<QJsonArray> comments(QString broadcastId) const;
    QCoro::Task<std::optional<QString>> signedUrl(std::optional<QString> path) const;
    // Addresses for many paths in one request: by path, none for a path that cannot be signed.
    QCoro::Task<QHash<QString, QString>> signedUrls(QStringList paths) const;

    static QJsonObject mediaItem(const QString &path, const PickedImage &image);

private:
    core::BackendClient &client() const;
    QCoro::Task<QJsonValue> callRpc(QString name, QJsonObject args) const;

    core::BackendClient *m_client;
};

} // namespace kelmar::super_admin
