// Golden realtime frames from tests/fixtures/realtime/: loading, matching a received frame
// against one (placeholder rules in that folder's README) and filling a client frame in.
#pragma once

#include "support/realtime_golden_file.h"

#include <QVariantMap>

namespace kelmar::test {

// The `frame` of tests/fixtures/realtime/<name>.json.
QJsonObject goldenFrame(const QString &name);

// Empty when `actual` matches the golden frame `name` under `vars`; otherwise where it differs.
// Unbound placeholders are added to `vars` with what they matched.
QString matchGolden(const QString &name, const QJsonObject &actual, GoldenVars &vars);
inline QString matchGolden(const QString &name, const QJsonObject &actual, GoldenVars &&vars) {
    return matchGolden(name, actual, vars);
}

// The golden client frame `name` with every placeholder replaced from `vars` (unbound ones
// become null).
QJsonObject fillGolden(const QString &name, const GoldenVars &vars);

} // namespace kelmar::test
