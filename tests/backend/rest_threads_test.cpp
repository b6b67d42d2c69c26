// REST requests of many callers at once, on the server's REST threads: every answer is its own
// caller's rows under row security, whatever thread, database connection and kept statement
// served it.
#include "rest_fixture.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace kelmar::resttest;

namespace {

// Sends each request on one keep-alive connection and returns each answer's body ("" when a
// status other than 200 came). Plain sockets: it runs on a thread of its own.
std::vector<std::string> askInTurn(quint16 port, const std::string &request, int times) {
    std::vector<std::string> bodies;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return bodies;
    }
    std::string in;
    char chunk[65536];
    // Reads on until `enough` holds of what came; false when the connection ends first.
    const auto readUntil = [&](const auto &enough) {
        while (!enough()) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            in.append(chunk, size_t(n));
        }
        return true;
    };
    for (int i = 0; i < times; ++i) {
        if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size()))
            break;
        size_t end = std::string::npos;
        if (!readUntil([&] { return (end = in.find("\r\n\r\n")) != std::string::npos; }))
            break;
        const std::string head = in.substr(0, end);
        const size_t at = head.find("Content-Length: ");
        const size_t length =
            at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
        if (!readUntil([&] { return in.size() >= end + 4 + length; }))
            break;
        bodies.push_back(head.rfind("HTTP/1.1 200 ", 0) == 0 ? in.substr(end + 4, length) : "");
        in.erase(0, end + 4 + length);
    }
    ::close(fd);
    return bodies;
}

} // namespace

TEST(RestThreads, ManyCallersAtOnceEachGetTheirOwnRows) {
    const QString table = unique(QStringLiteral("rest_threads_"));
    constexpr int kUsers = 6;
    QStringList users;
    QString values;
    QList<QByteArray> expected; // per user, then everything for the service role
    QByteArray all = "[";
    for (int u = 0; u < kUsers; ++u) {
        users.append(newUuid());
        QByteArray mine = "[";
        for (int r = 0; r <= u; ++r) {
            const QString body = QStringLiteral("u%1-%2").arg(u).arg(r);
            values +=
                QStringLiteral("%1('%2', '%3')").arg(values.isEmpty() ? "" : ", ", users[u], body);
            const QByteArray item = "{\"body\":\"" + body.toUtf8() + "\"}";
            mine += (mine.size() > 1 ? "," : "") + item;
            all += (all.size() > 1 ? "," : "") + item;
        }
        expected.append(mine + "]");
    }
    expected.append(all + "]");
    ASSERT_TRUE(adminSql(QStringLiteral("create table public.%1 (id bigserial primary key, "
                                        "owner uuid not null, body text);"
                                        "alter table public.%1 enable row level security;"
                                        "create policy owner_reads on public.%1 for select "
                                        "using (owner = auth.uid());"
                                        "grant select on public.%1 to anon, authenticated;"
                                        "insert into public.%1 (owner, body) values %2;")
                             .arg(table, values)
                             .toUtf8())
                    .ok);

    const quint16 port = quint16(QUrl(backend().url).port());
    const auto request = [&](const QByteArray &key, const QByteArray &token) {
        return ("GET /rest/v1/" + table.toUtf8() + "?select=body&order=id HTTP/1.1\r\n" +
                hostHeader() + "\r\napikey: " + key + "\r\nAuthorization: Bearer " + token +
                "\r\n\r\n")
            .toStdString();
    };
    std::vector<std::string> requests;
    for (int u = 0; u < kUsers; ++u)
        requests.push_back(request(backend().anonKey, mintUserToken(users[u])));
    requests.push_back(request(backend().serviceKey, backend().serviceKey));
    requests.push_back(request(backend().anonKey, backend().anonKey));
    expected.append("[]"); // anon: no policy lets it read

    // Two connections per caller, all at once.
    constexpr int kTimes = 40;
    std::vector<std::vector<std::string>> answers(requests.size() * 2);
    std::vector<std::thread> threads;
    for (size_t c = 0; c < answers.size(); ++c)
        threads.emplace_back([&, c] { answers[c] = askInTurn(port, requests[c / 2], kTimes); });
    for (auto &t : threads)
        t.join();
    for (size_t c = 0; c < answers.size(); ++c) {
        ASSERT_EQ(answers[c].size(), size_t(kTimes)) << "caller " << c / 2;
        for (const std::string &body : answers[c])
            ASSERT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)),
                      QJsonDocument::fromJson(expected[int(c / 2)]))
                << "caller " << c / 2 << " got " << body;
    }
}
