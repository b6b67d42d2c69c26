/*
 * Shows a signed-in member their dues, contributions, payments and receipts on six tabs, all drawn
 * from one record held in m_dashboard. _load fetches that record, keeps a copy per user in a map
 * shared by the pages, and calls _render, which picks the loading panel, the error panel or the
 * tabs; _buildTab then makes the widgets of one tab. Realtime channels lead to further loads
 * through a debounce. Paying, contributing and uploading a proof each run as a step inside
 * _guarded while m_isBusy is set, then reload silently and switch to the tab where the result
 * appears. These methods are coroutines and the page can be deleted while one is suspended, so
 * code after a co_await checks a QPointer before touching members.
 */
#include "core/widgets/busy_spinner.h"
#include "features/finance/pages/finance_pages.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/services/service_support.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "features/billing/pages/paypal_approval_page.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/services/finance_receipt_service.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <limits>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

// The map outlives the pages: a page opened later for the same user can show the kept dashboard at
// once while fresh data is fetched. It is keyed by user id, so one member's figures are not shown
// to another who signs in on the same device. The reference is to the map itself, so callers
// change the shared copy.
QHash<QString, MemberFinanceDashboardData> &memberByUser() {
    static QHash<QString, MemberFinanceDashboardData> map;
    return map;
}

const QString kPaymentStepFailed =
    QStringLiteral("We could not complete this payment step right now. Please try again.");

std::optional<double> decimalOf(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// The order matters here: the frame and m_tabPages must exist before _render uses them, and
// _render puts up a first panel before _bootstrap looks for kept data and starts the page.
MemberFinancePage::MemberFinancePage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MemberFinancePage"));
    auto *shell = new MeetingsShell(QStringLiteral("My Dues & Payments"), {}, {});
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("memberFinanceTabs"));
    m_tabs->setUsesScrollButtons(true);
    // These titles follow the order of the tab constants (outstanding, contributions, pending,
    // paid, receipts, upload). _buildTab indexes its object names and empty texts by the same
    // numbers, and other methods pass the constants to setCurrentIndex, so a new or moved tab must
    // change in all of these places. The widgets added here are empty placeholders.
    for (const char *title :
         {"Outstanding", "Contributions", "Pending", "Paid", "Receipts", "Upload"})
        m_tabs->addTab(new QWidget, QLatin1String(title));
    m_frame = buildFinancePageFrame(this, shell, m_tabs, [this] { _load(true); });
    // The first callback makes a tab's page, either its first screenful or the whole of it. The
    // last one receives a page already made and adds the remaining entries to it, through the
    // third argument of _buildTab.
    m_tabPages = new LazyTabs(
        m_tabs, [this](int index, bool firstScreen) { return _buildTab(index, firstScreen); }, {},
        [this](int index, QWidget *page) { _buildTab(index, false, page); });
    _render();
    _bootstrap();
}

// Closing the channels here stops the subscriptions opened for this page, whose callback would
// otherwise call _scheduleRefresh on it.
MemberFinancePage::~MemberFinancePage() {
    *m_alive = false;
    _unsubscribe();
}

// Empties the kept dashboards of every user. A page that is open keeps its own m_dashboard and
// goes on showing it until its next load.
void MemberFinancePage::clearSnapshots() {
    memberByUser().clear();
}

// Finishes what _render put off while the page was hidden. By the time a show event arrives Qt
// already reports the widget as visible, so this call builds the tabs and clears m_tabsOnShow.
void MemberFinancePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_tabsOnShow)
        _render();
}

void MemberFinancePage::resizeEvent(QResizeEvent *event) {
    // Only a change of side costs a rebuild: going from 900 to 750 pixels does nothing, going from
    // 750 to 650 renders again. The width is that of the whole window, the same measure _render
    // stores in m_builtCompact.
    QWidget::resizeEvent(event);
    // Cards are laid out for narrow windows below 700 pixels; crossing it lays them out again.
    if (m_dashboard && (window()->width() < 700) != m_builtCompact)
        _render();
}

int MemberFinancePage::currentTab() const {
    return m_tabs->currentIndex();
}

// Shows the kept dashboard if there is one, then hands the rest of the start to startFinancePage
// as three callbacks. This is an ordinary function that returns the task, not a coroutine, so its
// locals are gone once it returns; that is why the callbacks hold showKept by value and not by
// reference.
QCoro::Task<> MemberFinancePage::_bootstrap() {
    // Puts a kept dashboard on screen and tells whether there was one. Without a snapshot it
    // changes nothing, so the loading panel or an earlier dashboard stays as it was.
    const auto showKept = [this](const QString &userId) {
        if (!memberByUser().contains(userId))
            return false;
        m_dashboard = memberByUser().value(userId);
        m_isLoading = false;
        m_errorMessage.reset();
        _render();
        return true;
    };
    const auto user = service_support::signedInUserId(nullptr);
    const bool cached = user && showKept(*user);
    FinancePageStart steps;
    // The same lookup with the user id from the resolved access context, which covers the case
    // where the signed-in id was not available above or had no snapshot.
    steps.adopt = [showKept](const FinanceAccessContext &context) {
        return showKept(context.userId);
    };
    steps.subscribe = [this](const FinanceAccessContext &context) {
        _subscribeToMemberFinanceChanges(context.associationId, context.userId);
    };
    steps.load = [this](bool silent) {
        return _load(silent);
    };
    return startFinancePage(this, m_service, m_frame.refresh, cached, std::move(steps));
}

