// Plain values for one HTTP exchange. The server copies every request into an HttpRequest
// before any handler runs, so that a handler may await freely without touching the socket.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace kelmar::backend {

struct HttpRequest {
    QByteArray method;                     // upper case: GET, POST, ...
    QString path;                          // decoded path, e.g. /rest/v1/users
    QList<QPair<QString, QString>> query;  // decoded query items in order (keys may repeat)
    QHash<QByteArray, QByteArray> headers; // keys in lower case
    QByteArray body;
    QString peer;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    HttpResponse &setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray headerValue(const QByteArray &name) const;

    static HttpResponse json(int status, const QJsonObject &object);
    static HttpResponse json(int status, const QJsonArray &array);
    static HttpResponse rawJson(int status, const QByteArray &json);
    static HttpResponse text(int status, const QByteArray &text,
                             const QByteArray &contentType = "text/plain; charset=utf-8");
    static HttpResponse empty(int status);
};

QByteArray reasonPhrase(int status);

} // namespace kelmar::backend
