// The applicant's request as the join request page builds it.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::join_communities {

class JoinRequestModel {
public:
    JoinRequestModel(QString associationId, QString firstName, QString lastName, QString email,
                     std::optional<QString> phone, std::optional<QString> message,
                     QString status = QStringLiteral("pending"));

    const QString &associationId() const { return m_associationId; }
    const QString &firstName() const { return m_firstName; }
    const QString &lastName() const { return m_lastName; }
    const QString &email() const { return m_email; }
    const std::optional<QString> &phone() const { return m_phone; }
    const std::optional<QString> &message() const { return m_message; }
    const QString &status() const { return m_status; }

    // The seven columns with the values as they are (null for a missing phone or message).
    QJsonObject toJson() const;

private:
    QString m_associationId;
    QString m_firstName;
    QString m_lastName;
    QString m_email;
    std::optional<QString> m_phone;
    std::optional<QString> m_message;
    QString m_status;
};

} // namespace kelmar::join_communities
