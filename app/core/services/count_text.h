// A count with its noun: "1 member", "2 members", "0 members".
#pragma once

#include <QString>

namespace kelmar::core {

inline QString countOf(qint64 count, const QString &one, const QString &many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace kelmar::core
