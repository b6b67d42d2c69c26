// The one service of association finance: who is calling, payment settings, dues rules and
// their assignments, invoices, contribution campaigns, manual payments with proofs and their
// approval, dashboards and CSV exports. Rights are the backend's row rules; the service checks
// the manager role itself first so that a refusal carries the user-facing message. Invoice
// generation, late fees and status changes are the server's automation, which a manager's reads
// run first. Amounts are whole cents.
#pragma once

#include "features/finance/models/finance_models.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {
class NotificationService;
class ActivityLogService;
namespace core {
class BackendClient;
}
} // namespace kelmar

namespace kelmar::finance {

// The inputs of a dues rule, as the rule dialog passes them.
struct DuesRuleInput {
    QString title;
    QString description;
    qint64 amount = 0;
    FinanceFrequency frequency = FinanceFrequency::monthly;
    std::optional<int> dueDay;
    std::optional<QDateTime> dueDate;
    std::optional<int> customCycleDays;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    int gracePeriodDays = 0;
    qint64 lateFeeAmount = 0;
    bool autoReminders = true;
    bool appliesToAll = true;
    QStringList applicableRoles;
    QStringList selectedMemberIds;
    QStringList exemptRoles;
    QStringList exemptMemberIds;
    bool autoGenerateInvoices = true;
};

struct PlatformFeeConfig {
    qint64 basisPoints = 150; // hundredths of a percent
    qint64 fixedCents = 0;
};

// Everything the managers' finance center shows, read in one load.
struct FinanceCenterData {
    FinanceDashboardData dashboard;
    QList<DuesRuleModel> duesRules;
    QList<ContributionCampaignModel> campaigns;
    QList<FinanceInvoiceModel> invoices;
    QList<FinancePaymentModel> pendingApprovals;
};

class FinanceService {
public:
    // `client` defaults to the process-wide backend client, the two services to theirs.
    explicit FinanceService(core::BackendClient *client = nullptr,
                            NotificationService *notifications = nullptr,
                            ActivityLogService *activity = nullptr);

    // The caller ----------------------------------------------------------------------------
    // Read once per session and held (see finance_service.cpp for when it is dropped).
    QCoro::Task<FinanceAccessContext> getAccessContext() const;
    // Whether the session holds the caller's context (so that reading it sends nothing).
    bool holdsCallerContext() const;
    // Drops what the session holds, so that the next call reads the caller again.
    static void forgetSessionReads();
    static void _assertManager(const FinanceAccessContext &context);
    QCoro::Task<AssociationPaymentSettingsModel> fetchPaymentSettings() const;
    // The same for a caller already resolved: its three reads at once.
    QCoro::Task<AssociationPaymentSettingsModel>
    _fetchPaymentSettings(FinanceAccessContext context) const;
    QCoro::Task<PlatformFeeConfig> _fetchPlatformFeeConfig() const;
    QCoro::Task<StripeConnectAccountModel> _fetchStripeConnectAccount(QString associationId) const;
    static qint64 _calculatePlatformFee(const AssociationPaymentSettingsModel &settings,
                                        qint64 amount);

    // Automation and invoices ---------------------------------------------------------------
    // A manager's run of the server's automation for their association; nothing for others,
    // and nothing when this session ran it within the server job's interval and wrote nothing
    // since.
    QCoro::Task<> _runFinanceAutomation(FinanceAccessContext context) const;
    // The caller's context with a run of the automation sent at the same time, for a page meant
    // for managers whose session holds no context yet; the run's failure is left to the reads
    // that follow (they run it again).
    QCoro::Task<FinanceAccessContext> _contextWithAutomation() const;
    // Every write calls it first: the next read runs the automation again.
    static void _ownWrite();
    // One invoice with its notice; an existing live invoice of the same dues cycle is returned
    // instead. The number is the backend's.
    // Empty ids and notes, and invalid period times, stand for none.
    QCoro::Task<QString> _createInvoiceRecord(QString assignmentId, FinanceAccessContext context,
                                              QString contributionCampaignId, QString description,
                                              QDateTime dueDate, qint64 amount, QString duesRuleId,
                                              QString invoiceKind, QString memberId, QString notes,
                                              QString title, QDateTime periodStart = {},
                                              QDateTime periodEnd = {}) const;
    QCoro::Task<> _safeCreateNotification(QString actionUrl, QString associationId, QString message,
                                          QString title, QString userId,
                                          QJsonObject data = {}) const;
    static QDateTime _advanceDate(const QDateTime &date, FinanceFrequency frequency,
                                  std::optional<int> customDays);

