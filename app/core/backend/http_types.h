// One HTTP exchange as the backend client sees it: a request captured once (so every attempt of
// the retry policy sends an identical copy) and the final answer with its body read in full.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kelmar::core {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // A file sent as the body instead of `body`, read as it goes out and opened again for every
    // attempt, so that a large upload never sits in memory.
    QString bodyFile;
    // Deadline of one attempt from its start to the last byte of the answer; zero means none.
    // A request that runs into it after it was sent counts as a time-out after sending.
    std::chrono::milliseconds timeout{0};
    // The service answers a repeat of this request as it answered the first (a refresh with the
    // same token): the retry policy may send it again after it left, whatever its method.
    bool repeatable = false;

    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct HttpResponse {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// Any JSON text, scalars included ("7", "\"text\"", "null"); none when it is not JSON.
std::optional<QJsonValue> parseJsonValue(const QByteArray &text);

// The decoded body of a successful answer to a JSON request; null for an empty body. A body
// that is not JSON arrived garbled: it throws NetworkException (protocol, after sending) rather
// than reading as no rows.
QJsonValue jsonAnswer(const HttpResponse &response);

} // namespace kelmar::core
