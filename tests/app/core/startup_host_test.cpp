// The host program end to end: `kelmar` loads the app from its data folder, hands over its
// arguments without the program name, and shows the splash in a 1440 x 900 window without mapping
// any of the libraries its plugins keep out of a start-up.
#include "support/test_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <gtest/gtest.h>

TEST(StartupHost, KelmarShowsTheSplashAt1440By900OnTheLocalBackend) {
    const QString host = QCoreApplication::applicationDirPath() + "/kelmar";
    // The host is a separate program, so a build without it skips the test instead of failing it.
    if (!QFileInfo(host).isExecutable())
        GTEST_SKIP() << "kelmar is not built";
    const auto &backend = kelmar::test::backend();

    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    // Lets the window be created on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELMAR_BACKEND_URL", backend.url);
    env.insert("KELMAR_BACKEND_KEY", QString::fromLatin1(backend.anonKey));
    env.insert("KELMAR_SITE_URL", backend.siteUrl);
    env.insert("KELMAR_STARTUP_PROBE", "1");
    process.setProcessEnvironment(env);
    // canReadLine and readLine work on the current read channel, and the marks arrive on standard
    // error.
    process.setReadChannel(QProcess::StandardError);
    // The space inside the second argument shows that arguments are passed on whole, not joined
    // and split again.
    process.start(host, {"first", "second arg"});
    ASSERT_TRUE(process.waitForStarted(5000));

    QHash<QString, QString> marks;
    QElapsedTimer timer;
    timer.start();
    // Ends at the window-size mark, after 15 s, or as soon as the process exits, so an early crash
    // doesn't use up the whole time.
    while (!marks.contains("window-size") && timer.elapsed() < 15000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const int space = line.indexOf(' ');
            // "window-size 1440x900" has its first space at 11 and is stored as window-size with
            // 1440x900. Lines without a space are passed over.
            if (space > 0)
                marks.insert(line.left(space), line.mid(space + 1));
        }
    }
    // Taken before terminate(), after which a healthy process would look ended too.
    const bool stillRunning = process.state() == QProcess::Running;
    // The kernel's list of mapped files exists only while the process does, so it is read before
    // the process is stopped.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();

    EXPECT_TRUE(stillRunning) << "kelmar ended during start-up";
    EXPECT_EQ(marks.value("entry-arguments"), "first|second arg");
    EXPECT_TRUE(marks.contains("first-frame-ms"));
    EXPECT_TRUE(marks.contains("shown-frame-ms"));
    EXPECT_EQ(marks.value("window-size"), "1440x900");
    // An empty list would let each check below pass without showing anything.
    ASSERT_FALSE(mapped.isEmpty());
    // Matched as parts of a path, so version suffixes and folders don't matter.
    for (const char *library :
         {"libQt6Multimedia", "libpulse", "WebEngine", "libgst", "libquazip", "libQt6Core5Compat"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped at start";
}
