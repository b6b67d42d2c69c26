/*
 * Turns one row into the five shared display texts. The fallible date is worked out first and the
 * fields are assigned last, so a throw leaves the earlier texts whole.
 */
#include "features/associations/models/association_data.h"

#include <QDateTime>
#include <QStringList>

#include <stdexcept>

namespace kelmar::associations {

QString AssociationData::name;
QString AssociationData::phone;
QString AssociationData::location;
QString AssociationData::established;
QString AssociationData::type;

void AssociationData::setData(const QJsonObject &row) {
    // Numbers are turned into text, and the fallback replaces only a missing or null value, so a
    // stored "" stays "".
    auto textOr = [&](const char *key, const QString &fallback) {
        const QJsonValue v = row.value(QLatin1String(key));
        return v.isNull() || v.isUndefined() ? fallback : v.toVariant().toString();
    };
    // This local hides the static member of the same name, hence the qualified assignment below.
    QString established;
    const QJsonValue date = row.value(QLatin1String("establishment_date"));
    if (!date.isNull() && !date.isUndefined()) {
        const QString text = date.toVariant().toString();
        QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(text, Qt::ISODate);
        if (!at.isValid()) {
            const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
            if (d.isValid() && (text.size() == 10))
                at = QDateTime(d, QTime(0, 0));
        }
        if (!at.isValid())
            throw std::runtime_error("Invalid date format: " + text.toStdString());
        // The year is read in the text's own offset: "2010-01-01T00:30:00+02:00" gives "Est.
        // 2010".
        established = QStringLiteral("Est. %1").arg(at.date().year());
    }
    // An empty part is dropped with its comma.
    QStringList parts;
    for (const char *key : {"state", "country"}) {
        const QString v = textOr(key, QString());
        if (!v.isEmpty())
            parts << v;
    }
    name = textOr("name", QStringLiteral("Association Name"));
    phone = textOr("phone", QString());
    location = parts.isEmpty() ? QStringLiteral("Not set") : parts.join(QStringLiteral(", "));
    AssociationData::established = established;
    type = textOr("type", QString());
}

} // namespace kelmar::associations
