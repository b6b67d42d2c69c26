// The fixed option tables of the registration form: association types, currencies,
// administrator roles, and the country-to-currency table that moves the currency along with
// the chosen country.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kelmar {

struct RegistrationOption {
    QString value;
    QString label;
    bool enabled = true;
};

class RegistrationOptions {
public:
    static const QList<RegistrationOption> &associationTypes();
    static const QList<RegistrationOption> &currencies();
    static const QList<RegistrationOption> &adminRoles();
    // The 175 pairs of country code and currency code, in table order.
    static const QList<QPair<QString, QString>> &countryCurrencies();
    // The currency a chosen country moves the selection to: its currency when that is one of
    // the offered currencies, else none (the selection stays).
    static std::optional<QString> currencyForCountry(const QString &countryCode);
};

} // namespace kelmar
