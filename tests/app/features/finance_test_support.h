// Small helpers of the finance screen tests: a superuser statement's single value, a button of a
// hosted stand-in page.
#pragma once

#include "support/admin_sql.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelmar::test {

// The first value of `sql` run as the superuser; a failure fails the test with the statement.
inline QString financeSql(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Presses a button of a hosted stand-in page as its form sends it (a POST to the page's address
// and `action`) and gives the address it redirects to, resolved; invalid when it does not.
inline QUrl pressHostedButton(const QUrl &page, const QString &action) {
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(page.toString() + QLatin1Char('/') + action));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = net.post(request, QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    const QUrl back = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    reply->deleteLater();
    return back.isValid() ? page.resolved(back) : QUrl();
}

} // namespace kelmar::test
