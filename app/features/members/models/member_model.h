// One member as the member list, the chats and the community profile pass it around: the id,
// the names, and the few profile values those screens show. Immutable once read.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kelmar::members {

// A `users` row whose values are not of the kinds the reader expects.
class MemberTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MemberModel {
public:
    MemberModel(QString id, QString firstName, QString lastName, std::optional<QString> phone,
                std::optional<QString> avatarUrl, std::optional<QString> city,
                std::optional<QString> country);

    // Reads one `users` row. `id` must be text; the other six, when present and not null, must
    // be text too. It also accepts, without keeping them, `email`, `role_slug`, `gender`,
    // `created_at` and `date_of_birth` as text and `is_active` and `is_email_verified` as
    // booleans. Throws MemberTypeError for a value of another kind.
    static MemberModel fromJson(const QJsonObject &row);

    const QString &id() const { return m_id; }
    const QString &firstName() const { return m_firstName; }
    const QString &lastName() const { return m_lastName; }
    const std::optional<QString> &phone() const { return m_phone; }
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    const std::optional<QString> &city() const { return m_city; }
    const std::optional<QString> &country() const { return m_country; }

    // "First Last" without surrounding blanks; empty when neither name is known.
    QString fullName() const;
    // "City, Country", the one that is known, or "Location not set".
    QString location() const;

    bool operator==(const MemberModel &) const = default;

private:
    QString m_id;
    QString m_firstName;
    QString m_lastName;
    std::optional<QString> m_phone;
    std::optional<QString> m_avatarUrl;
    std::optional<QString> m_city;
    std::optional<QString> m_country;
};

} // namespace kelmar::members
