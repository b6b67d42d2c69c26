/*
 * Shows an association's finance data to its managers in six tabs and runs the actions they start
 * there. _bootstrap puts a remembered snapshot on screen if there is one, then _load fetches
 * everything in one answer, _show copies it into the page's fields and _render builds the tabs
 * from those fields. Snapshots sit in two static maps that outlive the page until clearSnapshots
 * empties them. Approvals, rejections, deletions and exports go through _runAction, where m_isBusy
 * stops a second one from starting. The work runs in coroutines, so code after an await checks a
 * QPointer before it touches the page.
 */
#include "features/finance/pages/finance_pages.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "features/billing/pages/paypal_approval_page.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/finance/pages/finance_payment_methods_tab.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace kelmar::finance {

using namespace finance_widgets;

// Actions are named before they are awaited: the compiler mishandles temporaries inside an
// awaited call.
using Action = std::function<QCoro::Task<>()>;

// Holds what one load brought, plus the invoice filter. The filter is part of the value, so the
// same invoices under another filter count as a different snapshot.
struct FinanceCenterPage::Snapshot {
    FinanceDashboardData dashboard;
    QList<DuesRuleModel> duesRules;
    QList<ContributionCampaignModel> campaigns;
    QList<FinanceInvoiceModel> invoices;
    QList<FinancePaymentModel> pendingApprovals;
    std::optional<AssociationPaymentSettingsModel> paymentSettings;
    QString invoiceStatusFilter;

    // Compares member by member, so a field added here joins the "nothing changed" test in _load
    // by itself; its type must have an operator== of its own.
    bool operator==(const Snapshot &) const = default;
};

namespace {

// The map is made on first use and there is one for each S. It holds shared pointers, so clearing
// it does not take a snapshot away from a page that still keeps it in m_shownSnapshot.
template<class S> QHash<QString, std::shared_ptr<S>> &centerByAssociation() {
    static QHash<QString, std::shared_ptr<S>> map;
    return map;
}
// A second key to the same objects: the user id is at hand when the page opens, while the
// association id is known only once the access context has arrived.
template<class S> QHash<QString, std::shared_ptr<S>> &centerByUser() {
    static QHash<QString, std::shared_ptr<S>> map;
    return map;
}

// The last loads shown again on reopening end with the session.
const bool registeredClears = [] {
    // Runs during static initialisation, before any page exists. The lambda touches no map at that
    // point; it only hands over the function that will clear them.
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::FinancePages, [] {
        FinanceCenterPage::clearSnapshots();
        MemberFinancePage::clearSnapshots();
    });
    // The value has no meaning of its own: a namespace-scope constant needs an initialiser, and
    // that is what makes the registration run.
    return true;
}();

const QString kManagerOnly = QStringLiteral(
    "Only the association administrator or treasurer can manage this finance workflow.");

} // namespace

