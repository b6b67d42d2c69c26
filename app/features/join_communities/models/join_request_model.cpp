/*
 * Holds the applicant's values unchanged and writes them out as one JSON row. Nothing is checked
 * or trimmed here, so whoever builds the request must pass values that are ready to send.
 */
#include "features/join_communities/models/join_request_model.h"

namespace kelmar::join_communities {

namespace {
// The null is explicit because the key must stay in the object; a set but empty string is written
// as an empty string, not as null.
QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
} // namespace

JoinRequestModel::JoinRequestModel(QString associationId, QString firstName, QString lastName,
                                   QString email, std::optional<QString> phone,
                                   std::optional<QString> message, QString status)
    : m_associationId(std::move(associationId))
    , m_firstName(std::move(firstName))
    , m_lastName(std::move(lastName))
    , m_email(std::move(email))
    , m_phone(std::move(phone))
    , m_message(std::move(message))
    , m_status(std::move(status)) {}

QJsonObject JoinRequestModel::toJson() const {
    return QJsonObject{{"association_id", m_associationId},
                       {"first_name", m_firstName},
                       {"last_name", m_lastName},
                       {"email", m_email},
                       {"phone", orNull(m_phone)},
                       {"message", orNull(m_message)},
                       {"status", m_status}};
}

} // namespace kelmar::join_communities