// Fetches the dashboard and renders the outcome. A silent load leaves the screen alone until the
// answer is in; a loud one sets the loading state first, though the loading panel appears only
// while there is no dashboard yet. It catches every exception itself, so a caller that awaits it
// sees no error and must look at m_dashboard to learn what changed. A failed load keeps the
// earlier dashboard.
QCoro::Task<> MemberFinancePage::_load(bool silent) {
    QPointer<MemberFinancePage> self(this);
    ++m_loadsStarted;
    if (!silent) {
        m_isLoading = true;
        m_errorMessage.reset();
        _render();
    }
    try {
        // A copy kept in the coroutine's own frame, so the service object being awaited does not
        // disappear with the page if the page is deleted during the fetch.
        const FinanceService service = m_service;
        MemberFinanceDashboardData data = co_await service.fetchMemberFinanceDashboard();
        if (!self)
            co_return;
        // The snapshot has to be stored before the next line moves the data away.
        memberByUser().insert(data.context.userId, data);
        m_dashboard = std::move(data);
        m_isLoading = false;
        m_errorMessage.reset();
    } catch (const FinanceException &e) {
        // Done before the page check, so the session reads are forgotten after a failure even when
        // this page has already gone. The handler below does the same.
        FinanceService::forgetSessionReads();
        if (!self)
            co_return;
        m_isLoading = false;
        m_errorMessage = e.message();
    } catch (...) {
        FinanceService::forgetSessionReads();
        if (!self)
            co_return;
        m_isLoading = false;
        m_errorMessage = QStringLiteral(
            "We could not open your payments right now. Please try again in a moment.");
    }
    // With a dashboard in hand _render goes on showing the tabs and ignores m_errorMessage, so a
    // failed refresh in the background does not replace figures the member is reading. The message
    // appears only when nothing has ever been loaded.
    _render();
}

void MemberFinancePage::_unsubscribe() {
    closeChannels(m_channels);
}

void MemberFinancePage::_subscribeToMemberFinanceChanges(const QString &associationId,
                                                         const QString &userId) {
    // Closes the channels of an earlier subscription first, so subscribing again replaces them and
    // one database change does not reach the page twice.
    _unsubscribe();
    QList<ChannelWatch> watches;
    // One channel per table, limited to this member's rows. For user u1 the first is named
    // member_finance_u1_member_invoices and filters on member_id=eq.u1.
    for (const char *table :
         {"member_invoices", "member_payments", "payment_receipts", "payment_proofs"})
        watches << ChannelWatch{QStringLiteral("member_finance_") + userId + QLatin1Char('_') +
                                    QLatin1String(table),
                                QLatin1String(table), QStringLiteral("member_id=eq.") + userId};
    // Payment settings belong to the association and not to a member, so this watch takes its name
    // and its filter from the association id.
    watches << ChannelWatch{QStringLiteral("member_finance_") + associationId +
                                QStringLiteral("_settings"),
                            QStringLiteral("association_payment_settings"),
                            QStringLiteral("association_id=eq.") + associationId};
    m_channels = openChannels(watches, this, [this] { _scheduleRefresh(); });
}

// Goes through the debounce instead of loading directly, because one payment can touch invoices,
// payments and receipts and so raise several changes close together.
void MemberFinancePage::_scheduleRefresh() {
    m_frame.debounce->start(FinanceTimings::debounce);
}

// Switches the controls registered by the latest build without rendering again. The list holds
// QPointers because a rebuild deletes buttons; those entries read as null and are skipped. Buttons
// built while a step runs take their state from m_isBusy when they are made, so both paths agree.
void MemberFinancePage::_setBusy(bool busy) {
    m_isBusy = busy;
    for (const QPointer<QWidget> &w : std::as_const(m_busyControls))
        if (w)
            w->setEnabled(!busy);
}

// Runs one payment step, reports its failure in a snack bar and clears the busy state however the
// step ended, including an early co_return. Callers set busy first. The step is taken by value on
// purpose: a lambda coroutine reads its captures from the closure object, so the closure must live
// until the step has finished, and here it lives in this coroutine's frame.
QCoro::Task<> MemberFinancePage::_guarded(std::function<QCoro::Task<>()> step) {
    QPointer<MemberFinancePage> self(this);
    try {
        // A FinanceException carries a message meant for the member and is shown as it is.
        // Anything else gets the general text, so no technical wording reaches the screen.
        co_await step();
    } catch (const FinanceException &e) {
        if (self)
            showFinanceSnackBar(this, e.message(), FinanceSnackKind::error);
    } catch (...) {
        if (self)
            showFinanceSnackBar(this, kPaymentStepFailed, FinanceSnackKind::error);
    }
    if (self)
        _setBusy(false);
}

// Opens a checkout for one invoice, waits until the member closes it, then looks for the payment
// in fresh data. The invoice is a copy because the button that started this may be deleted by a
// rebuild while the payment is still running.
QCoro::Task<> MemberFinancePage::_startInvoiceStripePayment(FinanceInvoiceModel invoice) {
    // Nothing suspends between this test and _setBusy(true) below, so a second click cannot slip
    // in between and start another checkout.
    if (m_isBusy)
        co_return;
    const int receiptsBefore = m_dashboard ? int(m_dashboard->receipts.size()) : 0;
    _setBusy(true);
    QPointer<MemberFinancePage> self(this);
    // The step captures both this and self: this is used for the calls, and self tells after each
    // co_await whether this still exists.
    const std::function<QCoro::Task<>()> step = [this, self, invoice,
                                                 receiptsBefore]() -> QCoro::Task<> {
        const QJsonObject reply =
            co_await m_service.createStripeAssociationPaymentCheckoutSession(invoice.id);
        const QString address = reply.value(QLatin1String("checkoutUrl")).toString().trimmed();
        core::AppNavigator *navigator = self ? core::AppNavigator::of(this) : nullptr;
        // Without a navigator or an address there is no page to open. The step ends quietly and
        // _guarded makes the buttons usable again.
        if (!navigator || address.isEmpty())
            co_return;
        auto *checkout = new PayPalApprovalPage(QUrl(address), QStringLiteral("stripe"),
                                                QStringLiteral("Complete payment"));
        const QVariant closed = co_await navigator->push(checkout);
        // Only a result of true counts as a finished checkout. A page closed in any other way
        // leaves the tab and the dashboard as they were and shows no message.
        if (!self || !closed.isValid() || !closed.toBool())
            co_return;
        const bool seen = co_await _waitForMemberStripeRefresh(invoice.id, receiptsBefore);
        if (!self)
            co_return;
        // A paid invoice's receipt is on the Receipts tab; a payment still being confirmed waits
        // on the Pending tab.
        const bool receipted =
            seen && m_dashboard &&
            std::any_of(m_dashboard->receipts.cbegin(), m_dashboard->receipts.cend(),
                        [&](const FinanceReceiptModel &r) { return r.invoiceId == invoice.id; });
        // There are three outcomes: a receipt for this invoice opens Receipts, an invoice found
        // among the pending ones opens Pending, and a payment not seen in any pass also opens
        // Pending but with the notice that it is still being confirmed.
        m_tabs->setCurrentIndex(receipted ? receipts : pending);
        if (receipted)
            showFinanceSnackBar(this,
                                QStringLiteral("Your payment is complete and the invoice is paid. "
                                               "Its receipt is on the Receipts tab."),
                                FinanceSnackKind::success);
        else if (seen)
            showFinanceSnackBar(this,
                                QStringLiteral("Your payment has been received and is waiting for "
                                               "confirmation on the Pending tab."),
                                FinanceSnackKind::success);
        else
            showFinanceSnackBar(this,
                                QStringLiteral("Your payment has been received and is still being "
                                               "confirmed. Please refresh your finance page "
                                               "shortly if the receipt has not appeared yet."),
                                FinanceSnackKind::notice);
    };
    co_await _guarded(step);
}