// The order matters: the frame wraps m_tabs, LazyTabs works on both the tab widget and its
// placeholder pages, and _render and _bootstrap use the frame and LazyTabs, so they come last.
FinanceCenterPage::FinanceCenterPage(int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_initialTab(initialTab) {
    setObjectName(QStringLiteral("FinanceCenterPage"));
    auto *exportInvoices =
        actionButton(QStringLiteral("Export invoices"), QStringLiteral("financeExportInvoices"));
    auto *exportLedger =
        actionButton(QStringLiteral("Export ledger"), QStringLiteral("financeExportLedger"));
    // These two buttons live as long as the page, so _render switches them on and off through this
    // list. The buttons inside the tabs are made anew with each rebuild and are kept apart in
    // m_busyControls.
    m_headerControls << exportInvoices << exportLedger;
    connect(exportInvoices, &QPushButton::clicked, this, [this] {
        // Copied at the click, so the export keeps the filter that was chosen then, even if the
        // page's filter changes while it runs.
        const QString filter = m_invoiceStatusFilter;
        // A coroutine lambda reads its captures through the closure object, so the closure must
        // outlive the awaits inside it. _runAction takes the action by value and so keeps it in
        // its own frame until it has finished.
        _runAction(
            [this, filter]() -> QCoro::Task<> { co_await m_service.exportInvoicesCsv(filter); },
            QStringLiteral("The invoice export has been prepared."));
    });
    connect(exportLedger, &QPushButton::clicked, this, [this] {
        _runAction([this]() -> QCoro::Task<> { co_await m_service.exportLedgerCsv(); },
                   QStringLiteral("The ledger export has been prepared."));
    });
    auto *shell = new MeetingsShell(QStringLiteral("Association Finance Center"), {},
                                    {exportInvoices, exportLedger});
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("financeCenterTabs"));
    m_tabs->setUsesScrollButtons(true);
    // The position of a title is its tab's index. The switch below, the test for index 3 and the
    // overview's jumps to 4 and 5 rely on this order, so a tab inserted in the middle means
    // changing them too.
    for (const char *title :
         {"Overview", "Dues Rules", "Contributions", "Invoices", "Approvals", "Payment Methods"})
        m_tabs->addTab(new QWidget, QLatin1String(title));
    m_tabs->setCurrentIndex(clampTab(initialTab));
    m_frame = buildFinancePageFrame(this, shell, m_tabs, [this] { _load(true); });
    // The first callback makes a tab's content from the page's current fields. The second looks at
    // the tab widget's page at that index, so it has to run after the built content is in its
    // scroll area.
    m_tabPages = new LazyTabs(
        m_tabs,
        [this](int index, bool) -> QWidget * {
            switch (index) {
            case 0:
                return _buildOverview();
            case 1:
                return _buildRules();
            case 2:
                return _buildContributions();
            case 3:
                // Dropped before the build, so that the callback picked up below belongs to the
                // list just built and not to an earlier one.
                m_moreInvoices = nullptr;
                return _buildInvoices();
            case 4:
                return _buildApprovals();
            default:
                return _syncPaymentMethods();
            }
        },
        [this](int index) {
            auto *area = qobject_cast<QScrollArea *>(m_tabs->widget(index));
            if (index != 3 || !area || !m_moreInvoices)
                return;
            QScrollBar *bar = area->verticalScrollBar();
            // The callback moves into the closure, and each connection below gets its own copy of
            // that closure. With the scroll area as context, both connections end when a rebuild
            // deletes the area.
            auto grow = [bar, more = std::move(m_moreInvoices)] {
                // True within one page step of the end: with a maximum of 1000 and a page step of
                // 300, from 700 on. When everything fits, the maximum is 0 and the test holds at
                // once, so a short list grows without scrolling.
                if (bar->value() >= bar->maximum() - bar->pageStep())
                    more();
            };
            connect(bar, &QScrollBar::valueChanged, area, grow);
            // Added rows lengthen the range without moving the bar, so valueChanged alone would
            // stop after one step; this signal repeats the test until the view is filled.
            connect(bar, &QScrollBar::rangeChanged, area, grow);
            // A moved-from std::function is left in an unspecified state. Setting it to null keeps
            // the test above reliable for the next placement.
            m_moreInvoices = nullptr;
        });
    _render();
    _bootstrap();
}

// The channels are closed here because their callback captures this and would schedule a refresh
// on a page that is gone.
FinanceCenterPage::~FinanceCenterPage() {
    *m_alive = false;
    _unsubscribe();
}

void FinanceCenterPage::clearSnapshots() {
    centerByAssociation<Snapshot>().clear();
    centerByUser<Snapshot>().clear();
}

int FinanceCenterPage::currentTab() const {
    return m_tabs->currentIndex();
}

void FinanceCenterPage::setCurrentTab(int index) {
    m_tabs->setCurrentIndex(clampTab(index));
}

// Also takes over the snapshot's invoice filter, so a page reopened from memory asks for the same
// status in its next load. It leaves m_shownSnapshot alone: a caller that wants the next load
// compared with this snapshot has to set it.
void FinanceCenterPage::_show(const Snapshot &s) {
    m_dashboard = s.dashboard;
    m_duesRules = s.duesRules;
    m_campaigns = s.campaigns;
    m_invoices = s.invoices;
    m_pendingApprovals = s.pendingApprovals;
    m_paymentSettings = s.paymentSettings;
    m_invoiceStatusFilter = s.invoiceStatusFilter;
    m_isLoading = false;
    m_errorMessage.reset();
    _render();
}

