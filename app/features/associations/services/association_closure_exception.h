// The refusal or error reply of a pause or deletion call, carrying the message the page shows.
#pragma once

#include <QString>

#include <exception>

namespace kelmar {

class AssociationClosureException : public std::exception {
public:
    explicit AssociationClosureException(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace kelmar
