// Counts and sizes written as a person writes them: "1 member", "2 members", "0 members";
// "512 B", "1.5 KB", "2.0 MB".
#pragma once

#include <QString>

#include <cmath>

namespace kelmar::core {

inline QString countOf(qint64 count, const QString &one, const QString &many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// Whole bytes below a kilobyte, then kilobytes and from 1048576 bytes megabytes, with one
// decimal (the nearest tenth, a tie going up).
inline QString fileSizeText(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    const bool mega = bytes >= 1048576;
    const double tenths = std::floor(double(bytes) / (mega ? 1048576.0 : 1024.0) * 10.0 + 0.5);
    return QString::number(tenths / 10.0, 'f', 1) +
           (mega ? QStringLiteral(" MB") : QStringLiteral(" KB"));
}

} // namespace kelmar::core