// Contains no await itself and is a plain function that returns the task of startFinancePage.
// Everything up to the return therefore runs inside the constructor, and a remembered snapshot is
// in the fields before the page is first shown.
QCoro::Task<> FinanceCenterPage::_bootstrap() {
    std::shared_ptr<Snapshot> byUser;
    if (const auto user = service_support::signedInUserId(nullptr))
        byUser = centerByUser<Snapshot>().value(*user);
    // Until the first load ends, the tabs not on screen wait: their building would hold up the
    // load's answers.
    m_tabPages->setHeld(true);
    if (byUser) {
        _show(*byUser);
        // Kept for two later tests: adopt compares the pointer to avoid drawing the same data
        // twice, and the first quiet load compares the contents.
        m_shownSnapshot = byUser;
    }
    FinancePageStart steps;
    steps.managerExpected = true;
    // Called with the caller's access context; the result says whether a snapshot is on screen.
    // The association's copy comes first and the user's copy stands in if there is none. Both may
    // be null, and then the answer is false.
    steps.adopt = [this, byUser](const FinanceAccessContext &context) {
        if (context.canManageFinance()) {
            const std::shared_ptr<Snapshot> s =
                centerByAssociation<Snapshot>().value(context.associationId, byUser);
            // The user's copy may already be the association's, on screen.
            if (s && s != m_shownSnapshot) {
                _show(*s);
                m_shownSnapshot = s;
            }
            return bool(s);
        }
        // With nothing to compare against, the next load goes through _show even if it brings the
        // same data.
        m_shownSnapshot.reset();
        // Another role never sees a manager's snapshot.
        m_dashboard.reset();
        m_duesRules.clear();
        m_campaigns.clear();
        m_invoices.clear();
        m_pendingApprovals.clear();
        m_paymentSettings.reset();
        // Without a dashboard _render picks between loading and error by this flag, so it has to
        // be set before the call or the error panel would appear.
        m_isLoading = true;
        _render();
        return false;
    };
    steps.subscribe = [this](const FinanceAccessContext &context) {
        _subscribeToAssociationFinanceChanges(context.associationId);
    };
    steps.load = [this](bool silent) {
        return _load(silent);
    };
    return startFinancePage(this, m_service, m_frame.refresh, false, std::move(steps));
}

// With silent set, what is on screen stays until the answer arrives. A load that is not silent
// shows the loading panel only if there is no dashboard yet, since _render looks at m_isLoading in
// that case alone. Failures end up in m_errorMessage and are not thrown on, so a caller that
// awaits this cannot tell them from success.
QCoro::Task<> FinanceCenterPage::_load(bool silent) {
    QPointer<FinanceCenterPage> self(this);
    ++m_loadsStarted;
    if (!silent) {
        m_isLoading = true;
        m_errorMessage.reset();
        _render();
    }
    // The reads run on a copy of the service: the page may be closed before they answer.
    const FinanceService service = m_service;
    const QString filter = m_invoiceStatusFilter;
    try {
        // One load: the caller, the automation, then every read at once.
        FinanceCenterData data = co_await service.fetchFinanceCenter(filter);
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->duesRules = std::move(data.duesRules);
        snapshot->campaigns = std::move(data.campaigns);
        snapshot->invoices = std::move(data.invoices);
        snapshot->pendingApprovals = std::move(data.pendingApprovals);
        // The dashboard's payment settings are the tab's: one read for both.
        snapshot->paymentSettings = data.dashboard.settings;
        // Up to here only locals were touched. If the page was closed during the read, the answer
        // is dropped and does not reach the maps either.
        if (!self)
            co_return;
        // Moved only now, because the settings were copied out of the dashboard a few lines above.
        snapshot->dashboard = std::move(data.dashboard);
        snapshot->invoiceStatusFilter = m_invoiceStatusFilter;
        // A quiet first load that finds what an earlier one left on screen builds nothing again.
        const bool unchanged = silent && m_shownSnapshot && *m_shownSnapshot == *snapshot;
        // The comparison serves one load. From the next one on there is no shown snapshot, so
        // _show runs whatever the data, including the reload after each action.
        m_shownSnapshot.reset();
        if (!unchanged)
            _show(*snapshot);
        m_tabPages->setHeld(false);
        // Both maps receive the same pointer. The test in adopt depends on it: equal pointers mean
        // that the user's copy and the association's are one and already drawn.
        centerByAssociation<Snapshot>().insert(snapshot->dashboard.context.associationId, snapshot);
        if (const auto user = service_support::signedInUserId(nullptr))
            centerByUser<Snapshot>().insert(*user, snapshot);
    } catch (const FinanceException &e) {
        // A refusal may come from a role or association changed since the caller was read.
        FinanceService::forgetSessionReads();
        if (!self)
            co_return;
        m_shownSnapshot.reset();
        m_isLoading = false;
        // m_dashboard is not cleared, so after a failed reload the tabs stay up with the earlier
        // data. The message reaches the screen only when there is no dashboard to show.
        m_errorMessage = e.message();
        _render();
        m_tabPages->setHeld(false);
    } catch (...) {
        FinanceService::forgetSessionReads();
        if (!self)
            co_return;
        m_shownSnapshot.reset();
        m_isLoading = false;
        m_errorMessage =
            QStringLiteral("We could not open the finance center right now. Please try again "
                           "shortly.");
        _render();
        m_tabPages->setHeld(false);
    }
    // Reached after success and failure alike, but not when the page has gone. While the page
    // lives, a difference from m_loadsStarted means that a load is under way.
    ++m_loadsFinished;
}

