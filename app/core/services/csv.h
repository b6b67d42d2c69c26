// A small CSV reader and writer (RFC 4180): comma-separated fields, double quotes around fields
// that hold a comma, a quote or a line break, inner quotes doubled, CR LF between records. Files
// meant for spreadsheets also pass their text fields through `guardFormula`, so that a cell that
// looks like a formula is shown as text instead of being run.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelmar {

class Csv {
public:
    // The field as written: quoted (inner quotes doubled) when it holds a comma, a double quote,
    // a carriage return or a line feed; bare otherwise.
    static QString field(const QString &value);
    // One record: the fields joined by commas (no line end).
    static QString record(const QStringList &fields);
    // Records joined by CR LF, with no line end after the last one.
    static QString document(const QList<QStringList> &records);

    // A leading apostrophe for text that a spreadsheet would take as a formula: text beginning
    // with "=", "@", a tab or a carriage return, or with "+" or "-" not followed by a digit
    // (phone numbers such as +15550100 and negative numbers stay as they are).
    static QString guardFormula(const QString &value);

    // Parses a document: quoted fields may hold commas, doubled quotes and line breaks; records
    // end at CR LF, LF or CR. A final line end adds no empty record.
    static QList<QStringList> parse(const QString &text);

    // The name an export is offered under: `prefix`, "_", the local time `at` as
    // yyyyMMdd_HHmmss and ".csv" (kelmar_members_export_20261229_032000.csv).
    static QString exportFileName(const QString &prefix, const QDateTime &at);
};

} // namespace kelmar
