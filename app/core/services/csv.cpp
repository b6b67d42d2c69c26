#include "core/services/csv.h"

namespace kelmar {

QString Csv::field(const QString &value) {
    const bool needsQuotes = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                             value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!needsQuotes)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Csv::record(const QStringList &fields) {
    QStringList written;
    written.reserve(fields.size());
    for (const QString &f : fields)
        written << field(f);
    return written.join(QLatin1Char(','));
}

QString Csv::document(const QList<QStringList> &records) {
    QStringList lines;
    lines.reserve(records.size());
    for (const QStringList &r : records)
        lines << record(r);
    return lines.join(QStringLiteral("\r\n"));
}

QString Csv::guardFormula(const QString &value) {
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    bool risky = first == QLatin1Char('=') || first == QLatin1Char('@') ||
                 first == QLatin1Char('\t') || first == QLatin1Char('\r');
    if (first == QLatin1Char('+') || first == QLatin1Char('-'))
        risky = value.size() < 2 || !value.at(1).isDigit();
    return risky ? QLatin1Char('\'') + value : value;
}

QList<QStringList> Csv::parse(const QString &text) {
    QList<QStringList> records;
    QStringList current;
    QString fieldText;
    bool inQuotes = false;
    bool recordStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    fieldText += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                fieldText += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            recordStarted = true;
        } else if (c == QLatin1Char(',')) {
            current << fieldText;
            fieldText.clear();
            recordStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            current << fieldText;
            records << current;
            current.clear();
            fieldText.clear();
            recordStarted = false;
        } else {
            fieldText += c;
            recordStarted = true;
        }
    }
    if (recordStarted || !current.isEmpty()) {
        current << fieldText;
        records << current;
    }
    return records;
}

QString Csv::exportFileName(const QString &prefix, const QDateTime &at) {
    return prefix + u'_' + at.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".csv");
}

} // namespace kelmar
