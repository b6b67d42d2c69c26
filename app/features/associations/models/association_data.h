// The process-wide holder of the association texts that the header card's load fills from the
// `associations` row and then reads back to build what the card shows. Each load overwrites all
// five fields; nothing clears them.
#pragma once

#include <QJsonObject>
#include <QString>

namespace kelmar::associations {

class AssociationData {
public:
    static QString name;
    static QString phone;
    static QString location;
    static QString established;
    static QString type;

    // Fills the five fields from one row. Throws std::runtime_error when `establishment_date`
    // is present and is not a date.
    static void setData(const QJsonObject &row);
};

} // namespace kelmar::associations