// Reloads up to FinanceTimings::paymentChecks times, with a pause after each pass that finds
// nothing, until the invoice is pending or has a receipt. It returns false when the passes run out
// or the page is deleted, so the caller must check the page before it reads false as not confirmed
// yet.
QCoro::Task<bool> MemberFinancePage::_waitForMemberStripeRefresh(QString invoiceId,
                                                                 int receiptsBefore) {
    Q_UNUSED(receiptsBefore) // a new receipt of another invoice does not count
    QPointer<MemberFinancePage> self(this);
    for (int pass = 0; pass < FinanceTimings::paymentChecks; ++pass) {
        // _load swallows its own failures and keeps the old dashboard, so a pass without a
        // connection simply finds nothing new and the next pass tries again.
        co_await _load(true);
        if (!self)
            co_return false;
        if (m_dashboard) {
            for (const FinanceInvoiceModel &i : std::as_const(m_dashboard->pendingInvoices))
                if (i.id == invoiceId)
                    co_return true;
            for (const FinanceReceiptModel &r : std::as_const(m_dashboard->receipts))
                if (r.invoiceId == invoiceId)
                    co_return true;
        }
        // The timer lives in the coroutine's frame and so survives the suspension. It can be
        // started before the await because its timeout is delivered by the event loop, which does
        // not run again until this coroutine has suspended.
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(FinanceTimings::paymentCheck);
        auto signalTask = qCoro(&wait, &QTimer::timeout);
        co_await signalTask;
        if (!self)
            co_return false;
    }
    co_return false;
}

// Returns the contribution in cents, or nothing when the member cancels or the entry cannot be
// used. After the dialog closes it touches no member of the page, so the check that the page still
// exists is left to _prepareContributionPayment.
QCoro::Task<std::optional<qint64>>
MemberFinancePage::_askContributionAmount(ContributionCampaignModel campaign) {
    // The association's currency comes first; the campaign's own is used when there is no
    // dashboard or its currency is blank.
    const QString currency = m_dashboard && !m_dashboard->context.currency.trimmed().isEmpty()
                                 ? m_dashboard->context.currency
                                 : campaign.currency;
    const qint64 share = campaign.amountPerMember.value_or(0);
    // A strictly mandatory campaign with a set share asks nothing and returns that share. One
    // marked both mandatory and voluntary still opens the dialog, with the share filled in as a
    // starting value that can be raised.
    if (campaign.isMandatory && !campaign.isVoluntary && share > 0)
        co_return share;
    // The navigator is checked before the content is made, because the content has no parent yet
    // and would have no owner if the method returned after creating it.
    auto *navigator = core::AppNavigator::of(this);
    if (!navigator)
        co_return std::nullopt;
    const int width = navigator->width();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeContributionAmount"));
    content->setMaximumWidth(760);
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(textLabel(QStringLiteral("Contribute to ") + campaign.projectName,
                                QStringLiteral("financeDialogTitle"), 16, true));
    if (width < 700)
        layout->addWidget(textLabel(
            QStringLiteral("Enter the amount you want to prepare for this contribution."), {}));
    if (campaign.isMandatory && share > 0)
        layout->addWidget(textLabel(QStringLiteral("Required share: ") +
                                        formatFinanceMoney(currency, share) +
                                        QStringLiteral(". You can increase it if you want to "
                                                       "support more."),
                                    QStringLiteral("financeRequiredShare")));
    layout->addWidget(textLabel(QStringLiteral("Contribution amount (") +
                                    financeCurrencySymbol(currency) + QStringLiteral(")"),
                                {}));
    auto *field = new QLineEdit(campaign.isMandatory && share > 0 ? centsText(share) : QString());
    field->setObjectName(QStringLiteral("financeContributionField"));
    field->setMaxLength(20);
    field->setPlaceholderText(campaign.projectBudget > 0
                                  ? QStringLiteral("Project budget: ") +
                                        formatFinanceMoney(currency, campaign.projectBudget)
                                  : QStringLiteral("Enter amount"));
    layout->addWidget(field);
    auto *cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
    auto *go = actionButton(QStringLiteral("Continue"), QStringLiteral("financeDialogContinue"));
    // On a narrow navigator the buttons are stacked with Continue on top, to suit the bottom sheet
    // used below; otherwise they share a row of equal halves with Cancel first.
    if (width < 700) {
        layout->addWidget(go);
        layout->addWidget(cancel);
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(cancel, 1);
        row->addWidget(go, 1);
        layout->addLayout(row);
    }
    QPointer<core::AppNavigator> nav(navigator);
    // The content is the context object of both connections, so they end with the dialog. Popping
    // without a value is how Cancel is told apart from Continue, which hands back the text even
    // when it is empty.
    connect(cancel, &QPushButton::clicked, content, [nav] {
        if (nav)
            nav->pop();
    });
    connect(go, &QPushButton::clicked, content, [nav, field] {
        if (nav)
            nav->pop(field->text().trimmed());
    });
    QVariant result;
    if (width < 700)
        result = co_await navigator->showBottomSheet(content);
    else
        result = co_await navigator->showDialog(content);
    if (!result.isValid())
        co_return std::nullopt;
    const auto value = decimalOf(result.toString());
    // The upper limit keeps the multiplication by 100 far inside the range of qint64. Zero and
    // negative amounts pass here and are turned away by the caller.
    if (!value || *value > 1e10)
        co_return std::nullopt;
    // Rounds instead of truncating, because a decimal such as 19.99 has no exact double: times 100
    // it can land just under 1999, and a plain cast would lose a cent.
    co_return qRound64(*value * 100);
}

