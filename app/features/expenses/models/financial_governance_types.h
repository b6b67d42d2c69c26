// The records of the association's maker-checker workflow for expenses and offline income: their
// kinds, review states and choice lists with stored texts and labels, the tolerant readers of
// backend rows, the caller's context and the data every governance screen shows.
//
// Money is kept in integer cents: a stored numeric(14,2) reads into cents exactly, and totals add
// cents, so that no sum drifts by a cent.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kelmar::expenses {

enum class FinancialGovernanceRecordType { expense, offlinePayment };

struct FinancialGovernanceRecordTypeX {
    // "expense" in any case and with blanks is an expense; every other text is offline income.
    static FinancialGovernanceRecordType fromValue(const QString &value);
    // "expense" or "offline_payment".
    static QString storedValue(FinancialGovernanceRecordType type);
    // The value's own name, "expense" or "offlinePayment" (storage paths, grouping keys).
    static QString name(FinancialGovernanceRecordType type);
    // "expenses" or "offline_payments".
    static QString table(FinancialGovernanceRecordType type);
};

enum class FinancialGovernanceStatus { pending, queried, approved, rejected, cancelled };

struct FinancialGovernanceStatusX {
    // Trimmed and lower-cased; any unknown text, the empty one included, is pending.
    static FinancialGovernanceStatus fromValue(const QString &value);
    static QString storedValue(FinancialGovernanceStatus status);
    static QString label(FinancialGovernanceStatus status);
    static QColor color(FinancialGovernanceStatus status);
    // Approved, rejected and cancelled records take no further review.
    static bool isFinal(FinancialGovernanceStatus status);
    // In declaration order (the order of the status chips).
    static QList<FinancialGovernanceStatus> all();
};

enum class ExpenseCategory {
    operations,
    welfare,
    transport,
    utilities,
    event,
    media,
    project,
    salaries,
    maintenance,
    equipment,
    logistics,
    subscriptions,
    legal,
    emergency,
    misc
};

struct ExpenseCategoryX {
    static ExpenseCategory fromValue(const QString &value);
    static QString storedValue(ExpenseCategory value);
    static QString label(ExpenseCategory value);
    static QList<ExpenseCategory> all();
};

enum class ExpenseUrgency { low, normal, high, emergency };

struct ExpenseUrgencyX {
    static ExpenseUrgency fromValue(const QString &value);
    static QString storedValue(ExpenseUrgency value);
    static QString label(ExpenseUrgency value);
    static QList<ExpenseUrgency> all();
};

enum class OfflinePaymentMethod {
    cash,
    bankTransfer,
    cheque,
    pos,
    externalDeposit,
    donation,
    sponsorship,
    other
};

struct OfflinePaymentMethodX {
    static OfflinePaymentMethod fromValue(const QString &value);
    static QString storedValue(OfflinePaymentMethod value);
    static QString label(OfflinePaymentMethod value);
    static QList<OfflinePaymentMethod> all();
};

enum class OfflinePaymentCategory {
    dues,
    contribution,
    donation,
    sponsorship,
    fundraiser,
    project,
    event,
    grant,
    other
};

struct OfflinePaymentCategoryX {
    static OfflinePaymentCategory fromValue(const QString &value);
    static QString storedValue(OfflinePaymentCategory value);
    static QString label(OfflinePaymentCategory value);
    static QList<OfflinePaymentCategory> all();
};

// A stored amount in cents: a JSON number, or numeric text; anything unreadable (a thousands
// separator included) is 0.
qint64 readGovernanceAmountCents(const QJsonValue &value);

// A typed amount in cents, or none when it is not a valid amount above 0. Every occurrence of
// `prefix` (the shown currency symbol) is removed and the text trimmed; a "," separates thousands
// only when exactly three digits follow it up to the next ",", the point or the end; more than two
// decimals round half away from zero to the cent; at most 12 whole digits (numeric(14,2)).
std::optional<qint64> parseTypedGovernanceAmount(const QString &text, const QString &prefix = {});

struct FinancialDocumentModel {
    FinancialGovernanceRecordType recordType = FinancialGovernanceRecordType::offlinePayment;
    QString recordId;
    QString fileName = QStringLiteral("Document");
    QString storageBucket;
    QString storagePath;
    QString uploadedByName = QStringLiteral("Uploader");

    static FinancialDocumentModel fromMap(const QJsonObject &row);
};

struct FinancialReviewMessage {
    FinancialGovernanceRecordType recordType = FinancialGovernanceRecordType::offlinePayment;
    QString recordId;
    QString message;
    QString createdByName = QStringLiteral("Reviewer");
    QDateTime createdAt;
    bool isAdminQuery = false;