void FinanceCenterPage::_unsubscribe() {
    closeChannels(m_channels);
}

// Closes the earlier channels first, so a change of association leaves none open for the old one.
// For association "a1" and table dues_rules the channel is "finance_a1_dues_rules" and its filter
// "association_id=eq.a1", which limits events to that association's rows.
void FinanceCenterPage::_subscribeToAssociationFinanceChanges(const QString &associationId) {
    _unsubscribe();
    QList<ChannelWatch> watches;
    for (const char *table :
         {"dues_rules", "contribution_campaigns", "member_invoices", "member_payments",
          "payment_proofs", "payment_receipts", "association_payment_settings",
          "association_payment_accounts", "finance_ledger_entries", "association_platform_fees"})
        watches << ChannelWatch{
            QStringLiteral("finance_") + associationId + QLatin1Char('_') + QLatin1String(table),
            QLatin1String(table), QStringLiteral("association_id=eq.") + associationId};
    m_channels = openChannels(watches, this, [this] { _scheduleRefresh(); });
}

// Starting the timer again pushes its end back, so several tables changing in quick succession
// lead to one refresh instead of one per event.
void FinanceCenterPage::_scheduleRefresh() {
    m_frame.debounce->start(FinanceTimings::debounce);
}

// Runs one action, reloads quietly and reports the outcome in a snack bar. A second call while one
// is running returns without a word. There is no await between the test of m_isBusy and setting
// it, so two clicks cannot both get through.
QCoro::Task<> FinanceCenterPage::_runAction(std::function<QCoro::Task<>()> action,
                                            QString successMessage) {
    if (m_isBusy)
        co_return;
    QPointer<FinanceCenterPage> self(this);
    m_isBusy = true;
    _render();
    try {
        co_await action();
        // Skipped if the action throws, since control then goes to a handler below. A reload that
        // fails is dealt with inside _load, so the action is still reported as done.
        if (self)
            co_await _load(true);
        if (self)
            showFinanceSnackBar(this, successMessage, FinanceSnackKind::success);
    } catch (const FinanceException &e) {
        if (self) {
            const QString message = e.message().trimmed();
            // Compared in lower case and after trimming, so the spelling of capitals in the
            // message does not matter. This one answer is shown as a notice in fixed wording, not
            // as an error.
            if (message.toLower() == QLatin1String("online payment is not available yet."))
                showFinanceSnackBar(this, QStringLiteral("Online payment is not available yet."),
                                    FinanceSnackKind::notice);
            else
                showFinanceSnackBar(this, message, FinanceSnackKind::error);
        }
    } catch (...) {
        if (self)
            showFinanceSnackBar(this,
                                QStringLiteral("We could not complete that finance action right "
                                               "now. Please try again."),
                                FinanceSnackKind::error);
    }
    if (!self)
        co_return;
    m_isBusy = false;
    // Needed even after a successful reload: that one drew the tabs while m_isBusy was still true,
    // so their buttons were built disabled.
    _render();
}

// The counterpart of _runAction for callers that show the outcome themselves: the success text is
// returned and failures are thrown. Being busy is therefore an exception here, where _runAction
// just returns.
QCoro::Task<QString> FinanceCenterPage::_runDialogAction(std::function<QCoro::Task<>()> action,
                                                         QString successMessage) {
    if (m_isBusy)
        throw FinanceException(
            QStringLiteral("Another finance action is already in progress. Please wait a moment."));
    QPointer<FinanceCenterPage> self(this);
    m_isBusy = true;
    _render();
    try {
        co_await action();
        if (self)
            co_await _load(true);
    } catch (...) {
        // The busy state is lifted before the exception travels on; otherwise every later action
        // would be turned away.
        if (self) {
            m_isBusy = false;
            _render();
        }
        throw;
    }
    if (self) {
        m_isBusy = false;
        _render();
    }
    co_return successMessage;
}