// Creates an invoice for the contribution and takes no money itself; the member then pays it from
// Outstanding like any other invoice.
QCoro::Task<> MemberFinancePage::_prepareContributionPayment(ContributionCampaignModel campaign) {
    QPointer<MemberFinancePage> self(this);
    const std::optional<qint64> amount = co_await _askContributionAmount(campaign);
    // The busy state is tested only now because another step may have started while the dialog was
    // open. A cancelled, zero or negative amount ends here without a message.
    if (!self || !amount || *amount <= 0 || m_isBusy)
        co_return;
    _setBusy(true);
    const QString id = campaign.id;
    const qint64 cents = *amount;
    const std::function<QCoro::Task<>()> step = [this, self, id, cents]() -> QCoro::Task<> {
        co_await m_service.createContributionInvoiceForMember(id, cents);
        // The reload comes before the switch of tab, so that Outstanding already holds the new
        // invoice when it opens.
        if (self)
            co_await _load(true);
        if (!self)
            co_return;
        m_tabs->setCurrentIndex(outstanding);
        showFinanceSnackBar(this,
                            QStringLiteral("Your contribution has been prepared. Continue from "
                                           "Outstanding to complete the payment securely."),
                            FinanceSnackKind::notice);
    };
    co_await _guarded(step);
}

// Asks for a file, then for the amount and a note, and only then becomes busy and sends. The file
// is read before the dialog opens, so an unreadable choice is reported before the member has typed
// anything.
QCoro::Task<> MemberFinancePage::_submitProof(FinanceInvoiceModel invoice, QString paymentMethod) {
    QPointer<MemberFinancePage> self(this);
    platform::OpenFileRequest request;
    request.title = QStringLiteral("Choose payment proof");
    auto openFilesTask = platform::fileDialogs().openFiles(request);
    const QStringList files = co_await openFilesTask;
    if (!self || files.isEmpty())
        co_return;
    QByteArray bytes;
    QFile file(files.first());
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A file that cannot be opened and a file with no content both leave the bytes empty, and both
    // get the same message. Only the first of the chosen files is used.
    if (bytes.isEmpty()) {
        showFinanceSnackBar(this,
                            QStringLiteral("We could not read the selected proof file. Please "
                                           "choose it again."),
                            FinanceSnackKind::error);
        co_return;
    }
    const QString fileName = QFileInfo(files.first()).fileName();
    auto *navigator = core::AppNavigator::of(this);
    if (!navigator)
        co_return;
    // The amount due at this moment, late fee included if one applies. It fills the amount field
    // and is also the fallback when the entry cannot be read.
    const qint64 due = invoice.totalDueAt(QDateTime::currentDateTime());
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeProofDialog"));
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(textLabel(QStringLiteral("Submit payment proof"),
                                QStringLiteral("financeDialogTitle"), 16, true));
    layout->addWidget(textLabel(QStringLiteral("Amount paid"), {}));
    auto *amount = new QLineEdit(centsText(due));
    amount->setObjectName(QStringLiteral("financeProofAmount"));
    amount->setMaxLength(20);
    layout->addWidget(amount);
    layout->addWidget(textLabel(QStringLiteral("Reference or note"), {}));
    auto *note = new QPlainTextEdit;
    note->setObjectName(QStringLiteral("financeProofNote"));
    note->setPlaceholderText(
        QStringLiteral("Optional payment reference, payer note, or resubmission note."));
    note->setFixedHeight(90);
    layout->addWidget(note);
    auto *row = new QHBoxLayout;
    auto *cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
    auto *submit = actionButton(QStringLiteral("Submit"), QStringLiteral("financeDialogSubmit"));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(submit);
    layout->addLayout(row);
    QPointer<core::AppNavigator> nav(navigator);
    connect(cancel, &QPushButton::clicked, content, [nav] {
        if (nav)
            nav->pop();
    });
    connect(submit, &QPushButton::clicked, content, [nav, amount, note] {
        // The order in this list is a contract with the code after the dialog, which reads the
        // amount at index 0 and the note at index 1.
        if (nav)
            nav->pop(QStringList{amount->text(), note->toPlainText()});
    });
    const QVariant result = co_await navigator->showDialog(content);
    if (!self || !result.isValid() || m_isBusy)
        co_return;
    const QStringList answers = result.toStringList();
    const auto paid = decimalOf(answers.value(0));
    // "45.50" gives 4550 cents and "0" gives 0, while "abc", a negative number or anything from
    // 1e10 up falls back to the amount due. A bad entry therefore does not stop the submission,
    // unlike in the contribution dialog.
    const qint64 cents = paid && *paid >= 0 && *paid < 1e10 ? qRound64(*paid * 100) : due;
    const QString payerNote = answers.value(1).trimmed();
    const QString type = financeProofContentType(fileName);
    _setBusy(true);
    const QString invoiceId = invoice.id;
    // Captures copies of the bytes, the names and the amount, along with self, so that the step
    // does not depend on the dialog's widgets.
    const std::function<QCoro::Task<>()> step = [=, this]() -> QCoro::Task<> {
        co_await m_service.submitManualPaymentProof(invoiceId, bytes, fileName, type, cents,
                                                    paymentMethod, payerNote);
        if (self)
            co_await _load(true);
        if (!self)
            co_return;
        m_tabs->setCurrentIndex(pending);
        showFinanceSnackBar(this,
                            QStringLiteral("Your payment proof has been submitted successfully."),
                            FinanceSnackKind::success);
    };
    co_await _guarded(step);
}