    static FinancialReviewMessage fromMap(const QJsonObject &row);
};

struct ExpenseRecord {
    QString id;
    QString title = QStringLiteral("Expense");
    ExpenseCategory category = ExpenseCategory::misc;
    qint64 amountCents = 0;
    QString currency = QStringLiteral("USD");
    QDateTime expenseDate;
    QString vendorName = QStringLiteral("Not provided");
    QString paymentMethod = QStringLiteral("Not provided");
    QString description;
    ExpenseUrgency urgency = ExpenseUrgency::normal;
    QString notes;
    FinancialGovernanceStatus status = FinancialGovernanceStatus::pending;
    QString createdBy;
    QString createdByName = QStringLiteral("Treasurer");
    QDateTime createdAt;
    QList<FinancialDocumentModel> documents;

    static ExpenseRecord fromMap(const QJsonObject &row,
                                 QList<FinancialDocumentModel> documents = {});
};

struct OfflinePaymentRecord {
    QString id;
    QString title = QStringLiteral("Offline payment");
    OfflinePaymentCategory category = OfflinePaymentCategory::other;
    QString sourceName = QStringLiteral("Not provided");
    qint64 amountCents = 0;
    QString currency = QStringLiteral("USD");
    OfflinePaymentMethod paymentMethod = OfflinePaymentMethod::other;
    QString transactionReference;
    QDateTime paymentDate;
    QString description;
    FinancialGovernanceStatus status = FinancialGovernanceStatus::pending;
    QString createdBy;
    QString createdByName = QStringLiteral("Treasurer");
    QDateTime createdAt;
    QList<FinancialDocumentModel> documents;

    static OfflinePaymentRecord fromMap(const QJsonObject &row,
                                        QList<FinancialDocumentModel> documents = {});
};

// A picked file, not yet stored.
struct FinancialDocumentUpload {
    QString fileName;
    QByteArray bytes;
    QString contentType = QStringLiteral("application/octet-stream");
};

struct FinancialGovernanceContext {
    QString userId;
    QString associationId;
    QString roleSlug; // trimmed, lower-cased
    QString displayName;
    std::optional<QString> avatarUrl;
    QString currency = QStringLiteral("USD");

    bool isAssocAdmin() const { return roleSlug == QLatin1String("assoc_admin"); }
    bool isTreasurer() const { return roleSlug == QLatin1String("treasurer"); }
    bool canSubmitFinancialRecords() const { return isTreasurer() || isAssocAdmin(); }
};

struct FinancialGovernanceDashboardData {
    FinancialGovernanceContext context;
    QList<OfflinePaymentRecord> offlinePayments;
    QList<ExpenseRecord> expenses;
    QList<FinancialReviewMessage> reviewMessages; // newest first
    qint64 pendingIncomeCents = 0;
    qint64 approvedIncomeCents = 0;
    qint64 pendingExpensesCents = 0;
    qint64 approvedExpensesCents = 0;
    qint64 netApprovedImpactCents = 0;

    int pendingApprovalsCount() const;
    int queriedCount() const;
    // The loaded messages of one record, in the loaded order.
    QList<FinancialReviewMessage> messagesFor(FinancialGovernanceRecordType type,
                                              const QString &recordId) const;
};

// The key of the filtered dashboard: equal for the same status and the same search text.
struct FinancialGovernanceFilter {
    std::optional<FinancialGovernanceStatus> status;
    QString searchText;

    friend bool operator==(const FinancialGovernanceFilter &a, const FinancialGovernanceFilter &b) {
        return a.status == b.status && a.searchText == b.searchText;
    }
    friend bool operator!=(const FinancialGovernanceFilter &a, const FinancialGovernanceFilter &b) {
        return !(a == b);
    }
    // An order consistent with the equality, for keyed provider families.
    friend bool operator<(const FinancialGovernanceFilter &a, const FinancialGovernanceFilter &b) {
        const int sa = a.status ? static_cast<int>(*a.status) : -1;
        const int sb = b.status ? static_cast<int>(*b.status) : -1;
        if (sa != sb)
            return sa < sb;
        return a.searchText < b.searchText;
    }
};
size_t qHash(const FinancialGovernanceFilter &filter, size_t seed = 0);

// The workflow's failure; its text is the one user-facing message.
class FinancialGovernanceException : public std::runtime_error {
public:
    explicit FinancialGovernanceException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kelmar::expenses
