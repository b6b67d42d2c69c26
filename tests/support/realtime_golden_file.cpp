/*
 * Loads a named JSON fixture and hands out either its frame as an object or its hex text as bytes.
 * Both public readers go through readGoldenFile() and pass on its empty result when the file
 * cannot be opened.
 */
#include "support/realtime_golden_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::test {

namespace {

std::optional<QJsonObject> readGoldenFile(const QString &name) {
    QString dir = qEnvironmentVariable("KELMAR_TEST_FIXTURES");
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../fixtures");
    QFile f(dir + QStringLiteral("/realtime/") + name + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that is not a JSON object gives an empty object, not nullopt.
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

std::optional<QJsonObject> readGoldenFrame(const QString &name) {
    const auto file = readGoldenFile(name);
    if (!file)
        return std::nullopt;
    const QJsonValue frame = file->value(QStringLiteral("frame"));
    // A frame already in object form is returned as it stands; a missing one becomes an empty
    // object.
    if (!frame.isArray())
        return frame.toObject();
    const QJsonArray a = frame.toArray();
    return QJsonObject{{QStringLiteral("join_ref"), a.at(0)},
                       {QStringLiteral("ref"), a.at(1)},
                       {QStringLiteral("topic"), a.at(2)},
                       {QStringLiteral("event"), a.at(3)},
                       {QStringLiteral("payload"), a.at(4)}};
}

std::optional<QByteArray> readGoldenBytes(const QString &name) {
    const auto file = readGoldenFile(name);
    // A file without a hex string yields nothing. "8105" becomes the two bytes 0x81 and 0x05.
    if (!file || !file->value(QStringLiteral("hex")).isString())
        return std::nullopt;
    return QByteArray::fromHex(file->value(QStringLiteral("hex")).toString().toLatin1());
}

} // namespace kelmar::test
