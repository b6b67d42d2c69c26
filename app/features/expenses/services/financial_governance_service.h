// The one service of the governance workflow: who is calling, everything the governance screens
// show, submissions with their documents, audit row and notices, the review conversation, signed
// links to documents and the administrator's decisions. Each operation reads the caller afresh;
// nothing is cached.
//
// Decisions are one server transaction (review_financial_record): the client keeps its checks up
// to the finalized one, so the messages stay the same, and then leaves status, review columns,
// audit row, ledgers or thread message to the server, all or nothing.
#pragma once

#include "features/expenses/models/financial_governance_types.h"

#include <QDateTime>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {
class ActivityLogService;
class NotificationService;
namespace core {
class BackendClient;
}
} // namespace kelmar

namespace kelmar::expenses {

struct ExpenseSubmission {
    QString title;
    ExpenseCategory category = ExpenseCategory::operations;
    qint64 amountCents = 0;
    QString currency;
    QDateTime expenseDate;
    QString vendorName;
    QString paymentMethod;
    QString description;
    ExpenseUrgency urgency = ExpenseUrgency::normal;
    QString notes;
    QStringList tags;
    QList<FinancialDocumentUpload> documents;
};

struct OfflinePaymentSubmission {
    QString title;
    OfflinePaymentCategory category = OfflinePaymentCategory::donation;
    QString sourceName;
    qint64 amountCents = 0;
    QString currency;
    OfflinePaymentMethod paymentMethod = OfflinePaymentMethod::cash;
    QString transactionReference;
    QDateTime paymentDate;
    QString receivedByName;
    QString description;
    QStringList tags;
    QList<FinancialDocumentUpload> documents;
};

// How far one submission got. A form keeps it across presses, so that after a failure part-way a
// second press finishes the same record (the missing files, audit row and notices) instead of
// storing a second one.
struct FinancialSubmissionProgress {
    std::optional<QString> recordId;
    int documentsStored = 0;
    bool audited = false;
    bool logged = false;    // the activity entry
    QStringList notified;   // the administrators told so far
    bool announced = false; // every administrator told
};

class FinancialGovernanceService {
public:
    static constexpr auto bucket = "financial-governance-documents";
    static constexpr int signedUrlSeconds = 600;
    static constexpr int recordLimit = 120;
    static constexpr int documentLimit = 300;
    static constexpr int messageLimit = 200;

    // Over the process-wide backend client, activity log and notification writers.
    FinancialGovernanceService();
    FinancialGovernanceService(core::BackendClient *client, ActivityLogService *log,
                               NotificationService *notices);

    QCoro::Task<FinancialGovernanceContext> getContext() const;
    QCoro::Task<FinancialGovernanceDashboardData>
    fetchDashboard(std::optional<FinancialGovernanceStatus> status = std::nullopt,
                   QString searchQuery = {}) const;

    // The new record's id. `progress`, when given, says what an earlier press already stored.
    QCoro::Task<QString> createExpense(ExpenseSubmission submission,
                                       FinancialSubmissionProgress *progress = nullptr) const;
    QCoro::Task<QString>
    createOfflinePayment(OfflinePaymentSubmission submission,
                         FinancialSubmissionProgress *progress = nullptr) const;

    QCoro::Task<> addReviewMessage(QString message, QString recordId,
                                   FinancialGovernanceRecordType recordType) const;
    QCoro::Task<std::optional<QString>> signedDocumentUrl(FinancialDocumentModel document) const;

    QCoro::Task<> approveExpense(QString recordId) const;
    QCoro::Task<> approveOfflinePayment(QString recordId) const;
    QCoro::Task<> rejectRecord(QString recordId, QString reason,
                               FinancialGovernanceRecordType recordType) const;
    QCoro::Task<> queryRecord(QString recordId, QString message,
                              FinancialGovernanceRecordType recordType) const;

    // The record type name, ":" and the id: how documents are grouped.
    static QString documentKey(FinancialGovernanceRecordType type, const QString &recordId);
    // Characters outside A-Z, a-z, 0-9, ".", "_" and "-" become "_".
    static QString sanitizeFileName(const QString &name);
    // Trimmed and lower-cased `query` found in the lower-cased title or second text.
    static bool _recordMatches(const QString &title, const QString &second, const QString &query);

private:
    core::BackendClient &client() const;
    static void _ensureSubmitter(const FinancialGovernanceContext &context);
    static void _ensureAssociationFinanceViewer(const FinancialGovernanceContext &context);
    static void _ensureReviewer(const FinancialGovernanceContext &context);
    QCoro::Task<> _uploadDocuments(FinancialGovernanceContext context,
                                   QList<FinancialDocumentUpload> documents, QString recordId,
                                   FinancialGovernanceRecordType recordType,
                                   FinancialSubmissionProgress *progress) const;
    QCoro::Task<> _audit(FinancialGovernanceContext context, QString note, QString recordId,
                         FinancialGovernanceRecordType recordType) const;
    QCoro::Task<> _log(FinancialGovernanceContext context, QString action, QString entityType,
                       QString entityId, QString entityName, QString description,
                       QString severity = QStringLiteral("info")) const;
    // Tells each active administrator not yet in `notified` (null: everyone), adding each told.
    QCoro::Task<> _notifyRole(FinancialGovernanceContext context, QString title, QString message,
                              QJsonObject data, QStringList *notified = nullptr) const;
    QCoro::Task<> _notifyUser(FinancialGovernanceContext context, QString userId, QString title,
                              QString message, QJsonObject data) const;
    // The caller, when they may submit a record of this amount.
    QCoro::Task<FinancialGovernanceContext> _submissionContext(qint64 amountCents) const;
    // The columns both kinds of record share.
    static QJsonObject _recordRow(const FinancialGovernanceContext &context, const QString &title,
                                  qint64 cents, const QString &currency, const QStringList &tags);
    // Inserts the record unless an earlier press did; its id.
    QCoro::Task<QString> _storeRecord(FinancialGovernanceRecordType type, QJsonObject row,
                                      FinancialSubmissionProgress *progress) const;
    // Submits the stored steps after the insert: files, audit row, log entry and notices.
    QCoro::Task<> _finishSubmission(FinancialGovernanceContext context, QString recordId,
                                    FinancialGovernanceRecordType type,
                                    QList<FinancialDocumentUpload> documents, QString auditNote,
                                    QString logText, QString entityName, QString noticeTitle,
                                    QString noticeText,
                                    FinancialSubmissionProgress *progress) const;
    QCoro::Task<> _approve(QString recordId, FinancialGovernanceRecordType type) const;
    QCoro::Task<> _textDecision(QString recordId, QString text, FinancialGovernanceRecordType type,
                                bool reject) const;
    // Calls the review; its refusals with a user-facing text become governance failures.
    QCoro::Task<QJsonObject> _review(FinancialGovernanceRecordType type, QString recordId,
                                     QString action, QString note) const;

    core::BackendClient *m_client = nullptr;
    ActivityLogService *m_log = nullptr;
    NotificationService *m_notices = nullptr;
};

} // namespace kelmar::expenses