// Brings the stack in line with the present state: without a dashboard the loading or the error
// panel, with one the tabs. Methods that change m_dashboard, m_isLoading or m_errorMessage call it
// afterwards.
void MemberFinancePage::_render() {
    // The tabs register their buttons afresh as they are built, so the old list is dropped here
    // and does not grow with each render.
    m_busyControls.clear();
    if (!m_dashboard) {
        // Stops pending tab builds, since _buildTab dereferences m_dashboard and there is none.
        m_tabPages->cancel();
        if (m_isLoading) {
            m_frame.stack->setCurrentIndex(0);
            return;
        }
        auto *panel = new BillingErrorState(
            QStringLiteral("Payments unavailable"),
            m_errorMessage.value_or(
                QStringLiteral("We could not open your payments right now. Please try again.")));
        panel->setObjectName(QStringLiteral("memberFinanceError"));
        // The new panel takes the old one's place in the stack before the old one is deleted. The
        // deletion is deferred because this render may have been started by an event of a widget
        // inside that panel.
        m_frame.stack->replaceWidget(m_frame.panel, panel);
        m_frame.panel->deleteLater();
        m_frame.panel = panel;
        m_frame.stack->setCurrentWidget(panel);
        return;
    }
    // A hidden page builds its tabs once shown, for the width it is shown at.
    m_tabsOnShow = !isVisible();
    if (m_tabsOnShow) {
        m_tabPages->cancel();
        return;
    }
    // Must be set before the rebuild, since _buildTab reads it for margins and button widths.
    // resizeEvent later compares against it.
    m_builtCompact = window()->width() < 700;
    m_tabPages->rebuild();
    m_frame.stack->setCurrentWidget(m_tabs);
}

