// The finance screens: the managers' finance center with its six tabs, the recent transactions
// list, and the member's "My Dues & Payments" with its payment actions. Each screen shows the
// last data it loaded in this process at once when opened again (keyed by the signed-in user and
// the association; never for a user the load would refuse), then reloads silently: every 60
// seconds, 500 ms after the last realtime change of its tables, and after every action. One
// manager or payment action runs at a time. Online payments are completed by the server alone:
// after the hosted checkout the member screen only re-reads until the payment shows up.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/finance/services/finance_service.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTabWidget;
class QStackedLayout;
class QTimer;

namespace kelmar::core {
class RealtimeChannel;
}

namespace kelmar::finance {

class PaymentMethodsTab;
namespace finance_widgets {
class LazyTabs;
}

// The frame both finance pages stand in (finance_widgets::buildFinancePageFrame builds it): the
// stack of the loading state, the message panel and the tabs, and the two timers that reload
// the page silently, the single-shot one that gathers a burst of changes and the periodic one.
struct FinancePageFrame {
    QStackedLayout *stack = nullptr;
    QWidget *panel = nullptr;
    QTimer *debounce = nullptr;
    QTimer *refresh = nullptr;
};

// The screens' clocks; tests shorten them.
struct FinanceTimings {
    static std::chrono::milliseconds debounce;     // 500 ms after the last realtime change
    static std::chrono::milliseconds refresh;      // 60 s periodic silent reload
    static std::chrono::milliseconds paymentCheck; // 1 s between checks after a checkout
    static int paymentChecks;                      // 10 checks
    static std::chrono::milliseconds snackBar;     // 4 s
    static std::chrono::milliseconds dialogClose;  // 700 ms before a dialog closes on success
};

enum class FinanceSnackKind { success, notice, error };
// Green #10B981, violet #7C3AED, red #EF4444.
QColor financeSnackColor(FinanceSnackKind kind);
// A floating snack bar on the navigator of `context` (object name "financeSnackBar", property
// "kind" 0 success, 1 notice, 2 error); the message alone, never prefixed.
void showFinanceSnackBar(QWidget *context, const QString &message, FinanceSnackKind kind);

// Whether the typed confirmation of a delete accepts: "DELETE" in any case, blanks around.
bool financeDeleteConfirmed(const QString &typed);
// The content type of a proof file by its extension.
QString financeProofContentType(const QString &fileName);
// The day on the association's clock in its date format ("03/04/2026").
QString financeDayText(const QDateTime &time);

// The page behind a finance notice's address: "/member/finance" the member's page,
// "/finance/approvals" the center's Approvals tab; null for any other address.
QWidget *financePageForAddress(const QString &address);

class FinanceCenterPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabCount = 6;
    // Invoice cards built at a time as the Invoices tab scrolls towards its end.
    static constexpr int invoiceCardBatch = 10;
    static int clampTab(int index) { return index < 0 ? 0 : index > 5 ? 5 : index; }

    FinanceCenterPage(int initialTab, QWidget *parent = nullptr);
    ~FinanceCenterPage() override;

