#include "support/realtime_golden_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace kelmar::test {

std::optional<QJsonObject> readGoldenFrame(const QString &name) {
    QString dir = qEnvironmentVariable("KELMAR_TEST_FIXTURES");
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../fixtures");
    QFile f(dir + QStringLiteral("/realtime/") + name + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("frame")).toObject();
}

} // namespace kelmar::test
