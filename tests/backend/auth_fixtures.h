// The golden auth error bodies under tests/fixtures/auth, shared with the client's tests.
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kelmar::test {

inline QJsonObject authFixture(const QString &name) {
    QFile f(qEnvironmentVariable("KELMAR_TEST_FIXTURES") + "/auth/" + name + ".json");
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject{{"missing fixture", name}};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace kelmar::test