    int initialTab() const { return m_initialTab; }
    int currentTab() const;
    void setCurrentTab(int index);
    bool isBusy() const { return m_isBusy; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<FinanceDashboardData> &dashboard() const { return m_dashboard; }
    const QList<FinanceInvoiceModel> &invoices() const { return m_invoices; }
    const QList<FinancePaymentModel> &pendingApprovals() const { return m_pendingApprovals; }
    QString invoiceStatusFilter() const { return m_invoiceStatusFilter; }
    int loadsStarted() const { return m_loadsStarted; }
    // Loads that have ended, with their data on screen (or found equal to it) or their error.
    int loadsFinished() const { return m_loadsFinished; }
    int channelCount() const { return m_channels.size(); }

    QCoro::Task<> _load(bool silent = false);
    void _scheduleRefresh();
    // Drops the action while another runs; reloads silently after it and reports the result.
    QCoro::Task<> _runAction(std::function<QCoro::Task<>()> action, QString successMessage);
    // The dialogs' runner: refuses while busy, returns the success message to the dialog and lets
    // failures reach it.
    QCoro::Task<QString> _runDialogAction(std::function<QCoro::Task<>()> action,
                                          QString successMessage);
    QCoro::Task<> _approvePayment(FinancePaymentModel payment);
    QCoro::Task<> _rejectPayment(FinancePaymentModel payment);
    QCoro::Task<> _openProofPreview(FinancePaymentModel payment);
    QCoro::Task<> _deleteDuesRule(DuesRuleModel rule);
    QCoro::Task<> _deleteContribution(ContributionCampaignModel campaign);
    QCoro::Task<> _setInvoiceFilter(QString filter);
    // The payout actions: the success sentence, or a FinanceException.
    QCoro::Task<QString> _openStripeConnectOnboarding();
    QCoro::Task<QString> _openStripePayoutDashboard();
    QCoro::Task<QString> _refreshStripeConnectStatus();
    QCoro::Task<QString> _deleteStripeConnectAccount();
    // The create and edit dialogs (none: create).
    QCoro::Task<> _openDuesDialog(std::optional<DuesRuleModel> rule);
    QCoro::Task<> _openContributionDialog(std::optional<ContributionCampaignModel> campaign);
    QCoro::Task<bool> _confirmDestructiveAction(QString message, QString title);
    // Asks first; runs `action` through _runAction only once confirmed.
    QCoro::Task<> _confirmThenRun(QString message, QString title,
                                  std::function<QCoro::Task<>()> action, QString successMessage);
    QCoro::Task<std::optional<QString>> _askForReason();

    // The snapshots kept in this process (tests of a fresh process start empty).
    static void clearSnapshots();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Snapshot;
    int layoutBucket() const;
    QCoro::Task<> _bootstrap();
    void _subscribeToAssociationFinanceChanges(const QString &associationId);
    void _unsubscribe();
    void _show(const Snapshot &snapshot);
    void _render();
    QWidget *_buildOverview();
    QWidget *_buildRules();
    QWidget *_buildContributions();
    QWidget *_buildInvoices();
    QWidget *_buildApprovals();
    // The payment methods tab the first time, afterwards none (the tab takes the new settings).
    QWidget *_syncPaymentMethods();

    FinanceService m_service;
    int m_initialTab;
    QTabWidget *m_tabs = nullptr;
    finance_widgets::LazyTabs *m_tabPages = nullptr;
    FinancePageFrame m_frame;
    QPointer<PaymentMethodsTab> m_paymentTab;
    QList<QPointer<QWidget>> m_busyControls;
    QList<QPointer<QWidget>> m_headerControls;
    QList<core::RealtimeChannel *> m_channels;
    bool m_isLoading = true;
    bool m_isBusy = false;
    std::optional<QString> m_errorMessage;
    std::optional<FinanceDashboardData> m_dashboard;
    QList<DuesRuleModel> m_duesRules;
    QList<ContributionCampaignModel> m_campaigns;
    QList<FinanceInvoiceModel> m_invoices;
    QList<FinancePaymentModel> m_pendingApprovals;
    std::optional<AssociationPaymentSettingsModel> m_paymentSettings;
    QString m_invoiceStatusFilter = QStringLiteral("all");
    // The copy of an earlier load on screen, until the page's first load ends.
    std::shared_ptr<const Snapshot> m_shownSnapshot;
    int m_loadsStarted = 0;
    int m_loadsFinished = 0;
    int m_layoutBucket = -1;
    bool m_tabsOnShow = false;
    // Builds the Invoices tab's next batch of cards; set while the tab is being built.
    std::function<void()> m_moreInvoices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The managers' latest payments (approved, waiting or rejected), searched and filtered by status
// on the page; read-only. Opened without data it loads them itself; with data it shows those.
class FinanceRecentTransactionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit FinanceRecentTransactionsPage(QWidget *parent = nullptr);
    FinanceRecentTransactionsPage(QList<FinancePaymentModel> payments, QString currency,
                                  QWidget *parent = nullptr);

    // "all", "approved", "pending_confirmation" or "rejected".
    QString statusFilter() const { return m_filter; }
    void setStatusFilter(const QString &filter);
    void setSearch(const QString &text);
    bool isLoading() const { return m_loading; }

    // The payments passing `filter` and `search` (trimmed, lower-cased, matched against the
    // member's name and e-mail, the payment number, the invoice title and the reference).
    static QList<FinancePaymentModel> filtered(const QList<FinancePaymentModel> &payments,
                                               const QString &filter, const QString &search);

private:
    QCoro::Task<> load();
    void render();
    QWidget *m_body = nullptr;
    QList<FinancePaymentModel> m_payments;
    QString m_currency = QStringLiteral("USD");
    QString m_filter = QStringLiteral("all");
    QString m_search;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class MemberFinancePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabCount = 6;
    enum Tab {
        outstanding = 0,
        contributions = 1,
        pending = 2,
        paid = 3,
        receipts = 4,
        upload = 5
    };

    explicit MemberFinancePage(QWidget *parent = nullptr);
    ~MemberFinancePage() override;

    int currentTab() const;
    bool isBusy() const { return m_isBusy; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<MemberFinanceDashboardData> &dashboard() const { return m_dashboard; }
    int loadsStarted() const { return m_loadsStarted; }
    int channelCount() const { return m_channels.size(); }

    QCoro::Task<> _load(bool silent = false);
    void _scheduleRefresh();
    QCoro::Task<> _startInvoiceStripePayment(FinanceInvoiceModel invoice);
    QCoro::Task<bool> _waitForMemberStripeRefresh(QString invoiceId, int receiptsBefore);
    QCoro::Task<> _prepareContributionPayment(ContributionCampaignModel campaign);
    QCoro::Task<std::optional<qint64>> _askContributionAmount(ContributionCampaignModel campaign);
    QCoro::Task<> _submitProof(FinanceInvoiceModel invoice, QString paymentMethod);

    static void clearSnapshots();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _bootstrap();
    void _subscribeToMemberFinanceChanges(const QString &associationId, const QString &userId);
    void _unsubscribe();
    void _render();
    // The page of `tab`: its first screen only, or all of it; with `into`, the entries after the
    // first screen added to that page.
    QWidget *_buildTab(int tab, bool firstScreen, QWidget *into = nullptr);
    void _setBusy(bool busy);
    // Runs a payment step; failures end in the red snack bar.
    QCoro::Task<> _guarded(std::function<QCoro::Task<>()> step);

    FinanceService m_service;
    QTabWidget *m_tabs = nullptr;
    finance_widgets::LazyTabs *m_tabPages = nullptr;
    FinancePageFrame m_frame;
    QList<QPointer<QWidget>> m_busyControls;
    QList<core::RealtimeChannel *> m_channels;
    bool m_isLoading = true;
    bool m_isBusy = false;
    std::optional<QString> m_errorMessage;
    std::optional<MemberFinanceDashboardData> m_dashboard;
    int m_loadsStarted = 0;
    bool m_builtCompact = false;
    bool m_tabsOnShow = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelmar::finance
