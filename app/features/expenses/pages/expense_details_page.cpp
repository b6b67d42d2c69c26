/*
 * Shows one expense or offline income record with its documents and review thread, and lets an
 * association admin decide on it. The page watches the shared dashboard provider and rebuilds its
 * body from that data, so it keeps no copy of the record, just its id and kind. The approve, query
 * and reject actions are coroutines that call the governance service and, on success, invalidate
 * the dashboard provider so that the watch redraws the page. The page may be destroyed while they
 * wait, so they carry on with local copies and check a guarded pointer before using the page
 * again.
 */
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/url_launcher.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/expenses/providers/financial_governance_providers.h"
#include "features/expenses/widgets/governance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::expenses {

namespace {

using Status = FinancialGovernanceStatus;

// The rows of the summary: the label in bold in a 130 px column, the value beside it.
void detailRow(QGridLayout *grid, const QString &label, const QString &value) {
    // An empty QGridLayout already reports one row, so the first pair lands in row 1 and each
    // later call takes the next free row.
    const int row = grid->rowCount();
    auto *l = new QLabel(label);
    l->setStyleSheet(QStringLiteral("font-weight:700;"));
    l->setFixedWidth(130);
    auto *v = new QLabel(value);
    v->setObjectName(QStringLiteral("detailValue"));
    v->setWordWrap(true);
    // The values are typed by users. QLabel would otherwise guess the format and draw a text that
    // looks like markup as rich text.
    v->setTextFormat(Qt::PlainText);
    // Aligned to the top, the label stays beside the first line of a value that wraps.
    grid->addWidget(l, row, 0, Qt::AlignTop);
    grid->addWidget(v, row, 1);
}

// Serves both record kinds: the caller turns its record into ready texts and leaves out the rows
// it does not want, and the card draws the rest in list order.
QWidget *summaryCard(const QString &title, Status status, const QString &amount,
                     const QList<QPair<QString, QString>> &rows) {
    auto *card = new GovernanceCard;
    auto *head = new QHBoxLayout;
    auto *t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(QStringLiteral("detailTitle"));
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;"));
    head->addWidget(t, 1);
    head->addWidget(new GovernanceStatusBadge(FinancialGovernanceStatusX::label(status),
                                              FinancialGovernanceStatusX::color(status)));
    card->column()->addLayout(head);
    auto *a = new QLabel(amount);
    a->setObjectName(QStringLiteral("detailAmount"));
    a->setStyleSheet(QStringLiteral("font-size:26px;font-weight:800;"));
    card->column()->addWidget(a);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    card->column()->addWidget(line);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (const auto &[label, value] : rows)
        detailRow(grid, label, value);
    card->column()->addLayout(grid);
    return card;
}

// Whether a signed link leads to this backend's storage, the only place documents live.
bool isOwnStorageUrl(const QUrl &url) {
    // With no backend there is nothing to compare the link with, so it counts as foreign.
    if (!core::BackendClient::hasInstance())
        return false;
    const QUrl base = core::BackendClient::instance().config().url;
    // Scheme, host and port must all match, and the path must lie below the storage prefix. A
    // missing port is filled in from the scheme: a link that spells out port 443 matches an https
    // base without a port, as both sides come out as 443.
    return url.isValid() && url.scheme() == base.scheme() && url.host() == base.host() &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               base.port(base.scheme() == QLatin1String("https") ? 443 : 80) &&
           url.path().startsWith(QLatin1String("/storage/v1/"));
}

// The text dialog of a query or a rejection: a title, the note, a field, "Cancel" and "Submit".
class FinancialActionComposer final : public QWidget {
public:
    // The window width from which the composer is a panel; the panel itself grows no wider than
    // 680.
    static constexpr int panelWidth = 700;