    // Dashboards ------------------------------------------------------------------------------
    QCoro::Task<FinanceDashboardData> fetchFinanceDashboard() const;
    // The finance center in one load: the caller, one run of the automation, then every read
    // of the dashboard, the rules, campaigns, invoices (`invoiceStatusFilter`) and approvals at
    // once. Every read is awaited before the first failure is rethrown.
    QCoro::Task<FinanceCenterData> fetchFinanceCenter(QString invoiceStatusFilter) const;
    QCoro::Task<MemberFinanceDashboardData> fetchMemberFinanceDashboard() const;
    QCoro::Task<QList<FinanceInvoiceModel>> fetchInvoices(QString statusFilter) const;
    static QString _displayName(const std::optional<QString> &first,
                                const std::optional<QString> &last);

    // Dues rules --------------------------------------------------------------------------------
    QCoro::Task<QString> createDuesRule(DuesRuleInput input) const;
    QCoro::Task<> updateDuesRule(QString ruleId, DuesRuleInput input) const;
    QCoro::Task<> updateDuesRuleStatus(QString ruleId, QString status) const;
    QCoro::Task<> deleteDuesRule(QString ruleId) const;
    QCoro::Task<QList<DuesRuleModel>> fetchDuesRules() const;
    QDateTime _firstGenerationDate(const QDateTime &startDate) const;

    // Contribution campaigns --------------------------------------------------------------------
    QCoro::Task<QString> createContributionCampaign(QString projectId, bool isMandatory,
                                                    bool isVoluntary, bool allowOnlinePayment,
                                                    bool allowManualTransfer) const;
    QCoro::Task<> updateContributionCampaign(QString campaignId, QString projectId,
                                             bool isMandatory, bool isVoluntary,
                                             bool allowOnlinePayment,
                                             bool allowManualTransfer) const;
    QCoro::Task<> updateContributionCampaignStatus(QString campaignId, QString status) const;
    QCoro::Task<> deleteContributionCampaign(QString campaignId) const;
    QCoro::Task<QList<ContributionCampaignModel>> fetchContributionCampaigns() const;
    QCoro::Task<QList<ContributionCampaignModel>> fetchActiveMemberContributionCampaigns() const;
    QCoro::Task<QList<AssociationProjectModel>> fetchEligibleContributionProjects() const;
    QCoro::Task<FinanceInvoiceModel> createContributionInvoiceForMember(QString campaignId,
                                                                        qint64 amount) const;

    // Manual payments -----------------------------------------------------------------------------
    QCoro::Task<> submitManualPaymentProof(QString invoiceId, QByteArray fileBytes,
                                           QString fileName, QString mimeType, qint64 amount,
                                           QString paymentMethod, QString payerNote) const;
    QCoro::Task<> approvePayment(QString paymentId) const;
    QCoro::Task<> rejectPayment(QString paymentId, QString reason) const;
    QCoro::Task<QList<FinancePaymentModel>> fetchPendingApprovals() const;
    // The managers' 200 latest submitted payments that are approved, waiting or rejected.
    QCoro::Task<QList<FinancePaymentModel>> fetchRecentTransactions() const;
    QCoro::Task<QList<PaymentProofModel>> fetchProofsForPayment(QString paymentId) const;
    QCoro::Task<std::optional<PaymentProofPreview>>
    fetchLatestProofPreview(QString paymentId) const;
    // The proof file's name as stored: every character but letters, digits, "_", white space,
    // "." and "-" removed.
    static QString cleanProofFileName(const QString &fileName);

