#include "core/app/startup_probe.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace kelmar::app {

namespace {

// Process start from /proc (Linux): boot time plus the start tick of this process.
qint64 procStartEpochMs() {
#ifndef Q_OS_LINUX
    return -1;
#else
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile sys(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !sys.open(QIODevice::ReadOnly))
        return -1;
    // Field 22 counts after the parenthesised command name, which may contain spaces.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const qint64 startTicks = fields.at(19).toLongLong();
    qint64 bootSeconds = -1;
    for (const QByteArray &l : sys.readAll().split('\n'))
        if (l.startsWith("btime "))
            bootSeconds = l.mid(6).trimmed().toLongLong();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (bootSeconds < 0 || ticksPerSecond <= 0)
        return -1;
    return bootSeconds * 1000 + startTicks * 1000 / ticksPerSecond;
#endif
}

qint64 startEpochMs() {
    static const qint64 start = [] {
        bool ok = false;
        const qint64 given = qEnvironmentVariable("KELMAR_STARTUP_PROBE").toLongLong(&ok);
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