    // `windowSize`: the navigator's; from 700 wide a panel, below it the whole window.
    FinancialActionComposer(const QString &title, const QString &fieldLabel, const QColor &colour,
                            QSize windowSize, std::function<void(std::optional<QString>)> close) {
        setObjectName(QStringLiteral("financialActionComposer"));
        // Margins and sizing both follow this one choice: a 700 px window gets the panel with 28
        // px margins, a 699 px one the full-window form with 18 px.
        const bool panel = windowSize.width() >= panelWidth;
        const int inner = panel ? 28 : 18;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(inner, inner, inner, inner);
        auto *head = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("rate_review"), 22, colour));
        head->addWidget(icon);
        auto *t = new QLabel(title);
        t->setTextFormat(Qt::PlainText);
        t->setObjectName(QStringLiteral("composerTitle"));
        t->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
        head->addWidget(t, 1);
        auto *x = new QPushButton(core::MaterialIcons::icon(QStringLiteral("close"),
                                                            palette().color(QPalette::WindowText)),
                                  QString());
        x->setObjectName(QStringLiteral("composerClose"));
        x->setFlat(true);
        head->addWidget(x);
        column->addLayout(head);
        auto *note = new QLabel(QStringLiteral(
            "Write a clear note that becomes part of this financial governance history."));
        note->setWordWrap(true);
        column->addWidget(note);
        m_field = new QPlainTextEdit;
        m_field->setObjectName(QStringLiteral("composerField"));
        m_field->setPlaceholderText(fieldLabel);
        column->addWidget(m_field, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("composerCancel"));
        cancel->setProperty("variant", QStringLiteral("text"));
        auto *submit =
            new QPushButton(core::MaterialIcons::icon(QStringLiteral("send"), QColor(Qt::white)),
                            QStringLiteral("Submit"));
        submit->setObjectName(QStringLiteral("composerSubmit"));
        buttons->addWidget(cancel);
        buttons->addWidget(submit);
        column->addLayout(buttons);
        // Leaving passes no value at all, which the receiver can tell apart from a submitted text
        // that happens to be empty.
        connect(x, &QPushButton::clicked, this, [close] { close(std::nullopt); });
        connect(cancel, &QPushButton::clicked, this, [close] { close(std::nullopt); });
        // The text goes out as typed, blanks and empty text included; judging it is left to the
        // receiver.
        connect(submit, &QPushButton::clicked, this,
                [this, close] { close(m_field->toPlainText()); });
        if (panel) {
            // Keeps 64 px of the window free in each direction until the full size fits. A window
            // of 700 x 400 gives a minimum of 636 x 336; from 744 x 424 on it is 680 x 360.
            setMinimumSize(std::min(680, windowSize.width() - 64),
                           std::min(360, windowSize.height() - 64));
            setMaximumWidth(680);
        } else {
            setFixedSize(windowSize);
        }
    }

private:
    QPlainTextEdit *m_field;
};

} // namespace

ExpenseDetailsPage::ExpenseDetailsPage(QString recordId, FinancialGovernanceRecordType type,
                                       QWidget *parent)
    : QWidget(parent)
    , m_recordId(std::move(recordId))
    , m_type(type) {
    setObjectName(QStringLiteral("ExpenseDetailsPage"));
    m_shell = addGovernanceShell(this, type == FinancialGovernanceRecordType::expense
                                           ? QStringLiteral("Expense Details")
                                           : QStringLiteral("Income Details"));
    // The callback renders into m_shell, so the shell has to exist before the watch is set up.
    m_watch = core::ProviderScope::root().watch(financialGovernanceDashboardProvider, this,
                                                [this] { render(); });
    // Draws the state as it stands now, without waiting for the provider to report a change.
    render();
}

// Reads the provider afresh on each call, so the first drawing and every later change take the
// same path. buildContent is handed over as the builder for loaded data.
void ExpenseDetailsPage::render() {
    const auto &state = core::ProviderScope::root().read(financialGovernanceDashboardProvider);
    m_shell->setBody(
        governanceStateView(state, [this](const auto &data) { return buildContent(data); }));
}