    // Payout account and online checkout
    // ----------------------------------------------------------- Every step is a server function;
    // the client holds no provider key. The first four are for finance managers and name no
    // association: the server takes the caller's.
    QCoro::Task<QJsonObject> createOrResumeStripeConnectOnboarding() const;
    QCoro::Task<QJsonObject> createStripeConnectDashboardLink() const;
    QCoro::Task<StripeConnectAccountModel> syncStripeConnectAccountStatus() const;
    QCoro::Task<QJsonObject> deleteStripeConnectAccount() const;
    QCoro::Task<QJsonObject> createStripeAssociationPaymentCheckoutSession(QString invoiceId) const;
    // A reply's data as a map: an object as it is, anything else empty.
    static QJsonObject _functionResponseMap(const QJsonValue &data);
    // The user-facing text inside a failed call's text form, else the form itself without its
    // first "Exception: ", else `fallback`.
    static QString _functionErrorMessage(const QString &errorText, const QString &fallback);

    // Exports -------------------------------------------------------------------------------------
    // The saved file's path, or none when the save dialog was cancelled.
    QCoro::Task<std::optional<QString>> exportLedgerCsv() const;
    QCoro::Task<std::optional<QString>> exportInvoicesCsv(QString statusFilter) const;
    static QString ledgerCsv(const QJsonArray &entries);
    static QString invoicesCsv(const QList<FinanceInvoiceModel> &invoices);

private:
    // The reads behind the fetches above, for a caller already resolved and its automation run.
    // `countsFromLists`: the caller counts the active rules and campaigns from its own lists.
    QCoro::Task<FinanceDashboardData> _readFinanceDashboard(FinanceAccessContext context,
                                                            bool countsFromLists = false) const;
    QCoro::Task<QList<DuesRuleModel>> _readDuesRules(FinanceAccessContext context) const;
    QCoro::Task<QList<FinancePaymentModel>>
    _readPendingApprovals(FinanceAccessContext context) const;
    QCoro::Task<QList<QJsonObject>> _fetchActiveAssociationMembers(QString associationId) const;
    QCoro::Task<> _syncDuesAssignments(FinanceAccessContext context, DuesRuleInput input,
                                       QString ruleId, QDateTime firstGeneration) const;
    QCoro::Task<> _generateInitialDuesInvoices(FinanceAccessContext context, QString ruleId,
                                               DuesRuleInput input,
                                               QDateTime firstGeneration) const;
    QCoro::Task<QJsonObject> _checkContributionProject(FinanceAccessContext context,
                                                       QString projectId, bool onCreate) const;
    QCoro::Task<std::optional<qint64>>
    _resolveContributionAmountPerMember(int activeMembers, bool isMandatory, qint64 budget) const;
    QCoro::Task<> _syncMandatoryContributionInvoices(FinanceAccessContext context,
                                                     QString campaignId, QString title,
                                                     QString description, QString dueDate,
                                                     bool isMandatory,
                                                     std::optional<qint64> amountPerMember) const;
    // What each campaign of the caller's association has raised, by campaign id, summed
    // server-side.
    QCoro::Task<QHash<QString, qint64>> _sumApprovedContributionPayments() const;
    QCoro::Task<QList<ContributionCampaignModel>> _readCampaigns(FinanceAccessContext context,
                                                                 bool activeOnly) const;
    QCoro::Task<QList<FinanceInvoiceModel>> _readInvoices(FinanceAccessContext context,
                                                          QString memberId, // empty: everyone's
                                                          QString statusFilter,
                                                          bool newestFirst) const;
    QCoro::Task<> _notifyFinanceManagers(QString associationId, QString message) const;
    QCoro::Task<QString> _memberNameById(QString userId) const;
    QCoro::Task<std::optional<QString>> _saveCsv(QString text, QString suggestedName) const;
    QCoro::Task<> _log(FinanceAccessContext context, QString action, QString description,
                       QString entityId, QString entityType, QString iconType, QString entityName,
                       QJsonObject metadata, QString severity) const;

    QCoro::Task<QJsonObject> _invokeStripe(QString function, QJsonObject body,
                                           const char *expectedKey, QString missingMessage,
                                           QString failureMessage) const;

    core::BackendClient &db() const;

    core::BackendClient *m_client;
    NotificationService *m_notifications;
    ActivityLogService *m_activity;
};

} // namespace kelmar::finance
