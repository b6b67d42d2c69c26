// The fixed option lists of the association settings page: the 57 association types (the label
// is what the record stores), the dues frequencies, date and time formats and the sixteen time
// zones, with the label lookups the page's tiles use.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace kelmar::associations {

struct AssociationTypeOption {
    QString value;
    QString label;
    QString icon; // Material icon name
    QColor accent;
};

struct SettingsOption {
    QString value;
    QString label;
    // The dues frequency's emoji, the format's example, or the time zone's offset.
    QString extra;
};

class AssociationSettingsOptions {
public:
    static const QList<AssociationTypeOption> &associationTypes();
    static const QList<SettingsOption> &duesFrequencies();
    static const QList<SettingsOption> &dateFormats();
    static const QList<SettingsOption> &timeFormats();
    static const QList<SettingsOption> &timezones();

    // The first matching option's label, else "Monthly", "DD/MM/YYYY", "24 hours", "UTC".
    static QString duesFrequencyLabel(const QString &value);
    static QString dateFormatLabel(const QString &value);
    static QString timeFormatLabel(const QString &value);
    static QString timezoneLabel(const QString &value);
    // The dues option's emoji, "📅" when none matches.
    static QString duesFrequencyIcon(const QString &value);
    static QString duesFrequencyDescription(const QString &value);
    // "business" for an empty or unknown type label.
    static QString typeIcon(const QString &typeLabel);
    // The one-line description under a type in the type sheet.
    static QString typeDescription(const QString &typeValue);
    // The index of the type row whose label equals `typeLabel`, or -1.
    static int typeIndex(const QString &typeLabel);
};

} // namespace kelmar::associations