// Looks the record up by id in the list of its own kind and stacks the cards: summary, documents,
// review thread and, for an admin with an open record, the actions. A record that is not in the
// loaded data ends in a message instead.
QWidget *ExpenseDetailsPage::buildContent(const FinancialGovernanceDashboardData &data) {
    // The cards have no parent until the scroll column takes them at the end. Both "not found"
    // returns therefore come before the first card is made, as a card left behind there would
    // never be freed.
    QList<QWidget *> cards;
    // Filled by whichever branch runs, so that the code after the branches need not ask for the
    // record kind again.
    Status status = Status::pending;
    QList<FinancialDocumentModel> documents;
    if (m_type == FinancialGovernanceRecordType::expense) {
        const auto it = std::find_if(data.expenses.begin(), data.expenses.end(),
                                     [this](const ExpenseRecord &r) { return r.id == m_recordId; });
        if (it == data.expenses.end())
            return governanceMessageView(QStringLiteral("Financial record not found."));
        const ExpenseRecord &r = *it;
        status = r.status;
        documents = r.documents;
        QList<QPair<QString, QString>> rows{
            {QStringLiteral("Category"), ExpenseCategoryX::label(r.category)},
            {QStringLiteral("Urgency"), ExpenseUrgencyX::label(r.urgency)},
            {QStringLiteral("Vendor / payee"), r.vendorName},
            {QStringLiteral("Payment method"), r.paymentMethod},
            {QStringLiteral("Expense date"), _date(r.expenseDate)},
            {QStringLiteral("Submitted by"), r.createdByName}};
        // Description and notes get a row when they hold text; the rows above are always shown,
        // with the record's own fallback texts where it has them.
        if (!r.description.isEmpty())
            rows.append({QStringLiteral("Description"), r.description});
        if (!r.notes.isEmpty())
            rows.append({QStringLiteral("Notes"), r.notes});
        // The amount is shown in the currency stored with the record, not in the association's
        // present one.
        cards << summaryCard(r.title, r.status,
                             finance::formatFinanceMoney(r.currency, r.amountCents), rows);
    } else {
        const auto it =
            std::find_if(data.offlinePayments.begin(), data.offlinePayments.end(),
                         [this](const OfflinePaymentRecord &r) { return r.id == m_recordId; });
        if (it == data.offlinePayments.end())
            return governanceMessageView(QStringLiteral("Financial record not found."));
        const OfflinePaymentRecord &r = *it;
        status = r.status;
        documents = r.documents;
        // The reference has no fallback text in the record, unlike the source name, so an empty
        // one is replaced here.
        QList<QPair<QString, QString>> rows{
            {QStringLiteral("Category"), OfflinePaymentCategoryX::label(r.category)},
            {QStringLiteral("Payment method"), OfflinePaymentMethodX::label(r.paymentMethod)},
            {QStringLiteral("Source"), r.sourceName},
            {QStringLiteral("Reference"), r.transactionReference.isEmpty()
                                              ? QStringLiteral("Not provided")
                                              : r.transactionReference},
            {QStringLiteral("Payment date"), _date(r.paymentDate)},
            {QStringLiteral("Submitted by"), r.createdByName}};
        if (!r.description.isEmpty())
            rows.append({QStringLiteral("Description"), r.description});
        cards << summaryCard(r.title, r.status,
                             finance::formatFinanceMoney(r.currency, r.amountCents), rows);
    }

    auto *docs = new GovernanceCard;
    auto *heading = new QLabel(QStringLiteral("Documents"));
    heading->setStyleSheet(QStringLiteral("font-size:16px;font-weight:800;"));
    docs->column()->addWidget(heading);
    if (documents.isEmpty())
        docs->column()->addWidget(
            new QLabel(QStringLiteral("No proof document was uploaded for this record yet.")));
    for (const FinancialDocumentModel &d : documents) {
        auto *open = new QLabel;
        open->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("open_in_new"), 18,
                                                    palette().color(QPalette::WindowText)));
        // The click comes long after this method has returned and its document list is gone, so
        // the handler holds its own copy of the document.
        auto *row =
            new GovernanceTile(QStringLiteral("description"), QColor(0x7C, 0x3A, 0xED), d.fileName,
                               QStringLiteral("Uploaded by ") + d.uploadedByName, open,
                               [this, d] { openDocument(d); });
        row->setObjectName(QStringLiteral("documentRow"));
        docs->column()->addWidget(row);
    }
    cards << docs;
    // Messages of both record kinds share one list, so they are picked by kind and id together.
    cards << new GovernanceCard(
        new ReviewThread(m_type, m_recordId, data.messagesFor(m_type, m_recordId)));

    // Matches the workflow's split of roles: a treasurer may submit records but gets no decision
    // buttons here. Approved, rejected and cancelled records are final and show none either.
    if (data.context.roleSlug == QLatin1String("assoc_admin") &&
        (status == Status::pending || status == Status::queried)) {
        auto *actions = new QWidget;
        auto *row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        // The object name also selects the style: "approveButton" is the filled one, the others
        // are outlined. Wrapping it in QByteArray compares the characters; two plain char pointers
        // would compare addresses. The lambda captures by reference and is used in this block
        // alone, while the click handlers capture just the page.
        const auto button = [&](const char *name, const QString &icon, const QString &text) {
            auto *b = new QPushButton(
                core::MaterialIcons::icon(icon, QByteArray(name) == "approveButton"
                                                    ? QColor(Qt::white)
                                                    : palette().color(QPalette::ButtonText)),
                text);
            b->setObjectName(QString::fromLatin1(name));
            if (QByteArray(name) != "approveButton")
                b->setProperty("variant", QStringLiteral("outlined"));
            row->addWidget(b);
            return b;
        };
        // A QCoro task starts at once and runs on when the returned object is dropped, so the
        // click handler can ignore it.
        connect(button("approveButton", QStringLiteral("check"), QStringLiteral("Approve")),
                &QPushButton::clicked, this, [this] { _approve(); });
        connect(button("queryButton", QStringLiteral("help_outline"), QStringLiteral("Query")),
                &QPushButton::clicked, this, [this] { _textAction(false); });
        connect(button("rejectButton", QStringLiteral("cancel"), QStringLiteral("Reject")),
                &QPushButton::clicked, this, [this] { _textAction(true); });
        row->addStretch();
        cards << new GovernanceCard(actions);
    }

    return governanceScrollColumn(cards, QMargins(16, 0, 16, 16));
}

