#include "core/services/time_stamps.h"

#include "core/platform/clock.h"

#include <QRegularExpression>

namespace kelmar {

QString localTimestampText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString nowTimestampText() {
    return localTimestampText(platform::clock().now());
}

std::optional<QDateTime> parseTimestamp(const QString &text) {
    // date, time, optional fraction, optional zone ("Z", "+01", "+0100", "+01:00")
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?)?\s*)"
        R"((Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    QTime time(0, 0);
    if (m.hasCaptured(2)) {
        const QString hms = m.captured(2);
        time = QTime::fromString(hms, hms.size() == 5 ? QStringLiteral("HH:mm")
                                                      : QStringLiteral("HH:mm:ss"));
        if (m.hasCaptured(3))
            time = time.addMSecs(m.captured(3).left(3).leftJustified(3, QLatin1Char('0')).toInt());
    }
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(4);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSecs = 0;
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        offsetSecs = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSecs = -offsetSecs;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSecs).toLocalTime();
}

} // namespace kelmar
