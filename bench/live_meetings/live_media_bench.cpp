// Live meeting media: four clients of the local video room client, each in a process of its own,
// in one room of a local kelmar-backend with the demo seed, on stand-in sources at 640x360 and
// 15 frames per second. Each client prints, per other participant, the time from knowing them to
// their first decoded frame (target under 1.5 s), the frame rate received over the measured
// window (target: the sent 15 fps) and its own CPU use over that window.
//
//     build/bin/live_media_bench [--seconds N] [--backend PATH]
//
// The program starts its clients itself (`--client URL TOKEN SECONDS`).
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/backend/functions_client.h"
#include "core/platform/local_video_room_client.h"
#include "load_average.h"
#include "rooms/room_tokens.h"
#include "support/demo/demo_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>

#include <qcoro/qcorotask.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kelmar;

namespace {

// The same id goes into the token request, the room name and the prefix of each client's identity,
// so these have to change together.
const char kMeeting[] = "d0000000-0000-4000-8000-000000000701";
constexpr int kClients = 4;
constexpr int kFramesPerSecond = 15;

// Takes the task by value, so the coroutine frame owns it while it is suspended. An exception is
// stored for wait() to rethrow in ordinary code, outside the coroutine.
template<class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *out, std::exception_ptr *error) {
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

// Runs `task` to its end on the event loop; throws what it throws, or on a time-out.
template<class T> T wait(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    // The task has to be started before the spin, because the loop below only watches for one of
    // the two results to be filled.
    auto runner = capture(std::move(task), &out, &error);
    bench::spinUntil([&] { return out.has_value() || error; }, 60000);
    if (error)
        std::rethrow_exception(error);
    if (!out)
        throw std::runtime_error("timed out");
    return *out;
}

// Gives a task without a result a value, since wait() keeps its result in an optional and cannot
// hold void. An exception from the task still passes through the co_await.
QCoro::Task<bool> done(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

// User and system time of the whole process, all threads included, so work done on media threads
// counts too. For example, 2 s 300000 us of user time and 1 s 400000 us of system time give 3.7.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One client: connects, shares camera and microphone, and reports one line of figures.
int runClient(const QString &url, const QString &token, int seconds) {
    platform::LocalVideoRoomClient client;
    platform::VideoRoomOptions options;
    options.camera = platform::VideoCaptureOptions{QSize(640, 360), kFramesPerSecond, 800000};
    auto room = client.createRoom(options);
    QElapsedTimer clock;
    clock.start();
    // Both hashes hold milliseconds on the same clock, keyed by identity, so their difference is
    // the delay for one participant.
    QHash<QString, qint64> known, first;
    QHash<QString, int> frames;
    bool measuring = false;
    // Keeps the earliest time only. A participant may be reported both by the signal and by the
    // pass over remoteParticipants() after connecting, and the second report must not shorten the
    // delay.
    auto watch = [&](const QString &identity) {
        if (!known.contains(identity))
            known.insert(identity, clock.elapsed());
    };
    // The handlers are connected before the room is, so that participants and tracks announced
    // during connectTo() are not missed.
    QObject::connect(room.get(), &platform::VideoRoom::participantConnected, watch);
    QObject::connect(
        room.get(), &platform::VideoRoom::trackSubscribed, [&](const QString &identity) {
            for (const platform::VideoParticipant &p : room->remoteParticipants()) {
                const auto camera = p.publication(platform::TrackSource::camera);
                // A participant shares a microphone as well as a camera, so the signal can come
                // before the camera track is there, or again after it was handled. The first case
                // is left for a later signal. The second must be skipped, as another connection to
                // frameReceived would count every frame twice.
                if (p.identity != identity || !camera || !camera->track || first.contains(identity))
                    continue;
                first.insert(identity, clock.elapsed());
                // The identity is captured by value because the handler runs long after the
                // signal's argument is gone.
                QObject::connect(camera->track.get(), &platform::VideoTrack::frameReceived,
                                 [&frames, &measuring, identity] {
                                     if (measuring)
                                         ++frames[identity];
                                 });
            }
        });
    try {
        wait(done(room->prepareConnection(url, token)));
        wait(done(room->connectTo(url, token)));
        // Covers those who were in the room before this client. watch() ignores the ones already
        // noted.
        for (const platform::VideoParticipant &p : room->remoteParticipants())
            watch(p.identity);
        wait(done(room->setCameraEnabled(true)));
        wait(done(room->setMicrophoneEnabled(true, platform::AudioCaptureOptions{})));
    } catch (const std::exception &e) {
        // Failures go to standard output because the parent reads that pipe: it finds no result
        // line there and prints this text instead.
        std::printf("error %s\n", e.what());
        return 1;
    }
    // Measuring starts only once all three other cameras have been seen, so the start-up of slower
    // clients does not lower the frame rates. The hash is keyed by identity, so its size counts
    // distinct participants.
    if (!bench::spinUntil([&] { return first.size() == kClients - 1; }, 30000)) {
        std::printf("error only %d of %d remote pictures arrived\n", int(first.size()),
                    kClients - 1);
        return 1;
    }
    // what this client sends, as its own camera track sees it
    int sent = 0;
    const auto own = room->localParticipant()->publication(platform::TrackSource::camera);
    if (own && own->track)
        QObject::connect(own->track.get(), &platform::VideoTrack::frameReceived, [&] {
            if (measuring)
                ++sent;
        });
    // From here the frame handlers count; frames that came earlier are left out of both the
    // received and the sent rates.
    measuring = true;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer window;
    window.start();
    // The condition is never true, so this runs the event loop for the full window. A plain sleep
    // would keep queued events from being handled.
    bench::spinUntil([] { return false; }, seconds * 1000);
    // Rates use the time that really passed, as the loop may overrun the requested seconds: 150
    // frames in 10.0 s are 15.0 fps.
    const double wall = double(window.elapsed()) / 1000.0;
    // Percent of one core: 2.5 CPU seconds in a 10 s window give 25, and several busy threads can
    // take it above 100.
    const double cpu = (cpuSeconds() - cpuBefore) / wall * 100.0;
    QStringList firsts, rates;
    double worstFirst = 0, lowestRate = 1e9;
    for (auto it = first.constBegin(); it != first.constEnd(); ++it) {
        const double ms = double(it.value() - known.value(it.key(), 0));
        // A participant with no frame in the window has no entry, which reads as 0 and so pulls
        // the lowest rate down to 0.
        const double fps = frames.value(it.key()) / wall;
        worstFirst = std::max(worstFirst, ms);
        lowestRate = std::min(lowestRate, fps);
    }
    // The parent splits this line at spaces and expects exactly five fields in this order: the
    // word, worst delay in ms, lowest received rate, CPU percent, sent rate. A change here needs
    // the same change in main().
    std::printf("result %.0f %.1f %.0f %.1f\n", worstFirst, lowestRate, cpu, sent / wall);
    // Standard output is a pipe here and therefore buffered; flushing hands over the figures
    // before the disconnect, which may take time or fail.
    std::fflush(stdout);
    wait(done(room->disconnectFrom()));
    return 0;
}

// Stops one short of the last argument, so a trailing --seconds without a value falls back to 10.
// Zero, negative or non-numeric values become 1, which keeps the window from being empty.
int secondsArgument(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return 10;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    qputenv("KELMAR_MEDIA_STAND_IN", "1");
    // Qt picks its platform plugin while the application object is built, so this must come first.
    // A value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Client processes run this same main() and have to branch off here, before the code that
    // starts a backend and further clients.
    if (argc == 5 && std::strcmp(argv[1], "--client") == 0)
        return runClient(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                         std::atoi(argv[4]));

    const int seconds = secondsArgument(argc, argv);
    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "live_media"))
        return 1;
    bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));
    // the host's token call opens the seeded live meeting's room
    const QJsonObject body{{"liveMeetingId", QString::fromLatin1(kMeeting)}};
    const core::FunctionResponse reply =
        wait(demo.client().functions().invoke(QStringLiteral("generate-live-meeting-token"), body));
    // Only the address is taken from the reply; each client gets a token of its own below. A reply
    // that is not an object yields an empty string and ends in the error that follows.
    const QString serverUrl = reply.data.toObject().value("serverUrl").toString();
    if (serverUrl.isEmpty()) {
        std::fprintf(stderr, "no room server address\n");
        return 1;
    }
    QFile secrets(backend.dataDir() + "/secrets.json");
    secrets.open(QIODevice::ReadOnly);
    const QByteArray key =
        QJsonDocument::fromJson(secrets.readAll()).object().value("room_key").toString().toUtf8();
    const QString room = QStringLiteral("kelmar-") + kMeeting;

    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        // Identities must differ, here by the suffix media-0 to media-3, because the clients key
        // their hashes by identity and wait for three distinct ones.
        backend::RoomGrant grant{room, QStringLiteral("%1:media-%2").arg(kMeeting).arg(i),
                                 QStringLiteral("Client %1").arg(i + 1), true};
        const QByteArray token =
            backend::mintRoomToken(grant, key, QDateTime::currentSecsSinceEpoch());
        auto process = std::make_unique<QProcess>();
        // Passes the clients' error output straight to the terminal and leaves standard output to
        // be read and parsed below.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--client"), serverUrl, QString::fromUtf8(token),
                        QString::number(seconds)});
        // All clients are started before any is waited for: each one needs the pictures of the
        // other three and gives up after 30 s without them.
        clients.push_back(std::move(process));
    }
    int failed = 0;
    double worstFirst = 0, lowestRate = 1e9, cpuSum = 0;
    for (int i = 0; i < kClients; ++i) {
        QProcess &p = *clients[size_t(i)];
        // The limit of 120 s has to cover connecting, waiting for pictures and the measured
        // window. While this client is awaited, the others go on running in their own processes.
        bench::spinUntil([&] { return p.state() == QProcess::NotRunning; }, 120000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Picks the result line out of whatever else the client printed. Without one, value(0) is
        // an empty string, which splits into no fields and counts as a failure.
        const QString line = out.split('\n').filter(QStringLiteral("result ")).value(0);
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() != 5) {
            std::fprintf(stderr, "client %d: %s\n", i + 1, qPrintable(out.trimmed()));
            ++failed;
            continue;
        }
        std::printf("client %d: first remote frame within %s ms, lowest received rate %s fps "
                    "(sent %s fps), CPU %s %%\n",
                    i + 1, qPrintable(f[1]), qPrintable(f[2]), qPrintable(f[4]), qPrintable(f[3]));
        worstFirst = std::max(worstFirst, f[1].toDouble());
        lowestRate = std::min(lowestRate, f[2].toDouble());
        cpuSum += f[3].toDouble();
    }
    // The summary divides by kClients, so it is printed only when every client has delivered its
    // figures.
    if (failed)
        return 1;
    std::printf("%d clients at 640x360, %d fps sent, %d s measured: first remote frame worst %.0f "
                "ms (target 1500 ms), lowest received rate %.1f fps (target %d), mean CPU %.0f %% "
                "per client\n",
                kClients, kFramesPerSecond, seconds, worstFirst, lowestRate, kFramesPerSecond,
                cpuSum / kClients);
    return 0;
}