// Approves the record through the service call for its kind, then refreshes the dashboard and
// reports the outcome in a snack bar.
QCoro::Task<> ExpenseDetailsPage::_approve() {
    QPointer<ExpenseDetailsPage> self(this);
    const auto service = core::ProviderScope::root().read(financialGovernanceServiceProvider);
    // Copied into the coroutine's frame, where it outlives the page if that is closed during the
    // wait.
    const QString id = m_recordId;
    const bool expense = m_type == FinancialGovernanceRecordType::expense;
    QString failure;
    try {
        QCoro::Task<> approve =
            expense ? service->approveExpense(id) : service->approveOfflinePayment(id);
        co_await approve;
    } catch (const std::exception &e) {
        // From here on an empty text means success, and any other text is the message to show.
        failure = governanceErrorText(QString::fromUtf8(e.what()));
    }
    // Comes before the check for the page: the approval has taken effect even if the user has
    // left, and other screens fed by this provider need the new figures.
    if (failure.isEmpty())
        core::ProviderScope::root().invalidate(financialGovernanceDashboardProvider);
    if (!self)
        co_return;
    if (auto *nav = core::AppNavigator::of(self))
        nav->showSnackBarMessage(failure.isEmpty()
                                     ? QStringLiteral("Record approved and posted to the ledger.")
                                     : failure,
                                 std::chrono::milliseconds(4000));
}

