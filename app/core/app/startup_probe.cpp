/*
 * Measures time since the process started and prints named marks and values to stderr while the
 * probe variable is set. The start time is settled once, at first use, from the variable or from
 * the system, and each mark is the wall clock minus that time.
 */
#include "core/app/startup_probe.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <time.h>
#include <unistd.h>
#endif

namespace kelmar::app {

namespace {

// Process start from /proc (Linux): the start tick of this process against the boot-time clock
// now, turned into a wall-clock time.
qint64 procStartEpochMs() {
#ifndef Q_OS_LINUX
    return -1;
#else
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // Field 22 counts after the parenthesised command name, which may contain spaces.
    const QByteArray line = stat.readAll();
    // The split begins after the command name, at field 3, so field 22 has index 19 and at least
    // 20 fields are needed.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (fields.size() < 20 || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return -1;
    // With 100 ticks per second, start tick 500000 is 5000000 ms after boot; at an uptime of
    // 5000250 ms the process is 250 ms old.
    const qint64 startMs = fields.at(19).toLongLong() * 1000 / ticksPerSecond;
    const qint64 uptimeMs = qint64(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    return QDateTime::currentMSecsSinceEpoch() - (uptimeMs - startMs);
#endif
}

qint64 startEpochMs() {
    static const qint64 start = [] {
        bool ok = false;
        const qint64 given = qEnvironmentVariable("KELMAR_STARTUP_PROBE").toLongLong(&ok);
        // A value of 1 merely switches the probe on; a larger number is taken as the launch time.
        if (ok && given > 1)
            return given;
        return procStartEpochMs();
    }();
    return start;
}

} // namespace

bool startupProbeEnabled() {
    return !qEnvironmentVariableIsEmpty("KELMAR_STARTUP_PROBE");
}

qint64 millisecondsSinceStart() {
    const qint64 start = startEpochMs();
    return start < 0 ? -1 : QDateTime::currentMSecsSinceEpoch() - start;
}

void reportStartupMark(const char *name) {
    if (!startupProbeEnabled())
        return;
    std::fprintf(stderr, "%s %lld\n", name, static_cast<long long>(millisecondsSinceStart()));
    std::fflush(stderr);
}

} // namespace kelmar::app

namespace kelmar::app {

void reportStartupValue(const char *name, const QString &value) {
    if (!startupProbeEnabled())
        return;
    std::fprintf(stderr, "%s %s\n", name, value.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace kelmar::app