// Builds one tab's page from m_dashboard, which must be set. With firstScreen it stops after a
// screenful; with into it adds the entries after that screenful to a page this method made
// earlier; with neither it builds everything. The helper lambdas below capture by reference and
// are used only during this call, whereas the click handlers outlive it and so hold copies and a
// QPointer to the page.
QWidget *MemberFinancePage::_buildTab(int tab, bool firstScreen, QWidget *into) {
    const MemberFinanceDashboardData &d = *m_dashboard;
    const QString currency = d.context.currency;
    // Taken once, so that the late fee and the total on a card are worked out for the same instant
    // and agree with each other.
    const QDateTime now = QDateTime::currentDateTime();
    QPointer<MemberFinancePage> self(this);
    // For buttons that start a payment step: each is added to m_busyControls so that _setBusy can
    // reach it. Buttons that only open another tab or save a receipt are made with actionButton
    // and stay usable during a step.
    auto busyButton = [&](const QString &text, const QString &name) {
        QPushButton *b = actionButton(text, name);
        b->setEnabled(!m_isBusy);
        m_busyControls << b;
        return b;
    };
    const bool compact = m_builtCompact;
    const QColor amber(0xF5, 0x9E, 0x0B), red(0xEF, 0x44, 0x44);
    auto tinted = [](QLabel *l, const QColor &c, bool bold) {
        l->setStyleSheet(
            QStringLiteral("color:%1;%2")
                .arg(c.name(), bold ? QStringLiteral("font-weight:bold;") : QString()));
        return l;
    };
    auto single = [](QLabel *l) {
        l->setWordWrap(false);
        return l;
    };
    auto icon = [](const char *name) {
        return core::MaterialIcons::icon(QLatin1String(name), QColor(Qt::white));
    };
    // The amounts at this moment, in a violet-tinted box that wraps on narrow cards.
    auto breakdown = [&](const FinanceInvoiceModel &i) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("memberAmountBreakdown"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#memberAmountBreakdown{background:rgba(124,58,"
                                          "237,18);border-radius:10px;}"));
        auto *flow = new FlowLayout(14, box);
        flow->setContentsMargins(10, 8, 10, 8);
        flow->addWidget(
            single(textLabel(QStringLiteral("Base due: ") + formatFinanceMoney(currency, i.amount),
                             QStringLiteral("memberBaseDue"))));
        if (i.hasLateFeePolicy())
            flow->addWidget(
                tinted(single(textLabel(QStringLiteral("Late fee now: ") +
                                            formatFinanceMoney(currency, i.lateFeeAt(now)),
                                        QStringLiteral("memberLateFeeNow"))),
                       i.isPastDue(now) ? red : amber, false));
        flow->addWidget(single(textLabel(QStringLiteral("Total now: ") +
                                             formatFinanceMoney(currency, i.totalDueAt(now)),
                                         QStringLiteral("memberTotalNow"), 0, true)));
        return box;
    };
    // An owed invoice whose newest payment was turned down (it stays so once it runs late and
    // is marked overdue), with the reason its reviewer gave, or the invoice's own note.
    auto proofRejected = [&](const FinanceInvoiceModel &i) -> std::optional<QString> {
        if (!i.isOwed())
            return std::nullopt;
        for (const FinancePaymentModel &p : d.payments)
            if (p.invoiceId == i.id) {
                if (p.status != QLatin1String("rejected"))
                    break;
                return p.rejectionReason.trimmed().isEmpty() ? i.notes.trimmed()
                                                             : p.rejectionReason.trimmed();
            }
        if (i.status == QLatin1String("rejected"))
            return i.notes.trimmed();
        return std::nullopt;
    };
    // What an invoice awaiting confirmation was paid with: its newest waiting payment.
    auto waitingPayment = [&](const FinanceInvoiceModel &i) -> const FinancePaymentModel * {
        for (const FinancePaymentModel &p : d.payments)
            if (p.invoiceId == i.id && p.status == QLatin1String("pending_confirmation"))
                return &p;
        return nullptr;
    };
    // An invoice card: title, the ticking banner and the amounts (what awaits confirmation
    // instead, on a paid invoice waiting for a decision), a turned-down proof's reason, the
    // description, then the tab's note or its buttons.
    auto invoiceCard = [&](const FinanceInvoiceModel &i, QWidget *action, const QString &note) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("memberInvoiceCard"));
        auto *v = new QVBoxLayout(card);
        const int inner = compact ? 10 : 20;
        v->setContentsMargins(inner, inner, inner, inner);
        v->addWidget(textLabel(i.title, QStringLiteral("memberInvoiceTitle"), 0, true));
        if (i.isAwaitingConfirmation()) {
            // Paid and waiting for a decision: no countdown of money still owed.
            const FinancePaymentModel *p = waitingPayment(i);
            // Shows what was actually paid when the waiting payment is known, and the invoice
            // amount when no payment with that status is found.
            v->addWidget(
                tinted(textLabel(formatFinanceMoney(currency, p ? p->grossAmount : i.amount) +
                                     QStringLiteral(" awaiting confirmation"),
                                 QStringLiteral("memberAwaitingBanner"), 0, true),
                       amber, true));
        } else {
            v->addWidget(invoiceStatusPanel(i));
            v->addWidget(breakdown(i));
        }
        if (const std::optional<QString> rejected = proofRejected(i)) {
            QString text = QStringLiteral("Proof rejected");
            if (!rejected->isEmpty())
                text += QStringLiteral(": ") + *rejected;
            // Closes the reason with a full stop before the next sentence is joined on: "Blurred
            // photo" becomes "Proof rejected: Blurred photo." and a reason that already ends with
            // one is left alone.
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            v->addWidget(tinted(textLabel(text + QStringLiteral(" This amount is still owed: pay "
                                                                "it online or upload an updated "
                                                                "proof."),
                                          QStringLiteral("memberInvoiceNote"), 9),
                                red, false));
        }
        v->addWidget(textLabel(i.description.isEmpty()
                                   ? QStringLiteral("No extra note was added to this invoice.")
                                   : i.description,
                               QStringLiteral("memberInvoiceDescription")));
        if (!note.isEmpty())
            v->addWidget(tinted(textLabel(note, QStringLiteral("memberPendingNote")), amber, true));
        // Pending cards pass no action. In the compact layout the button fills the width of the
        // card, otherwise it keeps its own size at the left.
        if (action) {
            if (compact)
                action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            v->addWidget(action, 0, compact ? Qt::Alignment() : Qt::AlignLeft);
        }
        return surface(card);
    };
    // A proof upload for an invoice, with the invoice's payment method ("online_payment" when it
    // has none).
    auto uploadButton = [&](const FinanceInvoiceModel &i, const QString &text,
                            const QString &name) {
        QPushButton *up = busyButton(text, name);
        up->setIcon(icon("upload"));
        const QString method =
            i.paymentMethod.isEmpty() ? QStringLiteral("online_payment") : i.paymentMethod;
        connect(up, &QPushButton::clicked, this, [self, i, method] {
            if (self)
                self->_submitProof(i, method);
        });
        return up;
    };
    // A line with a button that opens another tab.
    auto goTo = [&](const QString &text, const QString &button, int target, const QString &name) {
        auto *box = new QWidget;
        box->setObjectName(name);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        // Amber as the note's mark, deep enough to read on the page in either theme.
        const QColor ink =
            core::readableInk(amber, core::AppTheme::current().palette().background, 3.0);
        h->addWidget(tinted(textLabel(text, name + QStringLiteral("Text")), ink, true), 1);
        QPushButton *b = actionButton(button, name + QStringLiteral("Button"));
        b->setIcon(icon("arrow_forward"));
        connect(b, &QPushButton::clicked, this, [self, target] {
            if (self)
                self->m_tabs->setCurrentIndex(target);
        });
        h->addWidget(b);
        return box;
    };
    auto receiptButton = [&](const FinanceReceiptModel &r) {
        auto *b = actionButton(QStringLiteral("Receipt"), QStringLiteral("memberReceiptButton"));
        b->setIcon(icon("receipt_long"));
        // Capturing d by value copies the dashboard it refers to, so the button stays valid after
        // a later load replaces m_dashboard and saves the receipt with the data it was built from.
        connect(b, &QPushButton::clicked, this, [self, r, d] {
            if (self)
                FinanceReceiptService().saveReceipt(self, r, d);
        });
        return b;
    };
    // A row: title over subtitle, something at the end.
    auto row = [&](const QString &title, const QString &subtitle, QWidget *end,
                   const QString &name) {
        auto *card = new QWidget;
        card->setObjectName(name);
        auto *h = new QHBoxLayout(card);
        auto *v = new QVBoxLayout;
        v->addWidget(textLabel(title, name + QStringLiteral("Title"), 0, true));
        v->addWidget(textLabel(subtitle, name + QStringLiteral("Subtitle")));
        h->addLayout(v, 1);
        h->addWidget(end);
        return surface(card);
    };
    auto page = [compact](const char *name) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *v = new QVBoxLayout;
        const int side = compact ? 10 : 20;
        v->setContentsMargins(side, 20, side, 20);
        w->setLayout(v);
        return w;
    };
    // Indexed by the tab number, so the order must match the titles added in the constructor.
    static const char *const names[tabCount] = {"memberOutstandingTab", "memberContributionsTab",
                                                "memberPendingTab",     "memberPaidTab",
                                                "memberReceiptsTab",    "memberUploadTab"};
    QWidget *built = into ? into : page(names[tab]);
    // The cast holds because a page passed as into was also made by the page lambda above, which
    // gives it a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(built->layout());
    // The first screen's entries, or those after them, or all.
    const int screenful = tab == paid || tab == receipts ? 12 : 4;
    // Paid and Receipts hold slim rows and start with 12 entries, the other tabs with 4. With 10
    // outstanding invoices and no notice, the first call builds entries 0 to 3 and the call with
    // into builds 4 to 9.
    const int from = into ? screenful : 0;
    const int to = firstScreen ? screenful : std::numeric_limits<int>::max();
    int item = -1;
    // Counts an entry and tells whether this call should build it. It must be called exactly once
    // per entry, in the same order in both calls, even for entries that are skipped; otherwise the
    // second call would repeat or miss some.
    auto take = [&] {
        ++item;
        return item >= from && item < to;
    };
    auto add = [&](QWidget *w) {
        // Added to a page already built, the entries go before its closing stretch.
        if (into)
            column->insertWidget(column->count() - 1, w);
        else
            column->addWidget(w);
    };

    const QString awaitingText = formatFinanceMoney(currency, d.awaitingConfirmationTotal) +
                                 QStringLiteral(" awaiting confirmation");
    // What awaits confirmation is named beside what is owed, never read as nothing owed.
    if (tab == outstanding && d.awaitingConfirmationTotal > 0 && !d.outstandingInvoices.isEmpty() &&
        take())
        add(goTo(awaitingText, QStringLiteral("View Pending"), pending,
                 QStringLiteral("memberAwaitingNotice")));
    if (tab == outstanding)
        for (const FinanceInvoiceModel &i : d.outstandingInvoices) {
            if (!take())
                continue;
            QPushButton *pay =
                busyButton(QStringLiteral("Pay now"), QStringLiteral("memberPayNow"));
            pay->setIcon(icon("lock"));
            // While busy the lock makes way for the spinner; the label stays.
            BusySpinner::showBesideLabel(pay, m_isBusy, QStringLiteral("Pay now"),
                                         QStringLiteral("Pay now"));
            connect(pay, &QPushButton::clicked, this, [self, i] {
                if (self)
                    self->_startInvoiceStripePayment(i);
            });
            QWidget *actions = pay;
            if (proofRejected(i)) {
                // A turned-down proof: pay online, or upload an updated proof.
                actions = new QWidget;
                auto *h = new QHBoxLayout(actions);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(pay);
                h->addWidget(uploadButton(i, QStringLiteral("Upload updated proof"),
                                          QStringLiteral("memberUploadAgain")));
                h->addStretch();
            }
            add(invoiceCard(i, actions, {}));
        }
    // The tab where each campaign's invoice stands: owed first, then waiting, then paid.
    QHash<QString, int> inProgress;
    // insert overwrites an earlier value, so the lists run from the weakest claim to the
    // strongest: a campaign with both a paid and an outstanding invoice ends up pointing to
    // Outstanding, where there is still something to do.
    if (tab == contributions)
        for (const auto &[list, where] : {std::pair{&d.paidInvoices, int(receipts)},
                                          std::pair{&d.pendingInvoices, int(pending)},
                                          std::pair{&d.outstandingInvoices, int(outstanding)}})
            for (const FinanceInvoiceModel &i : *list)
                if (i.contributionCampaignId)
                    inProgress.insert(*i.contributionCampaignId, where);
    if (tab == contributions)
        for (const ContributionCampaignModel &c : d.campaigns) {
            if (!take())
                continue;
            auto *card = new QWidget;
            card->setObjectName(QStringLiteral("memberCampaignCard"));
            auto *v = new QVBoxLayout(card);
            const int inner = compact ? 18 : 20;
            v->setContentsMargins(inner, inner, inner, inner);
            v->addWidget(textLabel(c.projectName.isEmpty() ? c.title : c.projectName,
                                   QStringLiteral("memberCampaignTitle"), 0, true));
            v->addWidget(textLabel(humanizeSlugLabel(c.projectType) + QStringLiteral(" • ") +
                                       formatFinanceMoney(currency, c.projectBudget) +
                                       QStringLiteral(" budget"),
                                   QStringLiteral("memberCampaignProject")));
            v->addWidget(textLabel(c.description.isEmpty()
                                       ? QStringLiteral("No project contribution note was added.")
                                       : c.description,
                                   QStringLiteral("memberCampaignDescription")));
            auto *facts = new QWidget;
            auto *flow = new FlowLayout(14, facts);
            flow->addWidget(single(textLabel(
                QStringLiteral("Project status: ") +
                    humanizeSlugLabel(c.projectStatus.isEmpty() ? c.status : c.projectStatus),
                QStringLiteral("memberCampaignFact"))));
            flow->addWidget(
                single(textLabel(QStringLiteral("Campaign status: ") + humanizeSlugLabel(c.status),
                                 QStringLiteral("memberCampaignFact"))));
            // The same figure is worded as a duty or as a suggestion depending on the campaign. An
            // unset or zero share is left out, and the raised amount below appears only when there
            // is a target to compare it with.
            if (c.amountPerMember && *c.amountPerMember > 0)
                flow->addWidget(
                    single(textLabel((c.isMandatory ? QStringLiteral("Required share: ")
                                                    : QStringLiteral("Suggested amount: ")) +
                                         formatFinanceMoney(currency, *c.amountPerMember),
                                     QStringLiteral("memberCampaignFact"), 0, true)));
            if (c.targetAmount)
                flow->addWidget(single(textLabel(
                    QStringLiteral("Raised: ") + formatFinanceMoney(currency, c.progressAmount) +
                        QStringLiteral(" / ") + formatFinanceMoney(currency, *c.targetAmount),
                    QStringLiteral("memberCampaignFact"), 0, true)));
            v->addWidget(facts);
            const bool already = inProgress.contains(c.id);
            if (already) {
                const int where = inProgress.value(c.id);
                v->addWidget(goTo(
                    where == outstanding
                        ? QStringLiteral("This contribution is already prepared for you and still "
                                         "to be paid.")
                    : where == pending
                        ? QStringLiteral("Your payment for this contribution is awaiting "
                                         "confirmation.")
                        : QStringLiteral("You have paid this contribution; its receipt is on the "
                                         "Receipts tab."),
                    where == outstanding ? QStringLiteral("Pay from Outstanding")
                    : where == pending   ? QStringLiteral("View Pending")
                                         : QStringLiteral("View receipts"),
                    where, QStringLiteral("memberCampaignInProgress")));
            }
            QPushButton *go = actionButton(c.isMandatory && !c.isVoluntary
                                               ? QStringLiteral("Continue to pay required share")
                                               : QStringLiteral("Continue contribution"),
                                           QStringLiteral("memberContribute"));
            go->setIcon(icon("arrow_forward"));
            go->setEnabled(!m_isBusy && !already);
            // Already prepared: the way on is the button above.
            go->setVisible(!already);
            // A button for a campaign already in progress stays out of the list, since
            // _setBusy(false) would otherwise enable it again after the next step.
            if (!already)
                m_busyControls << go;
            connect(go, &QPushButton::clicked, this, [self, c] {
                if (self)
                    self->_prepareContributionPayment(c);
            });
            if (compact)
                go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            v->addWidget(go, 0, compact ? Qt::Alignment() : Qt::AlignLeft);
            add(surface(card));
        }
    if (tab == pending)
        for (const FinanceInvoiceModel &i : d.pendingInvoices)
            if (take())
                add(invoiceCard(
                    i, nullptr,
                    QStringLiteral("Use the Upload tab to submit your receipt proof if it is "
                                   "still required, then track the review state here.")));
    if (tab == paid)
        for (const FinanceInvoiceModel &i : d.paidInvoices)
            if (take())
                add(row(i.title,
                        i.invoiceNumber + QStringLiteral(" • ") + humanizeSlugLabel(i.status),
                        textLabel(formatFinanceMoney(currency, i.totalDueAt(now)),
                                  QStringLiteral("memberPaidAmount"), 0, true),
                        QStringLiteral("memberPaidRow")));
    if (tab == receipts)
        for (const FinanceReceiptModel &r : d.receipts)
            if (take())
                add(row(r.receiptNumber,
                        financeMethodLabel(r.paymentMethod) + QStringLiteral(" • ") +
                            formatFinanceMoney(currency, r.amountPaid),
                        receiptButton(r), QStringLiteral("memberReceiptRow")));
    // Pending, then rejected, one entry per invoice (the later wins), newest first.
    QList<FinanceInvoiceModel> uploads;
    // The list is filled only for the Upload tab. On the others it stays empty, so the sort and
    // the loop after it do nothing.
    if (tab == upload)
        for (const auto *list : {&d.pendingInvoices, &d.rejectedInvoices})
            for (const FinanceInvoiceModel &i : *list) {
                auto same =
                    std::find_if(uploads.begin(), uploads.end(),
                                 [&](const FinanceInvoiceModel &u) { return u.id == i.id; });
                // Replacing in place means an invoice found in both lists appears once, with its
                // rejected version, and so offers an updated proof instead of a first one.
                if (same != uploads.end())
                    *same = i;
                else
                    uploads << i;
            }
    // The stable sort keeps the order above for invoices created at the same moment, which also
    // keeps the entry numbers the same between the first screen and the call that adds the rest.
    std::stable_sort(uploads.begin(), uploads.end(),
                     [](const FinanceInvoiceModel &x, const FinanceInvoiceModel &y) {
                         return x.createdAt > y.createdAt;
                     });
    for (const FinanceInvoiceModel &i : std::as_const(uploads)) {
        if (!take())
            continue;
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("memberUploadCard"));
        auto *v = new QVBoxLayout(card);
        v->addWidget(textLabel(i.title, QStringLiteral("memberUploadTitle"), 0, true));
        v->addWidget(textLabel(i.invoiceNumber + QStringLiteral(" • ") +
                                   formatFinanceMoney(currency, i.totalDueAt(now)),
                               QStringLiteral("memberUploadMeta"), 9));
        // A missing entry gives an empty string, which is shown as no proof uploaded yet.
        const QString proof = d.latestProofStatusByInvoice.value(i.id).trimmed();
        v->addWidget(textLabel(proof.isEmpty() ? QStringLiteral("No proof has been uploaded yet.")
                                               : QStringLiteral("Current proof status: ") +
                                                     humanizeSlugLabel(proof),
                               QStringLiteral("memberProofStatus")));
        // A rejected proof's review note is the reason its reviewer gave, which the rejection
        // keeps on the payment; the newest rejected payment of the invoice gives it.
        QString review = i.notes;
        if (i.status == QLatin1String("rejected"))
            for (const FinancePaymentModel &p : d.payments)
                if (p.invoiceId == i.id && p.status == QLatin1String("rejected")) {
                    if (!p.rejectionReason.trimmed().isEmpty())
                        review = p.rejectionReason.trimmed();
                    break;
                }
        if (!review.isEmpty())
            v->addWidget(tinted(textLabel(QStringLiteral("Review note: ") + review,
                                          QStringLiteral("memberReviewNote")),
                                amber, false));
        auto *h = new QHBoxLayout;
        h->addWidget(uploadButton(i,
                                  i.status == QLatin1String("rejected")
                                      ? QStringLiteral("Upload updated proof")
                                      : QStringLiteral("Upload proof"),
                                  QStringLiteral("memberUploadProof")));
        // Adds a receipt button for the first receipt found for this invoice, and none when there
        // is no receipt.
        for (const FinanceReceiptModel &r : d.receipts)
            if (r.invoiceId == i.id) {
                h->addWidget(receiptButton(r));
                break;
            }
        h->addStretch();
        v->addLayout(h);
        add(surface(card));
    }
    // One title and one text per tab, in tab order, because the empty state below picks its entry
    // by the tab number.
    const QList<std::pair<QString, QString>> empties{
        {QStringLiteral("No outstanding dues right now"),
         QStringLiteral("When new dues or contributions are assigned, they will appear here with "
                        "payment options.")},
        {QStringLiteral("No active project contribution right now"),
         QStringLiteral("When your association opens project contributions, they will appear "
                        "here with payment options and progress details.")},
        {QStringLiteral("No pending confirmations"),
         QStringLiteral("Any completed payment waiting for leadership confirmation will stay here "
                        "until a final decision is made.")},
        {QStringLiteral("No paid invoice yet"),
         QStringLiteral("Approved dues and confirmed contributions will appear here after "
                        "treasurer review or online confirmation.")},
        {QStringLiteral("No receipt available yet"),
         QStringLiteral("Receipts will appear here immediately after your payment succeeds.")},
        {QStringLiteral("No uploads needed right now"),
         QStringLiteral("Any payment that needs proof upload or re-submission will appear here.")}};
    // A page being continued already has its closing stretch from the first call, so it must not
    // receive another one or an empty state.
    if (into)
        return into;
    // The notice at the top of Outstanding needs at least one outstanding invoice, so this covers
    // the opposite case. It adds to the column, which keeps the general empty text below from
    // appearing as well.
    if (column->count() == 0 && tab == outstanding && d.awaitingConfirmationTotal > 0) {
        // Nothing owed, but paid money not yet confirmed: say so, and where it waits.
        column->addWidget(
            emptyState(awaitingText, QStringLiteral("Nothing else is owed right now. Your payment "
                                                    "stays on the Pending tab until the treasurer "
                                                    "confirms it.")));
        column->addWidget(goTo(QString(), QStringLiteral("View Pending"), pending,
                               QStringLiteral("memberAwaitingNotice")),
                          0, Qt::AlignHCenter);
    }
    // Counting the column is enough to detect an empty tab: a call without into starts at entry 0,
    // so if there were any entry the first would already be in it.
    if (column->count() == 0)
        column->addWidget(emptyState(empties[tab].first, empties[tab].second));
    // Takes up the spare height so that the entries stay at the top. It has to be the last item,
    // because add relies on that when it inserts further entries.
    column->addStretch();
    return built;
}

} // namespace kelmar::finance
