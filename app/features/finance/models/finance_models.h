// The records of association finance as the client reads them from backend rows, the dues
// frequencies and cycle steps, and the late-fee rule of an invoice. Amounts are whole cents of
// the record's currency (`qint64`): a row's value times 100, rounded, which is exact for the
// backend's two-decimal columns. Readers never fail on a missing or malformed scalar; they fall
// back as each field says. A nested object that is neither an object nor null, and a day count
// that is not an integer, are read errors (FinanceReadError).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace kelmar::finance {

// A row whose shape cannot be read (see the header).
class FinanceReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refused or failed finance operation, with the message the user sees.
class FinanceException : public std::runtime_error {
public:
    explicit FinanceException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The value readers every record uses.
namespace read {
QString text(const QJsonValue &v, const QString &fallback = {});
qint64 integer(const QJsonValue &v, qint64 fallback);
// Whole cents of a number or numeric text; `fallback` when it reads as neither.
qint64 cents(const QJsonValue &v, qint64 fallback = 0);
std::optional<qint64> nullableCents(const QJsonValue &v);
std::optional<QDateTime> date(const QJsonValue &v);
QDateTime dateOrNow(const QJsonValue &v);
QStringList list(const QJsonValue &v);
bool trueOnly(const QJsonValue &v);
bool unlessFalse(const QJsonValue &v);
// A JSON integer, or none for null or a missing value; anything else is a FinanceReadError.
std::optional<int> strictInt(const QJsonValue &v, const char *column);
// The nested object under `key`: empty when null or missing, FinanceReadError otherwise.
QJsonObject nested(const QJsonObject &row, const char *key);
// A user row's first and last name joined by a space; empty when both are.
QString joinedName(const QJsonObject &user);
} // namespace read

// Half away from zero, to a whole cent: numerator / denominator.
qint64 roundedDivide(qint64 numerator, qint64 denominator);

// Whole cents as the JSON number the backend stores (12.5 for 1250).
QJsonValue centsToJson(qint64 cents);
// "12.50": two decimals, no symbol or separators.
QString centsText(qint64 cents);

enum class FinanceFrequency { weekly, monthly, quarterly, yearly, custom, oneTime };

struct FinanceFrequencyX {
    static FinanceFrequency fromValue(const std::optional<QString> &value);
    static QString value(FinanceFrequency f); // the stored text
    static QString label(FinanceFrequency f); // the screens' label
};

// One dues cycle forward in `zone` (the calendar of the date's own zone when none is given):
// month and year steps keep the local day and hour, with minutes and seconds zeroed and a day
// past the month's end running into the next month; the other steps are fixed durations.
QDateTime advanceFinanceDate(const QDateTime &date, FinanceFrequency frequency,
                             std::optional<int> customDays,
                             std::optional<QTimeZone> zone = std::nullopt);
// 23:59:59 of the due date's local day plus `graceDays` whole days.
QDateTime financeLateStart(const QDateTime &due, qint64 graceDays,
                           std::optional<QTimeZone> zone = std::nullopt);
// The late fee at `now` for a base in cents: the base once late, plus 2 % of it per whole day
// since, to the cent (half away from zero); 0 without a base.
qint64 calculateInvoiceLateFee(const QDateTime &due, qint64 graceDays, const QDateTime &now,
                               qint64 baseCents, std::optional<QTimeZone> zone = std::nullopt);

// The payout account as the server last recorded it.
struct StripeConnectAccountModel {
    QString stripeAccountId;
    bool chargesEnabled = false;
    bool payoutsEnabled = false;
    bool detailsSubmitted = false;
    QString onboardingStatus = QStringLiteral("not_connected");
    QStringList requirementsCurrentlyDue;
    QString requirementsDisabledReason;
    QString country;
    QString defaultCurrency;
    QString accountEmail;

    bool operator==(const StripeConnectAccountModel &) const = default;

    static StripeConnectAccountModel fromMap(const QJsonObject &row);
    static StripeConnectAccountModel empty() { return {}; }
    bool isConnected() const { return !stripeAccountId.isEmpty(); }
    bool actionRequired() const;
    QString statusLabel() const;
};

struct FinanceInvoiceModel {
    QString id;
    QString invoiceNumber;
    QString memberId;
    QString memberName;
    QString memberEmail;
    QString title;
    QString description;
    QString invoiceKind;
    qint64 amount = 0;
    qint64 storedLateFee = 0;
    QString currency = QStringLiteral("USD");
    QDateTime dueDate;
    QString status = QStringLiteral("unpaid");
    QString paymentMethod;
    QDateTime createdAt;
    std::optional<QDateTime> paidAt;
    QString notes;
    std::optional<QString> duesRuleId;
    std::optional<QString> contributionCampaignId;
    qint64 gracePeriodDays = 0;
    qint64 lateFeeBaseAmount = 0;

    bool operator==(const FinanceInvoiceModel &) const = default;

    static FinanceInvoiceModel fromMap(const QJsonObject &row);

