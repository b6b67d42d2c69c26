// bench_realtime: starts a kelmar-backend of its own, subscribes N sockets of N distinct users to
// one table under a membership policy, commits inserts one at a time and measures, per socket,
// the time from the insert's commit (the INSERT statement returned) to the change frame's
// receipt. Prints percentiles over all receipts.
//
// usage: bench_realtime [--sockets N] [--inserts M] [--backend PATH]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <QWebSocket>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kStartTimeoutMs = 120000;
constexpr int kReceiptTimeoutMs = 10000;
constexpr int kPauseBetweenInsertsMs = 20;

QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

QByteArray b64(const QByteArray &d) {
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray mintToken(const QByteArray &secret, const QString &userId) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject claims{{"sub", userId},
                             {"role", "authenticated"},
                             {"aud", "authenticated"},
                             {"iat", double(now)},
                             {"exp", double(now + 3600)}};
    const QByteArray input = b64(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' +
           b64(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

bool exec(PGconn *conn, const QByteArray &sql, QByteArray *firstValue = nullptr) {
    PGresult *r = PQexec(conn, sql.constData());
    const auto status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        out() << "bench_realtime: SQL failed: " << PQresultErrorMessage(r) << Qt::endl;
    if (ok && firstValue && PQntuples(r) > 0)
        *firstValue = PQgetvalue(r, 0, 0);
    PQclear(r);
    return ok;
}

double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())));
    return sorted[index];
}

struct Subscriber {
    std::unique_ptr<QWebSocket> socket;
    bool joined = false;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption socketsOpt("sockets", "Subscribed sockets (distinct users).", "N", "200");
    QCommandLineOption insertsOpt("inserts", "Inserts to time.", "M", "50");
    QCommandLineOption backendOpt("backend", "kelmar-backend binary.", "PATH",
                                  QStringLiteral(KELMAR_BACKEND_BINARY));
    parser.addOptions({socketsOpt, insertsOpt, backendOpt});
    parser.process(app);
    const int sockets = parser.value(socketsOpt).toInt();
    const int inserts = parser.value(insertsOpt).toInt();

