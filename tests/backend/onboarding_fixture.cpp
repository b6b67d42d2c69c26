/*
 * Drives a registration from outside and reads its result back. registerAssociation sends
 * registrationBody through registerFrom and postFrom from a fresh loopback address; the reply then
 * goes through claimMetadata into signUp, and userRow shows the row that came of it. The order
 * matters, because the claim needs the id and the secret from the registration's reply. The
 * addresses handed out so far are the only state kept between calls.
 */
#include "onboarding_fixture.h"

#include "support/admin_sql.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelmar::test {

QString uniqueLoopback() {
    // Shared by all calls in this process, so a repeated draw is thrown away and drawn again.
    static QSet<QString> used;
    for (;;) {
        QRandomGenerator *g = QRandomGenerator::global();
        const QString a = QStringLiteral("127.%1.%2.%3")
                              .arg(g->bounded(1, 255))
                              .arg(g->bounded(0, 256))
                              .arg(g->bounded(1, 255));
        if (!used.contains(a)) {
            used.insert(a);
            return a;
        }
    }
}

QJsonObject registrationBody(const QString &name) {
    // The spaces around the default name and the phone, and the empty country, let a test see
    // whether the backend stores texts untouched. A name passed in is sent as it is, so a test can
    // search for it afterwards.
    return QJsonObject{
        {"name", name.isEmpty() ? unique(QStringLiteral("  Riverside Club ")) + "  " : name},
        {"type", "Community Association"},
        {"establishment_date", "1990-01-01T00:00:00.000"},
        {"phone", " +1 415 555 0199 "},
        {"state", "California"},
        {"country", ""},
        {"currency", "USD"},
    };
}

// One HTTP/1.1 exchange over a socket bound to `fromAddress`; the backend sees that address as
// the peer.
HttpResult postFrom(const QString &fromAddress, const QString &path, const QJsonObject &body,
                    const QByteArray &token) {
    const QUrl base(backend().url);
    QTcpSocket socket;
    HttpResult r;
    // Binding must come before connecting, since it fixes the source address of the connection;
    // the port is left to the system.
    if (!socket.bind(QHostAddress(fromAddress))) {
        r.error = QStringLiteral("cannot bind %1").arg(fromAddress);
        return r;
    }
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(5000)) {
        r.error = socket.errorString();
        return r;
    }
    const QByteArray payload = toJson(body);
    // Each header line brings its leading line break, so the Authorization line can drop out
    // without leaving a blank line that would end the header early.
    QByteArray request = "POST " + path.toUtf8() +
                         " HTTP/1.1\r\n"
                         "Host: " +
                         base.host().toUtf8() + ":" + QByteArray::number(base.port()) +
                         "\r\napikey: " + backend().anonKey +
                         (token.isEmpty() ? QByteArray() : "\r\nAuthorization: Bearer " + token) +
                         "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                         "Content-Length: " +
                         QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
    socket.write(request);
    QByteArray data;
    qsizetype headerEnd = -1;
    qint64 length = -1;
    while (true) {
        // The 4 is the blank line's "\r\n\r\n": with the header ending at 120 and a length of 30,
        // the answer is complete at 154 bytes.
        if (headerEnd >= 0 && length >= 0 && data.size() >= headerEnd + 4 + length)
            break;
        // False on a timeout and also when the peer closes. An answer without Content-Length ends
        // here, which is why the request asks for Connection: close.
        if (!socket.waitForReadyRead(10000)) {
            data += socket.readAll();
            break;
        }
        data += socket.readAll();
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray &line : data.left(headerEnd).split('\n')) {
                // The status line "HTTP/1.1 200 OK" has no colon and is passed over. Names are
                // lower-cased for the lookup of content-length below.
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    r.headers.insert(line.left(colon).trimmed().toLower(),
                                     line.mid(colon + 1).trimmed());
            }
            length = r.headers.value("content-length", "-1").toLongLong();
        }
    }
    if (headerEnd < 0) {
        r.error = QStringLiteral("no answer");
        return r;
    }
    const QList<QByteArray> statusLine = data.left(data.indexOf("\r\n")).split(' ');
    r.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    // Without a known length, -1 takes everything after the header.
    r.body = data.mid(headerEnd + 4, length >= 0 ? length : -1);
    return r;
}

HttpResult registerFrom(const QString &fromAddress, const QJsonObject &body) {
    return postFrom(fromAddress, QStringLiteral("/functions/v1/association-registration"), body);
}

QJsonObject registerAssociation(const QString &name) {
    const HttpResult r = registerFrom(uniqueLoopback(), registrationBody(name));
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value; on
    // a failure the caller goes on with whatever the reply held.
    EXPECT_EQ(r.status, 200) << r.error.toStdString() << r.body.toStdString();
    return r.object();
}

QJsonObject adminMetadata(const QString &associationId, const QString &roleSlug) {
    return QJsonObject{{"association_id", associationId},
                       {"first_name", "Amara"},
                       {"last_name", "Bello"},
                       {"phone", "+1 415 555 0142"},
                       {"role_slug", roleSlug}};
}

QJsonObject claimMetadata(const QJsonObject &registration) {
    QJsonObject m = adminMetadata(registration.value("id").toString());
    m.insert("claim_secret", registration.value("claim_secret"));
    return m;
}

HttpResult signUp(const QString &email, const QString &password, const QJsonObject &data) {
    return api("POST", "/auth/v1/signup",
               toJson(QJsonObject{{"email", email}, {"password", password}, {"data", data}}));
}

QJsonObject userRow(const QString &userId) {
    const SqlResult r =
        adminSql("select coalesce(association_id::text, ''), role_slug, coalesce(first_name, ''), "
                 "coalesce(last_name, ''), coalesce(phone, ''), email, is_email_verified::text, "
                 "survey_completed::text from public.users where id = $1::uuid",
                 {userId.toUtf8()});
    // A failed query and a missing user both give an empty object, whose fields then read as "".
    if (!r.ok || r.rows.isEmpty())
        return {};
    // Must keep the order of the select list, as the values are matched by position.
    const QStringList names{"association_id", "role_slug", "first_name",        "last_name",
                            "phone",          "email",     "is_email_verified", "survey_completed"};
    QJsonObject o;
    for (int i = 0; i < names.size(); ++i)
        o.insert(names[i], r.value(0, i));
    return o;
}

} // namespace kelmar::test