// Returns true only if the dialog closed with a value that reads as true. No navigator, Cancel and
// a dialog closed without a value all give false, because an invalid QVariant converts to false.
QCoro::Task<bool> FinanceCenterPage::_confirmDestructiveAction(QString message, QString title) {
    auto *navigator = core::AppNavigator::of(this);
    if (!navigator)
        co_return false;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeDeleteDialog"));
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(textLabel(title, QStringLiteral("financeDialogTitle"), 18, true));
    layout->addWidget(textLabel(message, QStringLiteral("financeDialogMessage")));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("financeDeleteField"));
    field->setPlaceholderText(QStringLiteral("Type DELETE to continue"));
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    auto *cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
    auto *go = actionButton(QStringLiteral("Continue"), QStringLiteral("financeDialogContinue"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    layout->addLayout(buttons);
    QPointer<core::AppNavigator> nav(navigator);
    connect(cancel, &QPushButton::clicked, content, [nav] {
        if (nav)
            nav->pop(false);
    });
    // The text is judged at the click and not while typing. Text that does not pass closes the
    // dialog with false, just as Cancel does, so the user has to start the deletion again.
    connect(go, &QPushButton::clicked, content, [nav, field] {
        if (nav)
            nav->pop(financeDeleteConfirmed(field->text()));
    });
    const QVariant result = co_await navigator->showDialog(content);
    co_return result.toBool();
}

// Tells two cases apart: no value means that nobody decided to reject, while an empty string means
// that Reject was pressed with nothing written.
QCoro::Task<std::optional<QString>> FinanceCenterPage::_askForReason() {
    auto *navigator = core::AppNavigator::of(this);
    if (!navigator)
        co_return std::nullopt;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeRejectDialog"));
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(textLabel(QStringLiteral("Reject payment"),
                                QStringLiteral("financeDialogTitle"), 18, true));
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("financeReasonField"));
    field->setPlaceholderText(QStringLiteral("Tell the member what needs correction."));
    field->setAccessibleName(QStringLiteral("Rejection reason"));
    field->setFixedHeight(96);
    layout->addWidget(textLabel(QStringLiteral("Rejection reason"), {}));
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    auto *cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
    auto *reject = actionButton(QStringLiteral("Reject"), QStringLiteral("financeDialogReject"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(reject);
    layout->addLayout(buttons);
    QPointer<core::AppNavigator> nav(navigator);
    connect(cancel, &QPushButton::clicked, content, [nav] {
        if (nav)
            nav->pop();
    });
    connect(reject, &QPushButton::clicked, content, [nav, field] {
        if (nav)
            nav->pop(field->toPlainText().trimmed());
    });
    const QVariant result = co_await navigator->showDialog(content);
    // Cancel pops without a value, which arrives as an invalid QVariant. A blank reason is still a
    // valid QVariant holding an empty string, so it passes this test and is returned.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// Nothing is awaited before _runAction, so the page is still there when the action starts.
// _rejectPayment waits for a dialog first and has to check.
QCoro::Task<> FinanceCenterPage::_approvePayment(FinancePaymentModel payment) {
    const QString id = payment.id;
    const Action approve = [this, id]() -> QCoro::Task<> {
        co_await m_service.approvePayment(id);
    };
    const QString done = QStringLiteral("The payment was approved and the receipt is ready.");
    co_await _runAction(approve, done);
}

QCoro::Task<> FinanceCenterPage::_rejectPayment(FinancePaymentModel payment) {
    QPointer<FinanceCenterPage> self(this);
    const std::optional<QString> reason = co_await _askForReason();
    // Leaves before the busy state is touched, so a cancelled rejection causes neither a redraw
    // nor a reload. An empty reason counts as given and goes on to the service.
    if (!self || !reason)
        co_return;
    const QString id = payment.id, why = *reason;
    const Action reject = [this, id, why]() -> QCoro::Task<> {
        co_await m_service.rejectPayment(id, why);
    };
    const QString done = QStringLiteral("The payment was rejected and the member was notified.");
    co_await _runAction(reject, done);
}

// Reads without changing anything, so it goes round _runAction: it works while another action is
// busy and triggers no reload.
QCoro::Task<> FinanceCenterPage::_openProofPreview(FinancePaymentModel payment) {
    QPointer<FinanceCenterPage> self(this);
    try {
        const auto preview = co_await m_service.fetchLatestProofPreview(payment.id);
        if (!self)
            co_return;
        if (!preview) {
            showFinanceSnackBar(this,
                                QStringLiteral("No proof file is available for this payment yet."),
                                FinanceSnackKind::error);
            co_return;
        }
        co_await showProofPreview(this, *preview);
    } catch (const FinanceException &e) {
        if (self)
            showFinanceSnackBar(this, e.message(), FinanceSnackKind::error);
    } catch (...) {
        if (self)
            showFinanceSnackBar(this,
                                QStringLiteral("We could not open this payment proof right now. "
                                               "Please try again."),
                                FinanceSnackKind::error);
    }
}

// The dialog is open before m_isBusy is set, so the page stays usable while the user decides. If
// another action is running when the user confirms, _runAction returns and nothing is deleted.
QCoro::Task<> FinanceCenterPage::_confirmThenRun(QString message, QString title,
                                                 std::function<QCoro::Task<>()> action,
                                                 QString successMessage) {
    QPointer<FinanceCenterPage> self(this);
    const bool confirmed = co_await _confirmDestructiveAction(message, title);
    if (!self || !confirmed)
        co_return;
    co_await _runAction(action, successMessage);
}

// Not a coroutine itself: rule is gone as soon as this returns, while the dialog is still open.
// The action therefore captures a copy of the id, and the texts are passed on by value.
QCoro::Task<> FinanceCenterPage::_deleteDuesRule(DuesRuleModel rule) {
    const QString id = rule.id;
    return _confirmThenRun(
        QStringLiteral("Delete \"") + rule.title +
            QStringLiteral("\" only if it was created by mistake and has no finance history yet."),
        QStringLiteral("Delete dues rule"),
        [this, id]() -> QCoro::Task<> { co_await m_service.deleteDuesRule(id); },
        QStringLiteral("The dues rule was deleted successfully."));
}

QCoro::Task<> FinanceCenterPage::_deleteContribution(ContributionCampaignModel campaign) {
    const QString id = campaign.id;
    return _confirmThenRun(
        QStringLiteral("Delete \"") + campaign.title +
            QStringLiteral("\" only if it was created in error and has no finance history yet."),
        QStringLiteral("Delete contribution"),
        [this, id]() -> QCoro::Task<> { co_await m_service.deleteContributionCampaign(id); },
        QStringLiteral("The contribution campaign was deleted successfully."));
}

// The filter is set first because _load reads it from the page. The load is silent, so the old
// list stays visible until the new one arrives.
QCoro::Task<> FinanceCenterPage::_setInvoiceFilter(QString filter) {
    m_invoiceStatusFilter = filter;
    co_await _load(true);
}

// A failed sync is thrown to the caller and skips the reload. The text is returned even if the
// page closed meanwhile, as it needs nothing from the page.
QCoro::Task<QString> FinanceCenterPage::_refreshStripeConnectStatus() {
    QPointer<FinanceCenterPage> self(this);
    co_await m_service.syncStripeConnectAccountStatus();
    if (self)
        co_await _load(true);
    co_return QStringLiteral("Stripe payout status refreshed.");
}

QCoro::Task<QString> FinanceCenterPage::_openStripeConnectOnboarding() {
    QPointer<FinanceCenterPage> self(this);
    const QJsonObject reply = co_await m_service.createOrResumeStripeConnectOnboarding();
    // A missing key reads as an empty string, so a reply that carries only dashboardUrl falls
    // through to the second lookup and opens that address instead.
    QString address = reply.value(QLatin1String("onboardingUrl")).toString().trimmed();
    if (address.isEmpty())
        address = reply.value(QLatin1String("dashboardUrl")).toString().trimmed();
    // self is tested before this is used. A closed page then takes the same way out as a missing
    // navigator or an empty address: the exception below.
    core::AppNavigator *navigator = self ? core::AppNavigator::of(this) : nullptr;
    if (!navigator || address.isEmpty())
        throw FinanceException(
            QStringLiteral("We could not open Stripe payout setup right now. Please try again."));
    auto *checkout = new PayPalApprovalPage(QUrl(address), QStringLiteral("stripe_connect"),
                                            QStringLiteral("Stripe payout setup"));
    const QVariant closed = co_await navigator->push(checkout);
    if (!self)
        co_return QString();
    // The account may have changed while the page was open, so its state is read again before the
    // result is reported. The text this returns is dropped in favour of the one below, but an
    // exception from it replaces that text.
    co_await _refreshStripeConnectStatus();
    co_return closed.isValid() && closed.toBool()
        ? QStringLiteral("Stripe setup returned to Kelmar successfully.")
        : QStringLiteral("Stripe payout management was opened successfully.");
}

// Unlike the onboarding, this accepts dashboardUrl alone and ignores the value with which the
// opened page closes.
QCoro::Task<QString> FinanceCenterPage::_openStripePayoutDashboard() {
    QPointer<FinanceCenterPage> self(this);
    const QJsonObject reply = co_await m_service.createStripeConnectDashboardLink();
    const QString address = reply.value(QLatin1String("dashboardUrl")).toString().trimmed();
    core::AppNavigator *navigator = self ? core::AppNavigator::of(this) : nullptr;
    if (!navigator || address.isEmpty())
        throw FinanceException(
            QStringLiteral("We could not open the Stripe payout dashboard right now."));
    auto *payouts = new PayPalApprovalPage(QUrl(address), QStringLiteral("stripe_connect"),
                                           QStringLiteral("Stripe payouts"));
    co_await navigator->push(payouts);
    if (!self)
        co_return QString();
    co_await _refreshStripeConnectStatus();
    co_return QStringLiteral("Stripe payout dashboard opened successfully.");
}

QCoro::Task<QString> FinanceCenterPage::_deleteStripeConnectAccount() {
    QPointer<FinanceCenterPage> self(this);
    co_await m_service.deleteStripeConnectAccount();
    if (self)
        co_await _load(true);
    co_return QStringLiteral(
        "Stripe payout account deleted. You can start a fresh setup any time.");
}

// Brings the screen in line with the fields and can be called at any time. It ends in one of four
// ways: loading panel, error panel, tabs left for later because the page is hidden, or tabs
// rebuilt and shown.
void FinanceCenterPage::_render() {
    for (const QPointer<QWidget> &w : std::as_const(m_headerControls))
        if (w)
            w->setEnabled(!m_isBusy);
    // The buttons listed here belong to the tabs about to be replaced; the builders add the new
    // ones.
    m_busyControls.clear();
    if (!m_dashboard) {
        // Builds still waiting would read m_dashboard, which is empty here.
        m_tabPages->cancel();
        if (m_isLoading) {
            m_frame.stack->setCurrentIndex(0);
            return;
        }
        auto *panel = new BillingErrorState(
            QStringLiteral("Finance center unavailable"),
            m_errorMessage.value_or(QStringLiteral(
                "We could not open the finance center right now. Please try again.")));
        panel->setObjectName(QStringLiteral("financeCenterError"));
        // The new panel takes the old one's place in the stack before the old one is released.
        // Deletion waits for the event loop, so a signal handler of the old panel that led here
        // can still finish.
        m_frame.stack->replaceWidget(m_frame.panel, panel);
        m_frame.panel->deleteLater();
        m_frame.panel = panel;
        m_frame.stack->setCurrentWidget(panel);
        return;
    }
    // A hidden page builds its tabs once shown: built at the size it has before its layout places
    // it, they would only be built again for the width it is shown at.
    m_tabsOnShow = !isVisible();
    if (m_tabsOnShow) {
        m_tabPages->cancel();
        return;
    }
    // Remembers the layout that the tabs are now built for; resizeEvent measures later widths
    // against it.
    m_layoutBucket = layoutBucket();
    m_tabPages->rebuild();
    m_frame.stack->setCurrentWidget(m_tabs);
}

// Packs both column counts into one number: 3 card columns and 2 action columns give 32. The
// result is unambiguous as long as there are fewer than ten action columns.
int FinanceCenterPage::layoutBucket() const {
    return overviewCardColumns(width()) * 10 + overviewActionColumns(width());
}

// Qt has already marked the widget visible when this event arrives, so _render now gets past its
// visibility test and builds the tabs.
void FinanceCenterPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_tabsOnShow)
        _render();
}

// Dragging the window edge sends many of these events, but a rebuild follows only when a column
// count changes. Before the first data there are no tabs to lay out, so nothing is done.
void FinanceCenterPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The tabs are laid out for the width's breakpoints; crossing one lays them out again.
    if (m_dashboard && layoutBucket() != m_layoutBucket)
        _render();
}

