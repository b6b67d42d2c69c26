/*
 * Gives handlers query lookup and a small set of builders for their answers, plus the reason text
 * for a status code. Both JSON overloads end in rawJson, and a builder that has a content type
 * stores it through setHeader, so a later setHeader call replaces it instead of adding a second
 * one. Lookups walk their list from the front, so the first match decides.
 */
#include "http/http_types.h"

namespace kelmar::backend {

// The first of several equal keys wins: for a=1&a=2 the value of a is 1. A missing key and a key
// with an empty value both look empty here; hasQuery tells them apart.
QString HttpRequest::queryValue(const QString &key) const {
    for (const auto &item : query) {
        if (item.first == key)
            return item.second;
    }
    return {};
}

bool HttpRequest::hasQuery(const QString &key) const {
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

// Replaces the value of a header already in the list, whatever its letter case, and keeps the
// spelling and place it had. Setting content-type after Content-Type leaves one entry, under the
// first name. A header that must repeat has to be appended to the list directly.
HttpResponse &HttpResponse::setHeader(const QByteArray &name, const QByteArray &value) {
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

QByteArray HttpResponse::headerValue(const QByteArray &name) const {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

HttpResponse HttpResponse::json(int status, const QJsonObject &object) {
    return rawJson(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpResponse HttpResponse::json(int status, const QJsonArray &array) {
    return rawJson(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The bytes become the body without being parsed, so the caller must pass valid JSON.
HttpResponse HttpResponse::rawJson(int status, const QByteArray &json) {
    HttpResponse r;
    r.status = status;
    r.body = json;
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::text(int status, const QByteArray &text, const QByteArray &contentType) {
    HttpResponse r;
    r.status = status;
    r.body = text;
    r.setHeader("Content-Type", contentType);
    return r;
}

// Sets no Content-Type, since there is no body to describe.
HttpResponse HttpResponse::empty(int status) {
    HttpResponse r;
    r.status = status;
    return r;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        // Codes not listed still get a phrase: 202 gives OK, 502 gives Error.
        return status < 400 ? "OK" : "Error";
    }
}

} // namespace kelmar::backend