    // The cluster runs as `postgres`, which cannot enter /root: keep the data under /tmp.
    QTemporaryDir tmp(QDir::tempPath() + "/kelmar-bench-realtime-XXXXXX");
    QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::WriteOther);
    const QString dataDir = tmp.path() + "/backend";
    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.setStandardOutputFile(QProcess::nullDevice());
    backend.start(parser.value(backendOpt), {"--data-dir", dataDir, "--no-fsync"});
    QDeadlineTimer startDeadline(kStartTimeoutMs);
    while (!QFile::exists(dataDir + "/backend.json") && !startDeadline.hasExpired() &&
           backend.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!QFile::exists(dataDir + "/backend.json")) {
        out() << "bench_realtime: the backend did not start" << Qt::endl;
        return 1;
    }
    auto readJson = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    const QJsonObject info = readJson(dataDir + "/backend.json");
    const QJsonObject secrets = readJson(dataDir + "/secrets.json");
    const QByteArray jwtSecret = secrets.value("jwt_secret").toString().toUtf8();
    const QByteArray conninfo = "host='" + (dataDir + "/socket").toUtf8() +
                                "' port=5432 user=postgres dbname=kelmar password=" +
                                secrets.value("db_super_password").toString().toUtf8() +
                                " options='-c client_min_messages=warning'";
    PGconn *admin = PQconnectdb(conninfo.constData());
    if (PQstatus(admin) != CONNECTION_OK) {
        out() << "bench_realtime: " << PQerrorMessage(admin) << Qt::endl;
        return 1;
    }

    // Every subscriber is a member of the association, so each must receive every insert, and
    // each one's right to see it is checked under its own identity.
    const QString association = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok =
        exec(admin, "create table public.bench_members (user_id uuid primary key,"
                    " association_id uuid not null);"
                    "create policy own on public.bench_members for select"
                    " using (user_id = auth.uid());"
                    "create table public.bench_notes (id bigint generated always as identity"
                    " primary key, association_id uuid not null, body text not null);"
                    "create index on public.bench_members (association_id);"
                    "create policy assoc on public.bench_notes for select using (association_id in"
                    " (select m.association_id from public.bench_members m"
                    "  where m.user_id = auth.uid()));"
                    "select kelmar_meta.enable_realtime('public.bench_notes');");
    std::vector<QByteArray> tokens;
    for (int i = 0; i < sockets && ok; ++i) {
        const QString user = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tokens.push_back(mintToken(jwtSecret, user));
        ok = exec(admin, "insert into public.bench_members values ('" + user.toUtf8() + "', '" +
                             association.toUtf8() + "')");
    }
    if (!ok)
        return 1;

    QString wsUrl = info.value("url").toString();
    wsUrl.replace("http://", "ws://");
    wsUrl += "/realtime/v1/websocket?vsn=1.0.0&apikey=" + info.value("anon_key").toString();

    std::vector<Subscriber> subs(static_cast<size_t>(sockets));
    qint64 currentId = -1;
    QElapsedTimer clock;
    clock.start();
    qint64 committedAtNs = 0;
    std::vector<double> latenciesMs;
    std::vector<double> lastReceiptMs;
    int receivedForCurrent = 0;
    double slowestForCurrent = 0;
    int joined = 0;

    for (int i = 0; i < sockets; ++i) {
        subs[size_t(i)].socket = std::make_unique<QWebSocket>();
        QWebSocket *ws = subs[size_t(i)].socket.get();
        QObject::connect(ws, &QWebSocket::connected, ws, [ws, i, &tokens] {
            const QJsonObject join{
                {"topic", QStringLiteral("realtime:bench_%1").arg(i)},
                {"event", "phx_join"},
                {"payload",
                 QJsonObject{
                     {"config", QJsonObject{{"postgres_changes",
                                             QJsonArray{QJsonObject{{"event", "INSERT"},
                                                                    {"schema", "public"},
                                                                    {"table", "bench_notes"}}}}}},
                     {"access_token", QString::fromUtf8(tokens[size_t(i)])}}},
                {"ref", "1"},
                {"join_ref", "1"}};
            ws->sendTextMessage(
                QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        });
        QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [&, i](const QString &text) {
            const qint64 now = clock.nsecsElapsed();
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = m.value("event").toString();
            if (event == QLatin1String("system")) {
                if (!subs[size_t(i)].joined) {
                    subs[size_t(i)].joined = true;
                    ++joined;
                }
            } else if (event == QLatin1String("postgres_changes")) {
                const qint64 id = m.value("payload")
                                      .toObject()
                                      .value("data")
                                      .toObject()
                                      .value("record")
                                      .toObject()
                                      .value("id")
                                      .toInteger();
                if (id != currentId)
                    return;
                const double ms = double(now - committedAtNs) / 1e6;
                latenciesMs.push_back(ms);
                slowestForCurrent = std::max(slowestForCurrent, ms);
                ++receivedForCurrent;
            } else if (event == QLatin1String("phx_reply") &&
                       m.value("payload").toObject().value("status").toString() != "ok") {
                out() << "bench_realtime: join refused: " << text << Qt::endl;
            }
        });
        ws->open(QUrl(wsUrl));
    }
    QDeadlineTimer joinDeadline(kStartTimeoutMs);
    while (joined < sockets && !joinDeadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (joined < sockets) {
        out() << "bench_realtime: only " << joined << " of " << sockets << " sockets joined"
              << Qt::endl;
        return 1;
    }

    int missing = 0;
    for (int n = 0; n < inserts; ++n) {
        receivedForCurrent = 0;
        slowestForCurrent = 0;
        QByteArray id;
        currentId = -2; // frames that arrive before the id is known are not counted
        if (!exec(admin,
                  "insert into public.bench_notes (association_id, body) values ('" +
                      association.toUtf8() + "', 'note " + QByteArray::number(n) +
                      "') returning id",
                  &id))
            return 1;
        committedAtNs = clock.nsecsElapsed();
        currentId = id.toLongLong();
        QDeadlineTimer deadline(kReceiptTimeoutMs);
        while (receivedForCurrent < sockets && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        missing += sockets - receivedForCurrent;
        lastReceiptMs.push_back(slowestForCurrent);
        QDeadlineTimer pause(kPauseBetweenInsertsMs);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::sort(lastReceiptMs.begin(), lastReceiptMs.end());
    out() << "bench_realtime: " << sockets << " sockets of distinct users, " << inserts
          << " inserts, " << latenciesMs.size() << " receipts, " << missing << " missing"
          << Qt::endl;
    out() << QString::asprintf("commit -> receipt (ms): p50 %.2f  p90 %.2f  p99 %.2f  max %.2f",
                               percentile(latenciesMs, 50), percentile(latenciesMs, 90),
                               percentile(latenciesMs, 99),
                               latenciesMs.empty() ? 0.0 : latenciesMs.back())
          << Qt::endl;
    out() << QString::asprintf("commit -> last socket of an insert (ms): p50 %.2f  p99 %.2f  "
                               "max %.2f",
                               percentile(lastReceiptMs, 50), percentile(lastReceiptMs, 99),
                               lastReceiptMs.empty() ? 0.0 : lastReceiptMs.back())
          << Qt::endl;
    const bool pass = missing == 0 && percentile(latenciesMs, 99) < 100.0;
    out() << "target p99 < 100 ms: " << (pass ? "met" : "NOT met") << Qt::endl;

    for (auto &s : subs)
        s.socket->close();
    PQfinish(admin);
    backend.terminate();
    backend.waitForFinished(20000);
    return pass ? 0 : 2;
}