    // 23:59:59 of the due date's day on the association's clock; late from the grace days after.
    QDateTime dueBoundary() const;
    QDateTime lateStartsAt() const;
    bool hasLateFeePolicy() const;
    bool isPastDue(const QDateTime &at) const;
    bool isWithinGrace(const QDateTime &at) const;
    qint64 incrementDaysAt(const QDateTime &at) const;
    qint64 lateFeeAt(const QDateTime &at) const;
    qint64 totalDueAt(const QDateTime &at) const { return amount + lateFeeAt(at); }
    // Overdue at `at`: marked so, or still unpaid (or rejected) past its grace period, which the
    // invoice automation's next pass marks overdue.
    bool isOverdueAt(const QDateTime &at) const;
    // Paid or cancelled: nothing runs late any more, whatever the dates say.
    bool isSettled() const {
        return status == QLatin1String("paid") || status == QLatin1String("cancelled");
    }
    // Still owed: unpaid, overdue, or rejected (a turned-down proof leaves the money owed).
    bool isOwed() const;
    // Paid by the member and waiting for a manager's decision: neither owed nor settled.
    bool isAwaitingConfirmation() const { return status == QLatin1String("pending_confirmation"); }
};

// Outstanding: what the invoices still owed (`isOwed`) come to at `at`, their late fees
// included. The one figure every page shows as outstanding; what awaits confirmation is shown
// beside it, never inside it.
qint64 outstandingDuesAt(const QList<FinanceInvoiceModel> &invoices, const QDateTime &at);

// Overdue dues: what the invoices overdue at `at` (`isOverdueAt`) owe then, their late fees
// included. The one figure the dashboards and the finance centre show as overdue dues, whether or
// not the invoice automation has passed since the invoices ran late.
qint64 overdueDuesAt(const QList<FinanceInvoiceModel> &invoices, const QDateTime &at);
// The statuses an invoice overdue by that rule may carry, for the reads that feed it.
QStringList overdueCandidateStatuses();

struct FinancePaymentModel {
    QString id;
    QString paymentNumber;
    QString invoiceId;
    QString memberId;
    QString memberName;
    QString memberEmail;
    QString gatewayProvider = QStringLiteral("manual");
    QString paymentMethod;
    QString status;
    qint64 grossAmount = 0;
    qint64 platformFee = 0;
    qint64 gatewayFee = 0;
    qint64 netAmountToAssociation = 0;
    QString currency = QStringLiteral("USD");
    QDateTime submittedAt;
    std::optional<QDateTime> approvedAt;
    std::optional<QDateTime> rejectedAt;
    QString externalReference;
    QString payerNote;
    QString rejectionReason; // the reviewer's reason of a rejected payment
    QString invoiceTitle;

    bool operator==(const FinancePaymentModel &) const = default;

    static FinancePaymentModel fromMap(const QJsonObject &row);
};

struct FinanceReceiptModel {
    QString receiptNumber;
    QString invoiceId;
    QString paymentId;
    qint64 amountPaid = 0;
    qint64 platformFee = 0;
    qint64 gatewayFee = 0;
    QString currency = QStringLiteral("USD");
    QString paymentMethod;
    QString transactionReference;
    QDateTime paidAt;

    static FinanceReceiptModel fromMap(const QJsonObject &row);
};

struct PaymentProofModel {
    QString memberId;
    QString fileName;
    QString storageBucket = QStringLiteral("documents");
    QString storagePath;
    QString mimeType;
    QString status = QStringLiteral("pending");
    QDateTime uploadedAt;

    static PaymentProofModel fromMap(const QJsonObject &row);
};

struct DuesRuleModel {
    QString id;
    QString title;
    QString description;
    qint64 amount = 0;
    FinanceFrequency frequency = FinanceFrequency::monthly;
    std::optional<int> dueDay;
    std::optional<QDateTime> dueDate;
    std::optional<int> customCycleDays;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    qint64 gracePeriodDays = 0;
    qint64 lateFeeAmount = 0;
    bool autoReminders = true;
    bool appliesToAll = true;
    QStringList applicableRoles;
    QStringList selectedMemberIds;
    QStringList exemptRoles;
    QStringList exemptMemberIds;
    bool autoGenerateInvoices = true;
    QString status = QStringLiteral("active");
    QDateTime nextGenerationAt;

    bool operator==(const DuesRuleModel &) const = default;

    static DuesRuleModel fromMap(const QJsonObject &row);
};

struct ContributionCampaignModel {
    QString id;
    QString title;
    QString description;
    std::optional<qint64> targetAmount;
    std::optional<qint64> amountPerMember;
    QString currency = QStringLiteral("USD");
    bool isMandatory = false;
    bool isVoluntary = false;
    bool allowOnlinePayment = true;
    bool allowManualTransfer = true;
    QString status = QStringLiteral("active");
    std::optional<QString> projectId;
    qint64 progressAmount = 0;
    QString projectName;
    QString projectType;
    QString projectStatus;
    qint64 projectBudget = 0;
    QString projectCoverImage;

