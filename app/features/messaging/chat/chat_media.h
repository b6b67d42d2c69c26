// Attachments of the chat bucket, which is private: a message names its object, and the
// client reaches the object only through a short-lived signed address of the backend's own
// storage. Nothing else is fetched or handed to the system's launcher.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kelmar::messaging::chat_media {

inline const QString bucket = QStringLiteral("chat-media");
constexpr int signedUrlSeconds = 1800;

// Whether `name` has the form of an object of the chat bucket ("<id>/<id>/<name>").
bool isObjectName(const QString &name);
// A signed address for the object, or none when the name is not one of the bucket's or the
// address would leave the backend's origin. Throws on a failed signing request.
QCoro::Task<std::optional<QUrl>> signedUrl(QString objectName);
// The whole body of a plain GET; a status other than 200 throws "Download failed".
QCoro::Task<QByteArray> download(QUrl url);

} // namespace kelmar::messaging::chat_media