// Needs m_dashboard to be set; _render sees to that by cancelling builds when it is empty. The
// reference d serves the build only and must not be captured by a button's lambda, because _show
// replaces the dashboard.
QWidget *FinanceCenterPage::_buildOverview() {
    const FinanceDashboardData &d = *m_dashboard;
    const QString currency = d.context.currency;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("financeOverviewTab"));
    auto *layout = new QVBoxLayout(page);
    const QList<MetricCardData> cards = financeOverviewCards(d);
    const int columns = overviewCardColumns(width());
    auto *grid = new QGridLayout;
    // Fills the grid row by row: with 3 columns, card 4 lands in row 1, column 1, counted from 0.
    // The column count is a divisor and must be at least 1, as must perRow below.
    for (int i = 0; i < cards.size(); ++i)
        grid->addWidget(metricCard(cards[i]), i / columns, i % columns);
    layout->addLayout(grid);

    auto *health = new QWidget;
    health->setObjectName(QStringLiteral("financeHealthPanel"));
    auto *healthLayout = new QVBoxLayout(health);
    healthLayout->addWidget(textLabel(QStringLiteral("Finance health summary"), {}, 16, true));
    healthLayout->addWidget(textLabel(d.healthText, QStringLiteral("financeHealthText")));
    auto *actions = new QGridLayout;
    const QList<std::pair<QString, std::function<void()>>> quick{
        {QStringLiteral("Create dues"),
         [this] {
             _openDuesDialog(std::nullopt);
         }},
        {QStringLiteral("Create contribution"),
         [this] {
             _openContributionDialog(std::nullopt);
         }},
        {QStringLiteral("Confirm payments"),
         [this] {
             m_tabs->setCurrentIndex(4);
         }},
        {QStringLiteral("Configure methods"), [this] {
             m_tabs->setCurrentIndex(5);
         }}};
    const int perRow = overviewActionColumns(width());
    for (int i = 0; i < quick.size(); ++i) {
        auto *b = actionButton(quick[i].first, QStringLiteral("financeQuick") + QString::number(i));
        connect(b, &QPushButton::clicked, this, quick[i].second);
        m_busyControls << b;
        // A render can fall in the middle of an action, so a new button takes its state from
        // m_isBusy instead of starting out enabled.
        b->setEnabled(!m_isBusy);
        actions->addWidget(b, i / perRow, i % perRow);
    }
    healthLayout->addLayout(actions);
    layout->addWidget(surface(health));

    if (!d.recentPayments.isEmpty()) {
        auto *recent = new QWidget;
        auto *recentLayout = new QVBoxLayout(recent);
        recentLayout->addWidget(textLabel(QStringLiteral("Recent transactions"), {}, 16, true));
        for (const FinancePaymentModel &p : d.recentPayments)
            recentLayout->addWidget(paymentRow(p, currency));
        auto *all = actionButton(QStringLiteral("View all"), QStringLiteral("financeViewAll"));
        // The navigator is looked up at the click, not at the build, and the push is not awaited
        // because nothing here depends on how that page closes.
        connect(all, &QPushButton::clicked, this, [this] {
            if (auto *nav = core::AppNavigator::of(this))
                nav->push(new FinanceRecentTransactionsPage);
        });
        recentLayout->addWidget(all);
        layout->addWidget(surface(recent));
    }
    layout->addStretch();
    return page;
}

