// Reading a member CSV file for the import: the line and field syntax of the import format (a
// double quote flips a switch and is dropped; there is no escape), the header and row rules
// with their messages, and the result the import page shows and imports from. The address
// checks against the backend go through `MemberEmailChecks`, so that they can be answered by a
// double.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <stdexcept>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace members {

// A format failure of the whole file ("Missing required columns: phone").
class MemberCsvFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether an address is known to the backend. A failed check throws.
class MemberEmailChecks {
public:
    virtual ~MemberEmailChecks() = default;
    // Called once with every address a validation may ask about, before it asks; checks that can
    // answer many addresses at once do so here. A failure here only means asking one by one.
    virtual QCoro::Task<> prepare(QStringList emails);
    // A member of any association, or invited (approved request) to this one.
    virtual QCoro::Task<bool> isRegistered(QString email) = 0;
    // A pending join request here or in another association.
    virtual QCoro::Task<bool> hasPendingRequest(QString email) = 0;
};

// The checks through the true/false address procedures, which see every association.
class BackendMemberEmailChecks final : public MemberEmailChecks {
public:
    BackendMemberEmailChecks(QString associationId, core::BackendClient *client = nullptr);
    QCoro::Task<> prepare(QStringList emails) override;
    QCoro::Task<bool> isRegistered(QString email) override;
    QCoro::Task<bool> hasPendingRequest(QString email) override;

private:
    QCoro::Task<bool> ask(QString procedure, bool withAssociation, QString email);

    struct Answer {
        bool registered = false;
        bool pending = false;
    };
    QString m_associationId;
    core::BackendClient *m_client;
    QHash<QString, Answer> m_answers; // from prepare
    std::exception_ptr m_refusal;     // the first "too many checks" of a single check
};

struct MemberCsvRow {
    QMap<QString, QString> fields; // header column (lower-cased, trimmed) -> field text
    int rowNumber = 0;             // the line's index in the file, the header being 0
    QString value(const QString &column) const { return fields.value(column); }
};

struct MemberCsvValidation {
    QList<MemberCsvRow> allRows;
    QList<MemberCsvRow> validRows;
    QList<MemberCsvRow> invalidRows;
    QHash<QString, QStringList> messagesByRow; // row number as decimal text
    void clear() { *this = {}; }
};

class MemberCsvImport {
public:
    static const QStringList &requiredColumns();
    // Leading and trailing white space in the Unicode sense, the byte-order mark included.
    static QString trimmed(const QString &text);
    // One line's fields.
    static QStringList _parseCSVLine(const QString &line);
    // The whole file's text. Throws MemberCsvFormatError for a file without data lines or
    // without one of the required columns.
    static QCoro::Task<MemberCsvValidation> validate(QString text, MemberEmailChecks &checks);
    // The messages of one row; empty when it is valid.
    static QCoro::Task<QStringList> _validateRow(MemberCsvRow row,
                                                 const QHash<QString, QList<int>> &emailIndex,
                                                 MemberEmailChecks &checks);
    static bool isValidEmail(const QString &lowerCasedEmail);
};

} // namespace members
} // namespace kelmar
