// kelmar-backend: the local stand-in for the hosted backend service.
#include "core/backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace kelmar::backend;

namespace {

// Carries signals into the event loop: onSignal writes a byte to the second descriptor, and the
// notifier in main reads it from the first.
int signalPipe[2] = {-1, -1};

// A signal can interrupt the program at any point, so the handler may only make async-signal-safe
// calls. write is one of them; quitting the Qt application is not, and is left to the notifier.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// Every client connection is a descriptor, and loopback clients may hold thousands: take what
// the system allows beyond the usual soft limit of 1024.
void raiseDescriptorLimit() {
    constexpr rlim_t kWanted = 65536;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted)
        return;
    // Raises only the soft limit and never past the hard one, which needs no privileges: a hard
    // limit of 4096 gives 4096, one of 1048576 gives 65536. If the call fails, the program carries
    // on with the old limit.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

// Checks the whole command line before the backend is created, so a bad option starts nothing. The
// exit code is 2 for a bad option value or a missing data folder, 1 when the signal pipe or the
// backend cannot be set up, and otherwise the event loop's own.
int main(int argc, char **argv) {
    // The realtime server holds a socket per subscriber, and glib's dispatcher walks a list of
    // every socket notifier each time one is switched off (once per socket written to in a
    // fan-out). Qt's own dispatcher keeps them in a hash.
    qputenv("QT_NO_GLIB", "1");
    raiseDescriptorLimit();
    // Qt picks its event dispatcher while this object is built, so QT_NO_GLIB has to be in the
    // environment before this line.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kelmar-backend");

    QCommandLineParser parser;
    parser.setApplicationDescription("Local backend for Kelmar: REST, auth, storage, functions and "
                                     "realtime on PostgreSQL, on one loopback port.");
    parser.addHelpOption();
    QCommandLineOption dataDir("data-dir", "Folder for the database, files and secrets.", "DIR");
    QCommandLineOption dbUrl("database-url",
                             "Use this PostgreSQL server instead of an embedded one.", "URL");
    QCommandLineOption port(
        "port", "Port on 127.0.0.1 (default: the port the data folder first started on).", "N",
        "0");
    QCommandLineOption seed("seed", "Load demo data (\"demo\").", "NAME");
    QCommandLineOption mailPage("mail-page", "Serve the outbox at /_mail.");
    QCommandLineOption autoConfirm("auto-confirm", "Confirm e-mail addresses at sign-up.");
    QCommandLineOption noFsync("no-fsync", "Run the embedded cluster without fsync (tests).");
    QCommandLineOption siteUrl("site-url", "Address of the platform web site.", "URL");
    QCommandLineOption redirectUrl("redirect-url",
                                   "An address (and everything below it) that mailed links may "
                                   "lead to besides the site; may be given more than once.",
                                   "URL");
    QCommandLineOption noJobs("no-jobs",
                              "Run no periodic job steps (their functions stay callable).");
    QCommandLineOption jobInterval("job-interval",
                                   "Run the periodic job step NAME every MS milliseconds (0: "
                                   "never); may be given more than once.",
                                   "NAME=MS");
    // The default is read from a fresh BackendConfig, so the help text and the configuration
    // cannot drift apart.
    QCommandLineOption restThreads("rest-threads",
                                   "Serve REST requests on N threads of their own, each with "
                                   "its own database connections (0: on the main thread).",
                                   "N", QString::number(BackendConfig().restThreads));
    parser.addOptions({dataDir, dbUrl, port, seed, mailPage, autoConfirm, noFsync, siteUrl,
                       redirectUrl, noJobs, jobInterval, restThreads});
    // Ends the process itself for --help and for unknown options, so the code below sees only
    // options declared above.
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(dataDir)) {
        err << "kelmar-backend: --data-dir DIR is required" << Qt::endl;
        return 2;
    }
    if (parser.isSet(seed) && parser.value(seed) != QLatin1String("demo")) {
        err << "kelmar-backend: unknown seed " << parser.value(seed) << " (only \"demo\")"
            << Qt::endl;
        return 2;
    }
    bool portOk = false;
    const uint portValue = parser.value(port).toUInt(&portOk);
    // The range check makes the later cast to quint16 exact; without it 65536 would turn into 0,
    // which is also the value used when no port is given.
    if (!portOk || portValue > 65535) {
        err << "kelmar-backend: bad --port " << parser.value(port) << Qt::endl;
        return 2;
    }

    bool threadsOk = false;
    const int threads = parser.value(restThreads).toInt(&threadsOk);
    // Zero is a valid choice here and keeps REST on the main thread.
    if (!threadsOk || threads < 0 || threads > 64) {
        err << "kelmar-backend: bad --rest-threads " << parser.value(restThreads) << Qt::endl;
        return 2;
    }

    BackendConfig config;
    config.restThreads = threads;
    // A relative folder is resolved against the working directory at this point, so a later change
    // of directory does not move it.
    config.dataDir = QDir(parser.value(dataDir)).absolutePath();
    config.databaseUrl = parser.value(dbUrl);
    config.port = quint16(portValue);
    config.seed = parser.value(seed);
    config.mailPage = parser.isSet(mailPage);
    config.autoConfirm = parser.isSet(autoConfirm);
    config.noFsync = parser.isSet(noFsync);
    config.siteUrl = parser.value(siteUrl);
    config.redirectUrls = parser.values(redirectUrl);
    config.jobs = !parser.isSet(noJobs);
    for (const QString &setting : parser.values(jobInterval)) {
        const qsizetype eq = setting.indexOf('=');
        bool ok = false;
        // Only a name followed by = and a number gets through. With =500 the position is 0 and
        // with a bare name it is -1; in both cases ok stays false and the setting is refused.
        const int ms = eq > 0 ? setting.mid(eq + 1).toInt(&ok) : 0;
        if (!ok || ms < 0) {
            err << "kelmar-backend: bad --job-interval " << setting << " (NAME=MS)" << Qt::endl;
            return 2;
        }
        // When a name is given twice, the last value wins. A value of 0 is stored as well, and
        // switches that step off.
        config.jobIntervalsMs.insert(setting.left(eq), ms);
    }

    // The pipe must exist before the handlers are installed, since onSignal writes to it.
    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Writing to a connection that the other side has closed would otherwise end the process; with
    // the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Runs as ordinary code in the event loop, where quitting is allowed. A signal that comes
    // before a loop is running is not lost: its byte waits in the pipe.
    QSocketNotifier sigNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&sigNotifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });

    // Declared after app, so it is destroyed first, while the application object still exists.
    Backend backend(config);
    const QString error = backend.start();
    if (!error.isEmpty()) {
        err << "kelmar-backend: " << error << Qt::endl;
        // stop is called after a failed start too, so it has to cope with a backend that is only
        // partly up.
        backend.stop();
        return 1;
    }
    QTextStream out(stdout);
    // Printed only once start has succeeded, and flushed by Qt::endl, so a program reading this
    // output through a pipe can take the line as the sign that the backend is ready.
    out << "kelmar-backend: listening on " << backend.url() << Qt::endl;
    out << "kelmar-backend: publishable key " << backend.anonKey() << Qt::endl;
    const int rc = app.exec();
    // Shutdown happens here, after the loop has returned, and not inside the signal handler.
    backend.stop();
    return rc;
}