// Returns the widget on the first call and nullptr afterwards, which tells the tab builder that
// there is nothing new to place. Keeping the widget lets the tab survive rebuilds along with
// whatever state it holds.
QWidget *FinanceCenterPage::_syncPaymentMethods() {
    const AssociationPaymentSettingsModel settings =
        m_paymentSettings ? *m_paymentSettings : m_dashboard->settings;
    // The tab outlives the center's reloads: once made, it only takes the new settings.
    if (m_paymentTab) {
        m_paymentTab->setSettings(settings);
        return nullptr;
    }
    QPointer<FinanceCenterPage> self(this);
    // Its actions reach the center only while it lives.
    auto bound = [self](QCoro::Task<QString> (FinanceCenterPage::*run)()) -> PayoutAction {
        return [self, run]() -> QCoro::Task<QString> {
            if (!self)
                throw FinanceException(QStringLiteral(
                    "We could not complete the Stripe payout action right now. Please try again."));
            // The captures are last read here, before the first suspension, so the running action
            // no longer needs its closure once the step has started.
            auto stepTask = (self.data()->*run)();
            co_return co_await stepTask;
        };
    };
    m_paymentTab = new PaymentMethodsTab(
        settings, PayoutActions{bound(&FinanceCenterPage::_openStripeConnectOnboarding),
                                bound(&FinanceCenterPage::_refreshStripeConnectStatus),
                                bound(&FinanceCenterPage::_openStripePayoutDashboard),
                                bound(&FinanceCenterPage::_deleteStripeConnectAccount)});
    return m_paymentTab;
}

} // namespace kelmar::finance
