// The realtime golden frames of tests/fixtures/realtime/ on the client's side: load one, match a
// frame the client sent against it, or fill a server frame in to feed to the client. Placeholder
// rules are those of the folder's README.
#pragma once

#include "support/realtime_golden_file.h"

namespace kelmar::clienttest {

using test::GoldenVars;

QJsonObject goldenFrame(const QString &name);

// Empty when `actual` matches the golden frame; otherwise where it differs. Unbound
// placeholders are bound to what they matched.
QString matchGolden(const QString &name, const QJsonObject &actual, GoldenVars &vars);
inline QString matchGolden(const QString &name, const QJsonObject &actual, GoldenVars &&vars) {
    return matchGolden(name, actual, vars);
}

// The golden frame with its placeholders replaced from `vars` (unbound ones become null).
QJsonObject fillGolden(const QString &name, const GoldenVars &vars);

} // namespace kelmar::clienttest
