// Time stamps as the services write and read them. The client writes its local wall-clock time
// as ISO-8601 text without an offset (the backend reads it in the zone the client sends with
// every request); values read back may carry an offset, which is shown in local time.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelmar {

// "2026-12-01T10:15:00.000": the wall-clock text of `time`, without an offset.
QString localTimestampText(const QDateTime &time);
// The clock's current local time in that form.
QString nowTimestampText();
// A stamp with an offset (or "Z") converted to local time; one without an offset taken as local
// wall-clock time. Accepts the backend's forms ("2026-12-01 10:15:00.123456+01"). None when the
// text is not a time stamp.
std::optional<QDateTime> parseTimestamp(const QString &text);

} // namespace kelmar
