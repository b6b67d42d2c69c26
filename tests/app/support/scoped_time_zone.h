// The machine's zone for one test (TZ), so that offsets and local wall-clock texts differ from
// UTC and from the zones a test's records are kept in; the previous zone comes back after it.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace kelmar::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace kelmar::test
