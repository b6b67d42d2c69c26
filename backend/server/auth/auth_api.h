// The /auth/v1 routes: the wire protocol of the hosted auth service, translated to AuthService.
// Every route needs the publishable (or service) key except /auth/v1/verify, which is the link a
// mail reader opens in a browser; /admin/* needs a service-role bearer token.
#pragma once

#include "auth/auth_service.h"
#include "http/http_types.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace kelmar::backend {

class Backend;

// Installs the auth service, its /auth/v1 routes and the backend's own pages (/_mail, /site).
void installAuth(Backend &backend);

class AuthApi : public QObject {
    Q_OBJECT
public:
    AuthApi(Backend &backend, AuthService &service);

    QCoro::Task<HttpResponse> handle(HttpRequest request);

private:
    QCoro::Task<HttpResponse> signUp(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> token(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> recover(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> verifyLink(HttpRequest request);
    QCoro::Task<HttpResponse> verifyPost(QJsonObject body);
    QCoro::Task<HttpResponse> user(HttpRequest request, QJsonObject body);
    QCoro::Task<HttpResponse> logout(HttpRequest request);
    QCoro::Task<HttpResponse> admin(HttpRequest request, QString path, QJsonObject body);

    static QByteArray bearer(const HttpRequest &request);

    Backend &m_backend;
    AuthService &m_service;
};

} // namespace kelmar::backend