    bool operator==(const ContributionCampaignModel &) const = default;

    static ContributionCampaignModel fromMap(const QJsonObject &row, qint64 progressAmount = 0);
};

// A project offered as the source of a campaign.
struct AssociationProjectModel {
    QString id;
    QString projectName;
    QString projectType;
    QString status;
    qint64 budget = 0;
    std::optional<QDateTime> endDate;
    QString coverImageUrl;
    bool hasContributionCampaign = false;

    static AssociationProjectModel fromMap(const QJsonObject &row);
};

struct AssociationPaymentSettingsModel {
    QString associationId;
    QString currency;
    QString settlementMode = QStringLiteral("association_direct");
    // Hundredths of a percent (150 = 1.5 %) and cents.
    qint64 platformFeeBasisPoints = 150;
    qint64 platformFeeFixed = 0;
    bool platformFeeWaived = false;
    bool acceptsPaypal = false;
    QString paypalEmail, paypalMerchantId, paypalPaymentUrl;
    bool acceptsBankTransfer = false;
    QString bankAccountName, bankName, bankAccountNumber, bankIban, bankSwiftBic, bankRoutingCode,
        bankCountry, bankCurrency, bankPaymentInstructions;
    bool bankRequiresProof = true;
    bool acceptsStripe = false;
    bool acceptsCash = false;
    QString cashPaymentInstructions;
    qint64 payoutHoldDays = 0;
    StripeConnectAccountModel stripeConnectAccount;

    bool operator==(const AssociationPaymentSettingsModel &) const = default;

    static AssociationPaymentSettingsModel
    fromMap(const QJsonObject &row, const QString &associationId, const QString &fallbackCurrency,
            std::optional<StripeConnectAccountModel> stripeConnectAccount = std::nullopt);
    static AssociationPaymentSettingsModel empty(const QString &associationId,
                                                 const QString &currency);
};

// The caller of a finance operation.
struct FinanceAccessContext {
    QString userId;
    QString associationId;
    QString associationName = QStringLiteral("Association");
    QString roleSlug = QStringLiteral("member");
    QString displayName;
    std::optional<QString> avatarUrl;
    QString currency = QStringLiteral("USD");

    bool operator==(const FinanceAccessContext &) const = default;

    bool isAssocAdmin() const { return roleSlug == QLatin1String("assoc_admin"); }
    bool isTreasurer() const { return roleSlug == QLatin1String("treasurer"); }
    bool canManageFinance() const { return isAssocAdmin() || isTreasurer(); }
};

// A member amount in a dashboard list ({memberId, name, email, amount}).
struct FinanceMemberAmount {
    QString memberId;
    QString name;
    QString email;
    qint64 amount = 0;

    bool operator==(const FinanceMemberAmount &) const = default;
};

struct FinanceDashboardData {
    FinanceAccessContext context;
    AssociationPaymentSettingsModel settings;
    qint64 grossThisMonth = 0;
    qint64 netThisMonth = 0;
    qint64 outstanding = 0; // outstandingDuesAt of every invoice
    // Payments awaiting confirmation, newest first, and what they come to (gross).
    QList<FinancePaymentModel> awaitingPayments;
    qint64 awaitingConfirmation = 0;
    int pendingProofs = 0;
    int overdueInvoices = 0;
    qint64 overdueAmount = 0; // overdueDuesAt of every overdue invoice
    int activeDuesRules = 0;
    int activeCampaigns = 0;
    qint64 platformFeesOutstanding = 0;
    qint64 platformFeesCollectedThisMonth = 0;
    qint64 platformFeesCollected = 0;
    double collectionRate = 0;
    QString healthText;
    QList<FinancePaymentModel> recentPayments;
    QList<FinanceMemberAmount> overdueMembers;
    QMap<QString, qint64> grossByMethodThisMonth;
    QList<FinanceMemberAmount> topContributors; // by gross approved this month
    int rejectedProofs = 0;

    bool operator==(const FinanceDashboardData &) const = default;
};

struct MemberFinanceDashboardData {
    FinanceAccessContext context;
    // What the member still owes (`isOwed`: unpaid, overdue and rejected), newest first.
    QList<FinanceInvoiceModel> outstandingInvoices;
    QList<FinanceInvoiceModel> pendingInvoices;
    QList<FinanceInvoiceModel> rejectedInvoices;
    QList<FinanceInvoiceModel> paidInvoices;
    QList<FinanceReceiptModel> receipts;
    QList<FinancePaymentModel> payments;
    qint64 outstandingTotal = 0; // outstandingDuesAt of the outstanding invoices
    // The gross of the member's payments awaiting confirmation.
    qint64 awaitingConfirmationTotal = 0;
    QList<ContributionCampaignModel> campaigns;
    QMap<QString, QString> latestProofStatusByInvoice;
};

struct PaymentProofPreview {
    PaymentProofModel proof;
    QString url;
};

} // namespace kelmar::finance
