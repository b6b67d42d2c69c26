// Outside input never becomes SQL: injected text in select, filters, order, on_conflict and
// casts is refused with 400 and changes nothing; bad tokens are refused with 401.
#include "rest_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>

using namespace kelmar::resttest;

namespace {

QString checksum(const QString &table) {
    return adminSql(QStringLiteral("select count(*) || ':' || md5(string_agg(t::text, ',' order "
                                   "by t::text)) from public.%1 t")
                        .arg(table)
                        .toUtf8())
        .value();
}

QByteArray b64(const QByteArray &d) {
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray signToken(const QByteArray &header, const QJsonObject &claims,
                     const QByteArray &secret) {
    const QByteArray input =
        b64(header) + '.' + b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' +
           b64(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

QJsonObject userClaims(qint64 expOffset = 3600) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return {{"sub", newUuid()},
            {"role", "authenticated"},
            {"aud", "authenticated"},
            {"iat", double(now)},
            {"exp", double(now + expOffset)}};
}

} // namespace

TEST(RestSecurity, InjectedSqlIsRefusedAndChangesNothing) {
    const RestTables &t = tables();
    const QString before = checksum(t.parent);
    const QString victim = QStringLiteral("public.") + t.parent;
    struct Attempt {
        QByteArray method;
        QList<QPair<QString, QString>> query;
        QByteArray body;
    };
    const QString drop = "; delete from " + victim + "; --";
    const QList<Attempt> attempts{
        {"GET", {{"select", "id" + drop}}, {}},
        {"GET", {{"select", "first_name,(select 1)"}}, {}},
        {"GET", {{"select", "\"first_name\"\"; delete from x; --\""}}, {}},
        {"GET", {{"select", "first_name::text" + drop}}, {}},
        {"GET", {{"select", "x:first_name::text)/**/union/**/select/**/1--"}}, {}},
        {"GET", {{"select", "first_name," + t.child + "!uploaded_by" + drop + "(title)"}}, {}},
        {"GET", {{"first_name" + drop, "eq.1"}}, {}},
        {"GET", {{"first_name", "eq" + drop + ".1"}}, {}},
        {"GET", {{"or", "(first_name.eq" + drop + ".1)"}}, {}},
        {"GET", {{"or", "(first_name" + drop + ".eq.1)"}}, {}},
        {"GET", {{"order", "first_name" + drop}}, {}},
        {"GET", {{"order", "(select 1)"}}, {}},
        {"GET", {{"order", "first_name.desc" + drop}}, {}},
        {"GET", {{"limit", "1" + drop}}, {}},
        {"GET", {{"age", "eq.1" + drop}}, {}},
        {"POST",
         {{"on_conflict", "id) do update set first_name = 'x' --"}},
         R"({"first_name":"a"})"},
        {"POST", {{"on_conflict", "email" + drop}}, R"({"first_name":"a"})"},
        {"POST", {{"columns", "first_name" + drop}}, R"({"first_name":"a"})"},
        {"POST", {}, R"({"first_name) values ('x'); delete from x; --":"a"})"},
        {"PATCH", {{"first_name", "eq.Ann"}}, R"({"first_name = 'x' --":"a"})"},
        {"PATCH", {{"first_name" + drop, "eq.Ann"}}, R"({"last_name":"a"})"},
        {"DELETE", {{"id" + drop, "eq.1"}}, {}},
        {"DELETE", {{"or", "(id.eq.1))" + drop}}, {}},
    };
    for (const auto &a : attempts) {
        SCOPED_TRACE(QString(a.method + ' ' + target(t.parent, a.query)).toStdString());
        const Headers prefer{{"Prefer", "resolution=merge-duplicates"}};
        const HttpResult r = service(a.method, target(t.parent, a.query), a.body, prefer);
        EXPECT_EQ(r.status, 400) << r.body.toStdString();
        EXPECT_FALSE(r.object()["code"].toString().isEmpty());
    }
    // Values are bound: quote-laden text in a value is just a value that matches nothing.
    HttpResult r = service("GET", target(t.parent, {{"first_name", "eq.x'" + drop}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.array().size(), 0);
    r = service("GET", target(t.parent, {{"or", "(first_name.eq.1" + drop + ")"}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.array().size(), 0);
    r = service("GET", target(t.parent, {{"select", "k:data->>x'" + drop}}));
    EXPECT_EQ(r.status, 200) << "a JSON key is bound too";
    EXPECT_EQ(checksum(t.parent), before);
}

TEST(RestSecurity, OversizedQueriesAreRefusedNotRun) {
    const RestTables &t = tables();
    QString deep = "id";
    for (int i = 0; i < 200; ++i)
        deep = t.child + "(" + deep + ")";
    HttpResult r = service("GET", target(t.parent, {{"select", deep}}));
    EXPECT_EQ(r.status, 400);
    QString tree = "id.eq.1";
    for (int i = 0; i < 200; ++i)
        tree = "or(" + tree + ")";
    r = service("GET", target(t.parent, {{"or", "(" + tree + ")"}}));
    EXPECT_EQ(r.status, 400);
    QStringList many;
    for (int i = 0; i < 70000; ++i)
        many.append(QString::number(i));
    r = service("GET", target(t.bulk, {{"id", "in.(" + many.join(',') + ")"}}));
    EXPECT_EQ(r.status, 431) << "a request line over the header cap is not even parsed";
    EXPECT_EQ(http("GET", "/health").status, 200) << "the server lives on";
}

TEST(RestSecurity, BadTokensAreRefusedWith401) {
    const RestTables &t = tables();
    const QString path = target(t.parent, items("select=id"));
    const QByteArray secret = jwtSecret();
    const QByteArray hs256 = R"({"alg":"HS256","typ":"JWT"})";
    const QByteArray good = signToken(hs256, userClaims(), secret);
    ASSERT_EQ(api("GET", path, {}, good).status, 200);

    QByteArray tampered = good;
    {
        // Same signature over a payload that claims the service role.
        QJsonObject claims = userClaims();
        claims["role"] = "service_role";
        const QByteArray payload = b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
        const QList<QByteArray> parts = good.split('.');
        tampered = parts[0] + '.' + payload + '.' + parts[2];
    }
    const QByteArray none = b64(R"({"alg":"none","typ":"JWT"})") + '.' +
                            b64(QJsonDocument(userClaims()).toJson(QJsonDocument::Compact)) + '.';
    const QList<QPair<const char *, QByteArray>> tokens{
        {"forged with another secret", signToken(hs256, userClaims(), "not-the-secret")},
        {"alg none", none},
        {"alg none with the HS256 signature", none + good.split('.')[2]},
        {"expired", signToken(hs256, userClaims(-60), secret)},
        {"wrongly signed", tampered},
        {"HS512 header", signToken(R"({"alg":"HS512","typ":"JWT"})", userClaims(), secret)},
        {"garbage", "not.a.token"},
        {"two segments", "abc.def"},
    };
    for (const auto &[what, token] : tokens) {
        SCOPED_TRACE(what);
        for (const QByteArray method : {"GET", "POST"}) {
            const HttpResult r = api(method, path, method == "POST" ? "{}" : QByteArray(), token);
            EXPECT_EQ(r.status, 401) << r.body.toStdString();
            EXPECT_TRUE(r.object()["code"].toString().startsWith("PGRST3"));
        }
    }
    // A missing or wrong key is refused as well.
    EXPECT_EQ(http("GET", path).status, 401);
    EXPECT_EQ(http("GET", path, {}, {{"apikey", "wrong"}}).status, 401);
}
