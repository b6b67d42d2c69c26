// The golden realtime frames of tests/fixtures/realtime/ (one JSON file each, the frame under
// "frame"), read for the server's and the client's frame tests alike. Placeholder rules are in
// that folder's README; each side matches and fills frames by its own rules.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>

namespace kelmar::test {

// Values bound to the placeholders of golden frames, by placeholder name.
using GoldenVars = std::map<QString, QJsonValue>;

// The `frame` of tests/fixtures/realtime/<name>.json, from the folder KELMAR_TEST_FIXTURES
// names (the fixtures folder of this source tree when it is not set); nothing when the file
// cannot be read.
// A 2.0.0 array frame comes back in the object form, its five values under their names.
std::optional<QJsonObject> readGoldenFrame(const QString &name);

// The bytes of a binary golden frame (its "hex"), e.g. "vsn2/broadcast_json".
std::optional<QByteArray> readGoldenBytes(const QString &name);

} // namespace kelmar::test
