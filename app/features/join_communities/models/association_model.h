// One listed association as discovery shows it and hands it to the public profile and the join
// request page: the discovery columns of an active association plus its member count.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::join_communities {

struct AssociationModel {
    QString id;
    QString name;
    QString type;
    QString country;
    std::optional<QString> state;
    std::optional<QString> bannerUrl;
    std::optional<QString> description;
    std::optional<QString> mission;
    std::optional<QString> vision;
    std::optional<QString> website;
    std::optional<QString> email;
    bool openForRegistration = true;
    QString slug;
    QString status = QStringLiteral("active");
    QString currency = QStringLiteral("USD");
    QDateTime createdAt;
    std::optional<QDateTime> establishmentDate;
    int memberCount = 0;

    // Values are kept as they come. Throws std::runtime_error when a required value is missing
    // or a value has the wrong kind (also a `created_at` that does not parse).
    static AssociationModel fromJson(const QJsonObject &row);

    bool operator==(const AssociationModel &) const = default;
};

} // namespace kelmar::join_communities