// Asks for a note in the composer and then queries or rejects the record with it. A cancelled
// dialog or a blank note ends the action before the service is called. Success shows no message;
// the refreshed page is the sign.
QCoro::Task<> ExpenseDetailsPage::_textAction(bool reject) {
    QPointer<ExpenseDetailsPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // Returning before the composer is built leaves no widget without an owner.
    if (!nav)
        co_return;
    QPointer<core::AppNavigator> navigator(nav);
    // The composer needs its callback at construction, but the target must be replaceable once the
    // dialog is over. It therefore gets a small forwarder, and the real function sits in this
    // shared holder.
    auto closeWith = std::make_shared<std::function<void(std::optional<QString>)>>();
    auto *composer = new FinancialActionComposer(
        reject ? QStringLiteral("Reject record") : QStringLiteral("Query record"),
        reject ? QStringLiteral("Rejection reason") : QStringLiteral("Query message"),
        reject ? QColor(0xEF, 0x44, 0x44) : QColor(0xF5, 0x9E, 0x0B), nav->size(),
        [closeWith](std::optional<QString> v) { (*closeWith)(std::move(v)); });
    *closeWith = [navigator](std::optional<QString> v) {
        // A submitted text becomes a valid QVariant even when empty, a cancel an invalid one; the
        // code after the wait tells them apart by that.
        if (navigator)
            navigator->pop(v ? QVariant(*v) : QVariant());
    };
    core::PopupOptions options;
    // A stray click beside the dialog must not throw away a half-written note.
    options.barrierDismissible = false;
    QCoro::Task<QVariant> dialog = nav->showDialog(composer, options);
    // Once the dialog has answered, the target is swapped for one that does nothing. A second
    // click on a composer still on screen would otherwise call pop() again and could take the page
    // beneath off the navigator.
    const QVariant result = co_await dialog;
    *closeWith = [](std::optional<QString>) {
    };
    if (!self || !result.isValid())
        co_return;
    const QString text = result.toString();
    // The trimmed text serves the test alone: "  " ends here, while " ok " is sent with its
    // blanks.
    if (text.trimmed().isEmpty())
        co_return;
    const auto service = core::ProviderScope::root().read(financialGovernanceServiceProvider);
    const QString id = self->m_recordId;
    const FinancialGovernanceRecordType type = self->m_type;
    QString failure;
    try {
        QCoro::Task<> action =
            reject ? service->rejectRecord(id, text, type) : service->queryRecord(id, text, type);
        co_await action;
    } catch (const std::exception &e) {
        failure = governanceErrorText(QString::fromUtf8(e.what()));
    }
    // A successful action refreshes the dashboard even when the page is gone; a failure can be
    // shown only while the page and its navigator exist.
    if (failure.isEmpty())
        core::ProviderScope::root().invalidate(financialGovernanceDashboardProvider);
    else if (self)
        if (auto *n = core::AppNavigator::of(self))
            n->showSnackBarMessage(failure);
}

// Takes the document by value, so the coroutine keeps it through the wait even if a redraw removes
// the row that was clicked. Nothing after the wait touches the page, hence no guarded pointer.
QCoro::Task<> ExpenseDetailsPage::openDocument(FinancialDocumentModel document) {
    const auto service = core::ProviderScope::root().read(financialGovernanceServiceProvider);
    std::optional<QString> url;
    try {
        QCoro::Task<std::optional<QString>> sign = service->signedDocumentUrl(document);
        url = co_await sign;
    } catch (const std::exception &) {
        // A link that cannot be made is not reported.
    }
    // The link is checked before it goes to the system's handler, which would open other addresses
    // too. No link or a foreign one ends quietly.
    if (url && isOwnStorageUrl(QUrl(*url)))
        platform::urlLauncher().open(QUrl(*url));
}

} // namespace kelmar::expenses
