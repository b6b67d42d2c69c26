/*
 * Turns the text of a CSV file into member rows, each sorted as valid or invalid with its
 * messages. validate maps the fields to the header names and goes over the data lines twice, first
 * to collect the addresses and then to judge the rows. Between the passes it hands the distinct
 * well-formed addresses to prepare, whose bulk answers then serve the questions _validateRow asks.
 * An address without a bulk answer is asked about on its own.
 */
#include "features/members/services/member_csv_import.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/services/service_support.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelmar::members {

namespace {

// QChar::isSpace does not count U+FEFF, the byte-order mark. Without the second test a mark at the
// start of the file would stick to the first column name, and that column would be reported
// missing.
bool isTrimmable(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

} // namespace

QCoro::Task<> MemberEmailChecks::prepare(QStringList) {
    co_return;
}

BackendMemberEmailChecks::BackendMemberEmailChecks(QString associationId,
                                                   core::BackendClient *client)
    : m_associationId(std::move(associationId))
    , m_client(client) {}

// Runs one true/false procedure for one address. A null or other non-boolean answer throws instead
// of counting as false, because false would let the row pass.
QCoro::Task<bool> BackendMemberEmailChecks::ask(QString procedure, bool withAssociation,
                                                QString email) {
    QJsonObject args{{QStringLiteral("p_email"), email}};
    if (withAssociation)
        args.insert(QStringLiteral("p_association_id"),
                    m_associationId.isEmpty() ? QJsonValue() : QJsonValue(m_associationId));
    // Once the backend has refused an address check for too many, every further one would be
    // refused too, each after its retries: a large file would take most of an hour. The
    // remaining addresses fail at once instead.
    if (m_refusal)
        std::rethrow_exception(m_refusal);
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const core::PostgrestQuery call = backend.rpc(procedure, args);
    QJsonValue answer;
    try {
        answer = co_await call.execute();
    } catch (const core::BackendException &e) {
        // Status 429 is the one failure kept for later calls; after another error the next address
        // is asked about as usual.
        if (e.status() == 429)
            m_refusal = std::current_exception();
        throw;
    }
    if (!answer.isBool())
        throw std::runtime_error("the address check gave no answer");
    co_return answer.toBool();
}

// Fills m_answers with one call for all addresses. Both members are reset first, so that neither
// answers nor a refusal from an earlier validation carry over. Without an association nothing is
// fetched and the single checks do the work.
QCoro::Task<> BackendMemberEmailChecks::prepare(QStringList emails) {
    m_answers.clear();
    m_refusal = nullptr;
    if (emails.isEmpty() || m_associationId.isEmpty())
        co_return;
    try {
        const QJsonObject args{{QStringLiteral("p_emails"), QJsonArray::fromStringList(emails)},
                               {QStringLiteral("p_association_id"), m_associationId}};
        core::BackendClient &backend = service_support::resolveClient(m_client);
        const core::PostgrestQuery call = backend.rpc(QStringLiteral("check_import_emails"), args);
        const QJsonArray rows = co_await call.rows();
        for (const QJsonValue &v : rows) {
            const QJsonObject o = v.toObject();
            m_answers.insert(o.value("email").toString(),
                             Answer{o.value("registered").toBool(), o.value("pending").toBool()});
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error checking emails: "),
                                      std::current_exception());
        // Drops a half-filled table. The failure ends here, and the lookups below find nothing and
        // ask singly.
        m_answers.clear();
    }
}

// Looks in the bulk answers first. Failing that, it makes up to two calls and skips the second
// once the first says yes; hasPendingRequest works the same way.
QCoro::Task<bool> BackendMemberEmailChecks::isRegistered(QString email) {
    if (const auto it = m_answers.constFind(email); it != m_answers.constEnd())
        co_return it->registered;
    auto askTask = ask(QStringLiteral("check_email_exists"), false, email);
    const bool member = co_await askTask;
    if (member)
        co_return true;
    auto askTask2 = ask(QStringLiteral("check_approved_request"), true, email);
    const bool invited = co_await askTask2;
    co_return invited;
}

QCoro::Task<bool> BackendMemberEmailChecks::hasPendingRequest(QString email) {
    if (const auto it = m_answers.constFind(email); it != m_answers.constEnd())
        co_return it->pending;
    auto askTask = ask(QStringLiteral("check_pending_request"), true, email);
    const bool here = co_await askTask;
    if (here)
        co_return true;
    auto askTask2 = ask(QStringLiteral("check_pending_request_other"), true, email);
    const bool elsewhere = co_await askTask2;
    co_return elsewhere;
}

const QStringList &MemberCsvImport::requiredColumns() {
    static const QStringList columns{"first_name", "last_name", "email", "phone"};
    return columns;
}

QString MemberCsvImport::trimmed(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text[start]))
        ++start;
    while (end > start && isTrimmable(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Scans once, with quoted telling whether a comma splits. The line "Doe, Jane",x gives the fields
// Doe, Jane and x. An unclosed quote keeps the rest of the line in one field. Trimming comes after
// the quotes are dropped, so spaces at the edges inside quotes are lost too.
QStringList MemberCsvImport::_parseCSVLine(const QString &line) {
    QStringList fields;
    QString current;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields.append(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    fields.append(trimmed(current));
    return fields;
}

// The domain needs a dot and a last part of 2 to 4 characters: example.org passes, example alone
// does not.
bool MemberCsvImport::isValidEmail(const QString &email) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9_\\-.]+@([A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}$"));
    return pattern.match(email).hasMatch();
}

// Gathers all messages of the row instead of stopping at the first. emailIndex and checks are
// references used across awaits, so the caller must keep them alive until the task ends.
QCoro::Task<QStringList> MemberCsvImport::_validateRow(MemberCsvRow row,
                                                       const QHash<QString, QList<int>> &emailIndex,
                                                       MemberEmailChecks &checks) {
    QStringList messages;
    const QString first = trimmed(row.value("first_name"));
    if (first.isEmpty())
        messages.append(QStringLiteral("First name is required"));
    else if (first.size() > 100)
        messages.append(QStringLiteral("First name too long (max 100 characters)"));
    const QString last = trimmed(row.value("last_name"));
    if (last.isEmpty())
        messages.append(QStringLiteral("Last name is required"));
    else if (last.size() > 100)
        messages.append(QStringLiteral("Last name too long (max 100 characters)"));

    const QString email = trimmed(row.value("email")).toLower();
    if (email.isEmpty()) {
        messages.append(QStringLiteral("Email is required"));
    } else if (!isValidEmail(email)) {
        messages.append(QStringLiteral("Invalid email format"));
    } else {
        // Row numbers are listed in file order, so the first row with an address is not flagged.
        // For an address in rows 2 and 5, row 5 gets the message naming row 2.
        const QList<int> rows = emailIndex.value(email);
        if (rows.size() > 1 && rows.first() != row.rowNumber)
            messages.append(QStringLiteral("Duplicate email found in row %1. Each email must be "
                                           "unique.")
                                .arg(rows.first()));
        // Rows already rejected cost no backend call. The phone length is tested later and so does
        // not hold the calls back.
        if (messages.isEmpty()) {
            try {
                const bool registered = co_await checks.isRegistered(email);
                if (registered)
                    messages.append(QStringLiteral("Email already registered as a member"));
                const bool pending = co_await checks.hasPendingRequest(email);
                if (pending)
                    messages.append(QStringLiteral("Email has a pending join request"));
            } catch (...) {
                // A failed check makes the row invalid, so an address nobody could verify is not
                // imported as valid. The validation itself goes on with the next row.
                service_support::printFailure(QStringLiteral("Error checking email: "),
                                              std::current_exception());
                messages.append(QStringLiteral("Could not validate email"));
            }
        }
    }
    if (trimmed(row.value("phone")).size() > 50)
        messages.append(QStringLiteral("Phone number too long (max 50 characters)"));
    co_return messages;
}

QCoro::Task<MemberCsvValidation> MemberCsvImport::validate(QString text,
                                                           MemberEmailChecks &checks) {
    // The text is cut at each newline before quotes are looked at, so a quoted field cannot span
    // lines. The carriage return of a Windows line end is removed later by trimmed.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        throw MemberCsvFormatError("CSV file must contain headers and at least one data row");
    QStringList headers;
    for (const QString &h : _parseCSVLine(trimmed(lines.first())))
        headers.append(trimmed(h.toLower()));
    qCDebug(service_support::debugConsole).noquote()
        << "Headers found: " + headers.join(QStringLiteral(", "));
    QStringList missing;
    for (const QString &column : requiredColumns())
        if (!headers.contains(column))
            missing.append(column);
    if (!missing.isEmpty())
        throw MemberCsvFormatError(
            ("Missing required columns: " + missing.join(QStringLiteral(", "))).toStdString());

    // Both passes read their lines through this, so they agree on which are blank and on the
    // numbers. Blank lines are skipped but counted: after a header and one blank line, the first
    // data row is number 2.
    auto rowAt = [&](int index) -> std::optional<MemberCsvRow> {
        const QString line = trimmed(lines[index]);
        if (line.isEmpty())
            return std::nullopt;
        const QStringList fields = _parseCSVLine(line);
        MemberCsvRow row;
        row.rowNumber = index;
        // A short line gets empty text for the columns it lacks, and surplus fields are dropped.
        // With a fourth column phone, a line of three fields has an empty phone, which
        // _validateRow accepts.
        for (int i = 0; i < headers.size(); ++i)
            row.fields.insert(headers[i], i < fields.size() ? fields[i] : QString());
        return row;
    };
    QHash<QString, QList<int>> emailIndex;
    for (int i = 1; i < lines.size(); ++i)
        if (const std::optional<MemberCsvRow> row = rowAt(i)) {
            const QString email = trimmed(row->value("email")).toLower();
            if (!email.isEmpty())
                emailIndex[email].append(i);
        }
    QStringList asked;
    for (auto it = emailIndex.constBegin(); it != emailIndex.constEnd(); ++it)
        if (isValidEmail(it.key()))
            asked.append(it.key());
    // Must come before the second pass, which reads the answers fetched here.
    co_await checks.prepare(asked);
    MemberCsvValidation result;
    for (int i = 1; i < lines.size(); ++i) {
        const std::optional<MemberCsvRow> row = rowAt(i);
        if (!row)
            continue;
        result.allRows.append(*row);
        const QStringList messages = co_await _validateRow(*row, emailIndex, checks);
        if (messages.isEmpty()) {
            result.validRows.append(*row);
        } else {
            result.invalidRows.append(*row);
            result.messagesByRow.insert(QString::number(i), messages);
        }
    }
    qCDebug(service_support::debugConsole).noquote()
        << QStringLiteral("Total rows: %1, Valid: %2, Invalid: %3")
               .arg(result.allRows.size())
               .arg(result.validRows.size())
               .arg(result.invalidRows.size());
    co_return result;
}

} // namespace kelmar::members
