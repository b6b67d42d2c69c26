// Requests whose body is a file on disk: sent whole on every attempt of the retry policy (the
// file is read again), and a file that cannot be read fails before anything is sent.
#include "coro_test_util.h"
#include "fault_http_server.h"

#include "core/backend/backend_exception.h"
#include "core/backend/retry_http_client.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelmar::core;
using kelmar::test::await;
using kelmar::test::FaultHttpServer;
using Action = FaultHttpServer::Action;
using namespace std::chrono_literals;

TEST(FileBody, EveryAttemptSendsTheWholeFileAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("upload.bin");
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += char('a' + i % 26);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    server.script({Action::respond(503), Action::respond(201, "{\"Key\":\"k\"}")});
    RetryPolicy policy;
    policy.firstDelay = 20ms;
    RetryHttpClient client(policy);
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/storage/v1/object/b/x.bin");
    request.bodyFile = path;
    const HttpResponse r = await(client.send(request));
    EXPECT_EQ(r.status, 201);
    ASSERT_EQ(server.received().size(), 2);
    for (const auto &received : server.received()) {
        EXPECT_EQ(received.headers.value("content-length"), QByteArray::number(bytes.size()));
        EXPECT_EQ(received.body, bytes);
    }

    // A file that is gone fails at once, without a request.
    request.bodyFile = dir.filePath("gone.bin");
    EXPECT_THROW(await(client.send(request)), NetworkException);
    EXPECT_EQ(server.received().size(), 2);
}
