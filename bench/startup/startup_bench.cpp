// Start-up benchmark of `kelmar`: starts the host several times on the offscreen platform (or the
// current display with --display), reads the first-frame marks the app prints with
// KELMAR_STARTUP_PROBE, and the resident memory (VmRSS) of the process 5 s after its start.
// Each run also starts `startup_empty_window`, an empty Qt Widgets window, measured the same way:
// the targets are relative to it, so that the machine's speed and load cancel out.
//
//   startup_bench [--runs N] [--display] [--host PATH] [--baseline PATH]
//
// The launch time is taken just before the process is started and handed to the app in
// KELMAR_STARTUP_PROBE, so the figures include loading Qt, the host and the app library.
#include "load_average.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMemoryAfterMs = 5000;
// `kelmar` against the empty window: its first frame (the root view's first paint, after which
// the window is shown) at most this many times later, its resident memory at most this many
// times larger.
constexpr double kFirstFrameTargetRatio = 1.5;
constexpr double kMemoryTargetRatio = 2.0;

struct Run {
    qint64 firstFrameMs = -1; // first paint of the root view (drawn, window still hidden)
    qint64 shownFrameMs = -1; // first paint with the window shown
    qint64 rssKb = -1;
};

qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void readMarks(QProcess &process, Run &run) {
    while (process.canReadLine()) {
        const QByteArray line = process.readLine().trimmed();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "first-frame-ms")
            run.firstFrameMs = parts[1].toLongLong();
        else if (parts[0] == "shown-frame-ms")
            run.shownFrameMs = parts[1].toLongLong();
    }
}

Run runOnce(const QString &program, bool offscreen) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The splash needs no backend; a configuration is given so that the client can be set up.
    if (!env.contains(QStringLiteral("KELMAR_BACKEND_URL")))
        env.insert(QStringLiteral("KELMAR_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    if (!env.contains(QStringLiteral("KELMAR_BACKEND_KEY")))
        env.insert(QStringLiteral("KELMAR_BACKEND_KEY"), QStringLiteral("bench-key"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);

    const qint64 launchedAt = QDateTime::currentMSecsSinceEpoch();
    env.insert(QStringLiteral("KELMAR_STARTUP_PROBE"), QString::number(launchedAt));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Run run;
    if (!process.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return run;
    }
    while (clock.elapsed() < kMemoryAfterMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(
            std::max<qint64>(1, std::min<qint64>(100, kMemoryAfterMs - clock.elapsed())));
        readMarks(process, run);
    }
    if (process.state() == QProcess::Running)
        run.rssKb = residentKb(process.processId());
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    readMarks(process, run);
    return run;
}

qint64 median(std::vector<qint64> values) {
    values.erase(std::remove(values.begin(), values.end(), -1), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Series {
    std::vector<qint64> first, shown, rss;

    void add(const Run &run) {
        first.push_back(run.firstFrameMs);
        shown.push_back(run.shownFrameMs);
        rss.push_back(run.rssKb);
    }
};

void printRun(const char *name, int index, const Run &run) {
    std::printf(
        "run %d %-12s first frame %4lld ms, shown frame %4lld ms, VmRSS after 5 s %.1f MB\n", index,
        name, static_cast<long long>(run.firstFrameMs), static_cast<long long>(run.shownFrameMs),
        run.rssKb / 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    QCoreApplication app(argc, argv);
    QString host = QStringLiteral(KELMAR_HOST_PATH);
    QString baseline = QStringLiteral(KELMAR_BASELINE_PATH);
    int runs = 5;
    bool offscreen = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--display"))
            offscreen = false;
        else if (args[i] == QLatin1String("--host") && i + 1 < args.size())
            host = args[++i];
        else if (args[i] == QLatin1String("--baseline") && i + 1 < args.size())
            baseline = args[++i];
    }

    // Alternated, so that a change of the machine's load falls on both.
    Series kelmar, empty;
    for (int i = 0; i < runs; ++i) {
        const Run base = runOnce(baseline, offscreen);
        printRun("empty window", i + 1, base);
        empty.add(base);
        const Run run = runOnce(host, offscreen);
        printRun("kelmar", i + 1, run);
        kelmar.add(run);
    }
    const qint64 emptyMs = median(empty.first);
    const double emptyMb = median(empty.rss) / 1024.0;
    const qint64 firstMs = median(kelmar.first);
    const qint64 shownMs = median(kelmar.shown);
    const double rssMb = median(kelmar.rss) / 1024.0;
    const auto ratio = [](double value, double base) {
        return base > 0 && value >= 0 ? value / base : -1;
    };
    const double frameRatio = ratio(double(firstMs), double(emptyMs));
    const double memoryRatio = ratio(rssMb, emptyMb);
    std::printf("median empty window: frame %lld ms, VmRSS %.1f MB\n",
                static_cast<long long>(emptyMs), emptyMb);
    std::printf("median kelmar: first frame %lld ms (%.2fx, target %.1fx), shown frame %lld ms "
                "(%.2fx), VmRSS %.1f MB (%.2fx, target %.1fx)\n",
                static_cast<long long>(firstMs), frameRatio, kFirstFrameTargetRatio,
                static_cast<long long>(shownMs), ratio(double(shownMs), double(emptyMs)), rssMb,
                memoryRatio, kMemoryTargetRatio);
    const bool met = frameRatio >= 0 && frameRatio <= kFirstFrameTargetRatio && memoryRatio >= 0 &&
                     memoryRatio <= kMemoryTargetRatio;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 1;
}
