/*
 * Writes times as local text without a zone and reads stored texts back as local date-times.
 * Reading first tries a hand-written scan of the usual shapes and turns to a regular expression
 * only when the scan does not recognise the text. Both paths treat a text without a zone as local
 * time and convert one with a zone to local time, so a change to one must be matched in the other.
 */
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

namespace {

// Gives -1 past the end as well as for a non-digit, so the callers need no length checks of their
// own. `at` must not be negative.
int digitAt(const QString &text, qsizetype at) {
    if (at >= text.size())
        return -1;
    const char16_t c = text[at].unicode();
    return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
}

// Two digits at `at` as a number, else -1.
int twoDigits(const QString &text, qsizetype at) {
    const int a = digitAt(text, at);
    const int b = digitAt(text, at + 1);
    return a < 0 || b < 0 ? -1 : a * 10 + b;
}

bool charAt(const QString &text, qsizetype at, char16_t c) {
    return at < text.size() && text[at].unicode() == c;
}

// The backend's own shapes, read without the pattern (a year's report reads a hundred thousand
// of them): "yyyy-MM-dd", then "[T ]HH:mm[:ss][.f...]" and "Z", "+HH", "+HHmm" or "+HH:mm".
// Anything else, surrounding blanks included, is left to the pattern (none here means "ask it").
std::optional<std::optional<QDateTime>> parseCommonTimestamp(const QString &text) {
    const qsizetype n = text.size();
    if (n < 10 || !charAt(text, 4, u'-') || !charAt(text, 7, u'-'))
        return std::nullopt;
    const int y1 = twoDigits(text, 0), y2 = twoDigits(text, 2);
    const int month = twoDigits(text, 5), day = twoDigits(text, 8);
    if (y1 < 0 || y2 < 0 || month < 0 || day < 0)
        return std::nullopt;
    // `at` is the next unread position. For "2024-05-01T10:20:30.5+0130" it goes from 10 to 16
    // after the minutes, 19 after the seconds, 21 after the fraction and 26, the full length,
    // after the offset.
    qsizetype at = 10;
    int hour = 0, minute = 0, second = 0, msecs = 0;
    if (at < n && (charAt(text, at, u'T') || charAt(text, at, u' '))) {
        hour = twoDigits(text, at + 1);
        minute = twoDigits(text, at + 4);
        if (hour < 0 || minute < 0 || !charAt(text, at + 3, u':'))
            return std::nullopt;
        at += 6;
        if (charAt(text, at, u':')) {
            second = twoDigits(text, at + 1);
            if (second < 0)
                return std::nullopt;
            at += 3;
        }
        if (charAt(text, at, u'.') || charAt(text, at, u',')) {
            ++at;
            int digits = 0;
            while (digitAt(text, at) >= 0) {
                // Digits beyond the third are read but dropped, not rounded: ".1239" gives 123 ms.
                if (digits < 3)
                    msecs = msecs * 10 + digitAt(text, at);
                ++digits;
                ++at;
            }
            if (digits == 0)
                return std::nullopt;
            // Fills up a short fraction: ".5" goes from 5 to 50 to 500 ms.
            for (int d = digits; d < 3; ++d)
                msecs *= 10;
        }
    }
    // Empty means that no zone was written, which is read as local time; zero means UTC.
    std::optional<int> offsetSecs;
    if (at < n) {
        if (charAt(text, at, u'Z') || charAt(text, at, u'z')) {
            offsetSecs = 0;
            ++at;
        } else if (charAt(text, at, u'+') || charAt(text, at, u'-')) {
            const bool negative = charAt(text, at, u'-');
            const int hours = twoDigits(text, at + 1);
            if (hours < 0)
                return std::nullopt;
            at += 3;
            int minutes = 0;
            const qsizetype colon = charAt(text, at, u':') ? 1 : 0;
            // The minutes may be missing, as in "+01"; once anything follows the hours, two digits
            // are required.
            if (at < n) {
                minutes = twoDigits(text, at + colon);
                if (minutes < 0)
                    return std::nullopt;
                at += colon + 2;
            }
            // The sign applies to the hours and minutes together: "-05:30" gives -(18000 + 1800) =
            // -19800 seconds.
            offsetSecs = (negative ? -1 : 1) * (hours * 3600 + minutes * 60);
        }
    }
    // Characters left over, such as a trailing blank, send the text to the pattern.
    if (at != n)
        return std::nullopt;
    const QDate date(y1 * 100 + y2, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::optional<QDateTime>();
    // At most 999 ms are added to a whole second, so the time cannot run over into the next one.
    const QTime exact = time.addMSecs(msecs);
    if (!offsetSecs)
        return std::optional<QDateTime>(QDateTime(date, exact, Qt::LocalTime));
    return std::optional<QDateTime>(
        QDateTime(date, exact, Qt::OffsetFromUTC, *offsetSecs).toLocalTime());
}

} // namespace

std::optional<QDateTime> parseTimestamp(const QString &text) {
    if (const auto common = parseCommonTimestamp(text))
        return *common;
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
        // The pattern allows just two lengths here: five characters without seconds, eight with
        // them.
        time = QTime::fromString(hms, hms.size() == 5 ? QStringLiteral("HH:mm")
                                                      : QStringLiteral("HH:mm:ss"));
        // Cuts or pads the fraction to three digits, to the same result as the scan above.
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
        // Without the colon "+01:00" and "+0100" read alike; for "+01" the minutes part is empty
        // and converts to 0.
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        offsetSecs = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSecs = -offsetSecs;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSecs).toLocalTime();
}

} // namespace kelmar
