// The process's local zone set for one scope: TZ and the C library's zone go back to what they
// were when the scope ends, so that the tests after it in the same process keep their zone.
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
