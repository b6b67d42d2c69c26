/*
 * Builds the financial governance screens as Qt widget trees: a centre with five tabs, a review
 * list, a list of queried records and a searchable activity page. Pages that load for themselves
 * watch a provider and hand its state to governanceStateView, which gets a callback that draws the
 * data; a page given its data draws it once in the constructor and relies on its owner to make a
 * new one. Helper functions turn records into cards whose press opens the details from an anchor
 * widget. The small layout classes arrange themselves by the width of the window, so they work it
 * out when shown and again on resize.
 */
#include "features/expenses/pages/expenses_pages.h"
#include "core/services/count_text.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "features/expenses/providers/financial_governance_providers.h"
#include "features/expenses/widgets/governance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace kelmar::expenses {

namespace {

using Status = FinancialGovernanceStatus;
using StatusX = FinancialGovernanceStatusX;
// In the tiles green marks income and red an expense; in the review queue amber marks a queried
// record and blue a pending one. The metric cards use the same four colours, one each.
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kBlue(0x3B, 0x82, 0xF6);
const QColor kAmber(0xF5, 0x9E, 0x0B);

// Amounts stay whole cents in qint64 until this call, so sums and comparisons before it need no
// rounding.
QString money(const QString &currency, qint64 cents) {
    return finance::formatFinanceMoney(currency, cents);
}

// The label has no parent yet; the layout or card that receives it takes ownership. font() gives a
// read-only reference, so the weight is changed on a copy and set back.
QLabel *boldAmount(const QString &text) {
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("tileAmount"));
    QFont f = label->font();
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

// A scrolling column of widgets with 10 pixels around and between them.
QWidget *scrollingList(const QList<QWidget *> &rows) {
    return governanceScrollColumn(rows, QMargins(10, 10, 10, 10));
}

QLabel *sectionHeading(const QString &text) {
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("governanceHeading"));
    label->setStyleSheet(QStringLiteral("font-size:15px;font-weight:800;"));
    return label;
}

// The amount with the badge: side by side on windows at least as wide as a wide card, stacked
// and right-aligned below. It follows the window, whose width its own does not show.
class AmountStatus final : public QWidget {
public:
    // Both widgets arrive without a parent and become children of this one through the layout,
    // which is already installed on it. The direction set here is provisional: the first show
    // replaces it if the window is narrow.
    AmountStatus(QWidget *amount, QWidget *badge) {
        setObjectName(QStringLiteral("tileAmountStatus"));
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(6);
        m_layout->addWidget(amount, 0, Qt::AlignRight);
        m_layout->addWidget(badge, 0, Qt::AlignRight);
    }

protected:
    // The window is looked up on show because, at construction, this widget has no parent and
    // window() would return the widget itself. If it has moved to another window since the last
    // show, the filter moves with it, so resizes of the old window no longer count.
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (window() != m_window) {
            // The pointer is null before the first show, and also when the former window has been
            // destroyed; in both cases there is no filter to take away.
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window();
            m_window->installEventFilter(this);
        }
        // The window may already have its final size, in which case no resize event would come to
        // set the direction.
        follow();
    }
    // The resize is observed and not consumed: the base class's result is returned, so the window
    // still handles its own event. By the time the event arrives the window already has its new
    // width.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && event->type() == QEvent::Resize)
            follow();
        return QWidget::eventFilter(watched, event);
    }

private:
    // A window exactly wideWidth wide counts as wide. The direction is set only when it differs,
    // which spares the layout a new pass for each pixel of a drag.
    void follow() {
        const auto direction = window()->width() >= GovernanceCard::wideWidth
                                   ? QBoxLayout::LeftToRight
                                   : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
    }

    QBoxLayout *m_layout;
    // A QPointer because this widget does not own the window; it turns null by itself if the
    // window goes first.
    QPointer<QWidget> m_window;
};

// With queueColours the status is expected to be one that waiting() accepts, so whatever is not
// queried is taken as pending and drawn blue. Without it the status brings its own colour. The
// badge text comes from StatusX either way.
QWidget *amountStatus(const QString &currency, qint64 cents, Status status, bool queueColours) {
    const QColor colour =
        queueColours ? (status == Status::queried ? kAmber : kBlue) : StatusX::color(status);
    return new AmountStatus(boldAmount(money(currency, cents)),
                            new GovernanceStatusBadge(StatusX::label(status), colour));
}

// The press handler outlives this call, so it holds a copy of the id and not the reference to the
// record. It also holds the bare anchor pointer, so the anchor must live at least as long as the
// tile; callers pass the page that contains it.
QWidget *incomeTile(QWidget *anchor, const OfflinePaymentRecord &r, const QString &subtitle,
                    bool queueColours) {
    const QString id = r.id;
    auto *tile = new GovernanceTile(
        QStringLiteral("south_west"), kGreen, r.title, subtitle,
        amountStatus(r.currency, r.amountCents, r.status, queueColours), [anchor, id] {
            openGovernanceDetails(anchor, id, FinancialGovernanceRecordType::offlinePayment);
        });
    return new GovernanceCard(tile);
}

// The record type travels with the id, since the id by itself does not say whether it names an
// expense or an offline payment.
QWidget *expenseTile(QWidget *anchor, const ExpenseRecord &r, const QString &subtitle,
                     bool queueColours) {
    const QString id = r.id;
    auto *tile = new GovernanceTile(
        QStringLiteral("north_east"), kRed, r.title, subtitle,
        amountStatus(r.currency, r.amountCents, r.status, queueColours), [anchor, id] {
            openGovernanceDetails(anchor, id, FinancialGovernanceRecordType::expense);
        });
    return new GovernanceCard(tile);
}

const QString kSep = QStringLiteral(" • ");

// Decides what enters the review queue. If a further status is let in here, amountStatus would
// show it in blue as though it were pending.
bool waiting(Status s) {
    return s == Status::pending || s == Status::queried;
}

// Income and expenses are gathered apart, each in the order of the data, so that each group can
// have its own heading. With two waiting payments and no waiting expense the column holds three
// rows: the income heading and two tiles.
QWidget *reviewList(QWidget *anchor, const FinancialGovernanceDashboardData &data) {
    QList<QWidget *> income, spend;
    for (const auto &r : data.offlinePayments)
        if (waiting(r.status))
            income.append(incomeTile(anchor, r,
                                     OfflinePaymentMethodX::label(r.paymentMethod) + kSep +
                                         r.createdByName + kSep +
                                         core::countOf(r.documents.size(), QStringLiteral("proof"),
                                                       QStringLiteral("proofs")),
                                     true));
    for (const auto &r : data.expenses)
        if (waiting(r.status))
            spend.append(expenseTile(anchor, r,
                                     ExpenseCategoryX::label(r.category) + kSep + r.vendorName +
                                         kSep +
                                         core::countOf(r.documents.size(), QStringLiteral("proof"),
                                                       QStringLiteral("proofs")),
                                     true));
    // The message replaces the whole list only if both groups are empty; a single empty group just
    // loses its heading below.
    if (income.isEmpty() && spend.isEmpty())
        return governanceMessageView(
            QStringLiteral("No financial records are waiting for review."));
    QList<QWidget *> rows;
    if (!income.isEmpty())
        rows << sectionHeading(QStringLiteral("Offline income awaiting review")) << income;
    if (!spend.isEmpty())
        rows << sectionHeading(QStringLiteral("Expenses awaiting review")) << spend;
    return scrollingList(rows);
}

// Shows the number of messages where the other tiles show amount and status. The id is copied into
// the handler because the caller's reference points into data that may be gone when the tile is
// pressed.
QWidget *queryTile(QWidget *anchor, const QString &title, const QString &subtitle, int count,
                   const QString &id, FinancialGovernanceRecordType type) {
    auto *countLabel =
        new QLabel(core::countOf(count, QStringLiteral("message"), QStringLiteral("messages")));
    countLabel->setObjectName(QStringLiteral("queryMessageCount"));
    QFont bold = countLabel->font();
    bold.setWeight(QFont::Bold);
    countLabel->setFont(bold);
    auto *tile =
        new GovernanceTile(QStringLiteral("forum"), kAmber, title, subtitle, countLabel,
                           [anchor, id, type] { openGovernanceDetails(anchor, id, type); });
    return new GovernanceCard(tile);
}

// Narrower than reviewList: a pending record is left out, while a queried one appears in both
// lists. The message count is taken as the list is built, so a later message shows up only when
// the list is made again.
QWidget *queriesList(QWidget *anchor, const FinancialGovernanceDashboardData &data) {
    QList<QWidget *> rows;
    for (const auto &r : data.offlinePayments)
        if (r.status == Status::queried)
            rows << queryTile(
                anchor, r.title, QStringLiteral("Offline income • ") + r.createdByName,
                data.messagesFor(FinancialGovernanceRecordType::offlinePayment, r.id).size(), r.id,
                FinancialGovernanceRecordType::offlinePayment);
    for (const auto &r : data.expenses)
        if (r.status == Status::queried)
            rows << queryTile(anchor, r.title, QStringLiteral("Expense • ") + r.createdByName,
                              data.messagesFor(FinancialGovernanceRecordType::expense, r.id).size(),
                              r.id, FinancialGovernanceRecordType::expense);
    if (rows.isEmpty())
        return governanceMessageView(QStringLiteral("No queried financial records yet."));
    return scrollingList(rows);
}

// The name goes to the label with the amount and not to the card, so that each figure can be found
// by its object name.
QWidget *metricCard(const QString &label, const QColor &colour, const QString &amount,
                    const QString &name) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("analytics"), 22, colour));
    column->addWidget(icon);
    auto *value = new QLabel(amount);
    value->setObjectName(name);
    value->setStyleSheet(QStringLiteral("font-size:20px;font-weight:800;"));
    column->addWidget(value);
    column->addWidget(new QLabel(label));
    return new GovernanceCard(content);
}

// The four metric cards: 4 columns on windows at least 1000 wide, 2 from 640, otherwise 1; a
// cell is 2.4 times as wide as high from 640 up and 3.2 times below, never lower than its text.
class MetricGrid final : public QWidget {
public:
    explicit MetricGrid(QList<QWidget *> cards)
        : m_cards(std::move(cards)) {
        setObjectName(QStringLiteral("governanceMetricGrid"));
        m_layout = new QGridLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(10);
        // Every card starts in the same cell, which is enough to make it a child of the grid. The
        // real cells are given by follow(), whose first run always finds a changed column count.
        for (QWidget *card : m_cards)
            m_layout->addWidget(card, 0, 0);
    }

protected:
    // Before the first show window() may not yet be the real window, so the column count is
    // settled here.
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        follow();
    }
    // The grid spans its page, so it is resized whenever the window's width changes.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        follow();
    }

private:
    // Columns and ratio follow the window, but the cell follows the grid's own width. In a window
    // 1100 wide with a grid of 1060 there are 4 columns: (1060 - 3 * 10) / 4 gives 257 in whole
    // numbers, and 257 / 2.4 rounds to a height of 107. In a window of 500 with a grid of 460
    // there is one column, and 460 / 3.2 rounds to 144.
    void follow() {
        const int window = this->window()->width();
        const int columns = window >= 1000 ? 4 : window >= 640 ? 2 : 1;
        if (columns != m_columns) {
            m_columns = columns;
            // Taking a card out of the layout neither deletes nor hides it; it stays a child of
            // the grid until it is placed again.
            for (QWidget *card : m_cards)
                m_layout->removeWidget(card);
            // Fills row by row: with 2 columns the card at index 3 goes to row 1, column 1; with 4
            // columns it goes to row 0, column 3.
            for (int i = 0; i < m_cards.size(); ++i)
                m_layout->addWidget(m_cards[i], i / columns, i % columns);
        }
        const double ratio = window >= 640 ? 2.4 : 3.2;
        const int cell = (width() - m_layout->spacing() * (columns - 1)) / columns;
        // Heights depend on width alone, so if setting them resizes the grid at an unchanged
        // width, the next run computes the same heights and the exchange ends. The minimum size
        // hint wins where the ratio would cut off the text.
        for (QWidget *card : m_cards)
            card->setFixedHeight(
                std::max(int(std::lround(cell / ratio)), card->minimumSizeHint().height()));
    }

    QList<QWidget *> m_cards;
    QGridLayout *m_layout;
    // Zero matches no real column count, so the first follow() always places the cards.
    int m_columns = 0;
};

// Totals are shown in the currency of the context, unlike the record tiles, which use the currency
// of each record. The sums are read ready-made from the data; nothing is added up here.
QWidget *overviewTab(const FinancialGovernanceDashboardData &data) {
    const QString currency = data.context.currency;
    auto *grid = new MetricGrid(
        {metricCard(QStringLiteral("Pending Income"), kBlue,
                    money(currency, data.pendingIncomeCents), QStringLiteral("pendingIncomeValue")),
         metricCard(QStringLiteral("Approved Income"), kGreen,
                    money(currency, data.approvedIncomeCents),
                    QStringLiteral("approvedIncomeValue")),
         metricCard(QStringLiteral("Pending Expenses"), kAmber,
                    money(currency, data.pendingExpensesCents),
                    QStringLiteral("pendingExpensesValue")),
         metricCard(QStringLiteral("Approved Expenses"), kRed,
                    money(currency, data.approvedExpensesCents),
                    QStringLiteral("approvedExpensesValue"))});
    auto *queue = new GovernanceCard;
    queue->column()->addWidget(sectionHeading(QStringLiteral("Governance queue")));
    auto *line = new QLabel(
        core::countOf(data.pendingApprovalsCount(), QStringLiteral("pending approval"),
                      QStringLiteral("pending approvals")) +
        QStringLiteral(" • ") +
        core::countOf(data.queriedCount(), QStringLiteral("queried record"),
                      QStringLiteral("queried records")) +
        QStringLiteral(" • Net approved impact ") + money(currency, data.netApprovedImpactCents));
    line->setObjectName(QStringLiteral("governanceQueueLine"));
    line->setWordWrap(true);
    queue->column()->addWidget(line);
    return scrollingList({grid, queue});
}

// The header's buttons: one row on windows at least 760 wide, below that a row that scrolls
// sideways. It spans the page, so it is resized whenever the window's width changes.
class HeaderActions final : public QScrollArea {
public:
    // The scroll area takes ownership of the buttons. Their widget must already have its filled
    // layout, because follow() relies on its size hint.
    explicit HeaderActions(QWidget *buttons) {
        setObjectName(QStringLiteral("headerActionsScroll"));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(buttons);
    }

protected:
    void showEvent(QShowEvent *event) override {
        QScrollArea::showEvent(event);
        follow();
    }
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        follow();
    }

private:
    // The buttons' size is taken afresh each time (their style may have grown them since), so
    // that a page shown again, after another tab, still shows them whole.
    void follow() {
        // True when the window is wide enough for a fixed row, false when the row has to scroll.
        const bool row = window()->width() >= ExpensesCenterPage::headerRowWidth;
        // The mode is applied only when it changes. In the wide mode the area stretches the
        // buttons' widget to its own width; in the narrow one the widget keeps its own size, which
        // is what lets it be wider than the view and scroll.
        if (!m_row || *m_row != row) {
            m_row = row;
            setWidgetResizable(row);
            setHorizontalScrollBarPolicy(row ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        }
        // Styling can change the size of the buttons, so it has to be applied before the size hint
        // is read; otherwise the row could be measured too small.
        widget()->ensurePolished();
        // A scroll area that is not resizable leaves its widget's size alone, so it has to be set
        // by hand here.
        if (!row)
            widget()->resize(widget()->sizeHint());
        // Room for the scroll bar below the buttons only where the row scrolls.
        setFixedHeight(widget()->sizeHint().height() +
                       (row ? 0 : horizontalScrollBar()->sizeHint().height()));
    }

    // Empty until the first follow(), so that the first mode is applied whether it turns out true
    // or false.
    std::optional<bool> m_row;
};

// Lets the two record tabs share the choice between a list and a message, each with its own
// wording.
QWidget *recordList(QList<QWidget *> rows, const QString &empty) {
    if (rows.isEmpty())
        return governanceMessageView(empty);
    return scrollingList(rows);
}

} // namespace

// The centre
// ----------------------------------------------------------------------------------------

ExpensesCenterPage::ExpensesCenterPage(int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_initialTab(initialTab)
    , m_tab(std::clamp(initialTab, 0, tabCount - 1)) {
    setObjectName(QStringLiteral("ExpensesCenterPage"));
    auto *refresh = new QPushButton(
        core::MaterialIcons::icon(QStringLiteral("refresh"), palette().color(QPalette::WindowText)),
        QString());
    refresh->setObjectName(QStringLiteral("governanceRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setFlat(true);
    // The button just invalidates the provider and draws nothing itself; new content arrives
    // through the watch set up below.
    connect(refresh, &QPushButton::clicked, this,
            [] { core::ProviderScope::root().invalidate(financialGovernanceDashboardProvider); });
    // The shell has to exist before the watch and the first render, since render() puts its result
    // into m_shell.
    m_shell = addGovernanceShell(this, QStringLiteral("Financial Governance"), {refresh});
    m_watch = core::ProviderScope::root().watch(financialGovernanceDashboardProvider, this,
                                                [this] { render(); });
    // Draws the state as it stands now; the watch callback serves the changes after it.
    render();
}

// Each run gives the shell a wholly new body, so nothing kept in the old widgets survives. What
// must outlast a refresh belongs in a member, as the selected tab does with m_tab.
void ExpensesCenterPage::render() {
    const auto &state = core::ProviderScope::root().read(financialGovernanceDashboardProvider);
    m_shell->setBody(
        governanceStateView(state, [this](const auto &data) { return buildContent(data); }));
}

// Runs anew for each state that has data, so it must not assume that widgets from an earlier run
// still exist. It builds the buttons and the empty tabs at once but fills just the tab on view.
QWidget *ExpensesCenterPage::buildContent(const FinancialGovernanceDashboardData &data) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    // Without the right to submit, the two buttons that create records stay visible but disabled;
    // Activity remains enabled for everyone.
    const bool canSubmit = data.context.canSubmitFinancialRecords();
    auto *income =
        new QPushButton(core::MaterialIcons::icon(QStringLiteral("add_card"), QColor(Qt::white)),
                        QStringLiteral("Record income"));
    income->setObjectName(QStringLiteral("recordIncomeButton"));
    income->setEnabled(canSubmit);
    auto *expense = new QPushButton(core::MaterialIcons::icon(QStringLiteral("receipt_long"), kRed),
                                    QStringLiteral("Create expense"));
    expense->setObjectName(QStringLiteral("createExpenseButton"));
    // The property is set before the button is first styled, so no second polish is needed, unlike
    // in renderChips().
    expense->setProperty("variant", QStringLiteral("outlined"));
    expense->setEnabled(canSubmit);
    auto *activity = new QPushButton(
        core::MaterialIcons::icon(QStringLiteral("search"), palette().color(QPalette::WindowText)),
        QStringLiteral("Activity"));
    activity->setObjectName(QStringLiteral("activityButton"));
    activity->setProperty("variant", QStringLiteral("text"));
    // The navigator is looked up at the press, when this page is in place. The new page has no
    // parent, so if no navigator is found it must be deleted here or it would leak.
    const auto push = [this](QWidget *page) {
        if (auto *nav = core::AppNavigator::of(this))
            nav->push(page);
        else
            delete page;
    };
    connect(income, &QPushButton::clicked, this, [push] { push(new RecordOfflinePaymentPage); });
    connect(expense, &QPushButton::clicked, this, [push] { push(new CreateExpensePage); });
    connect(activity, &QPushButton::clicked, this,
            [push] { push(new TreasurerFinancialActivityPage); });
    // The row is completed before HeaderActions receives it, because its height is measured from
    // these buttons. The stretch at the end keeps them to the left when the row is widened.
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(income);
    row->addWidget(expense);
    row->addWidget(activity);
    row->addStretch();
    column->addWidget(new HeaderActions(buttons));

    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("governanceTabs"));
    tabs->setUsesScrollButtons(true);
    // Each tab's view is made when it is first shown: the lists of several hundred rows cost
    // more to build than the data costs to load.
    const auto shared = std::make_shared<const FinancialGovernanceDashboardData>(data);
    QPointer<ExpensesCenterPage> self(this);
    // The position in this list is the tab index: entry 3 makes the page behind the fourth title.
    // The order must match the names below.
    const QList<std::function<QWidget *()>> builders{
        [shared] { return overviewTab(*shared); },
        [self, shared] {
            QList<QWidget *> rows;
            for (const auto &r : shared->offlinePayments)
                rows << incomeTile(self, r,
                                   OfflinePaymentCategoryX::label(r.category) + kSep +
                                       OfflinePaymentMethodX::label(r.paymentMethod) + kSep +
                                       r.createdByName,
                                   false);
            return recordList(rows, QStringLiteral("No offline income has been recorded yet."));
        },
        [self, shared] {
            QList<QWidget *> rows;
            for (const auto &r : shared->expenses)
                rows << expenseTile(self, r,
                                    ExpenseCategoryX::label(r.category) + kSep + r.vendorName +
                                        kSep + r.createdByName,
                                    false);
            return recordList(rows, QStringLiteral("No expenses have been submitted yet."));
        },
        [shared]() -> QWidget * { return new ExpenseReviewCenterPage(*shared); },
        [shared]() -> QWidget * {
            return new FinancialQueriesPage(*shared);
        }};
    // A new tab needs a title here, a builder at the same position above and a matching tabCount,
    // which limits the initial tab.
    const QStringList names{QStringLiteral("Overview"), QStringLiteral("Offline Income"),
                            QStringLiteral("Expenses"), QStringLiteral("Review"),
                            QStringLiteral("Queries")};
    // Each tab gets an empty holder so that the whole tab bar exists at once. An empty holder
    // layout is also the sign by which fill() knows that a tab has not been built.
    for (const QString &name : names) {
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(holder, name);
    }
    // Builds a tab at most once per content. Opening on tab 0 and going to tab 3 builds the review
    // list; going back to 0 builds nothing, as its holder already has a widget. For an index of -1
    // there is no holder, so the call returns before the list of builders is used.
    const auto fill = [tabs, builders](int index) {
        QWidget *holder = tabs->widget(index);
        if (!holder || holder->layout()->count() > 0 || index >= builders.size())
            return;
        holder->layout()->addWidget(builders[index]());
    };
    // The first tab is filled by hand, because the signal is connected further down and, for tab
    // 0, setCurrentIndex would report no change anyway.
    fill(m_tab);
    tabs->setCurrentIndex(m_tab);
    // Remembering the index lets the next render(), after a refresh for instance, reopen the tab
    // the user was on.
    connect(tabs, &QTabWidget::currentChanged, this, [this, fill](int index) {
        m_tab = index;
        fill(index);
    });
    column->addWidget(tabs, 1);
    return content;
}

// The approval centre and the queries ------------------------------------------------------------

ExpenseReviewCenterPage::ExpenseReviewCenterPage(
    std::optional<FinancialGovernanceDashboardData> data, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ExpenseReviewCenterPage"));
    // With data the page is a plain list for use inside a tab: it has no shell and no watch, and
    // it returns before either is set up. Without data it is a page of its own that loads and
    // follows the provider.
    if (data) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(reviewList(this, *data));
        return;
    }
    m_shell = addGovernanceShell(this, QStringLiteral("Approval Center"));
    m_watch = core::ProviderScope::root().watch(financialGovernanceDashboardProvider, this,
                                                [this] { render(); });
    render();
}

// Needs m_shell, which is set only on the page made without data; the embedded form must not call
// this.
void ExpenseReviewCenterPage::render() {
    const auto &state = core::ProviderScope::root().read(financialGovernanceDashboardProvider);
    m_shell->setBody(
        governanceStateView(state, [this](const auto &data) { return reviewList(this, data); }));
}

FinancialQueriesPage::FinancialQueriesPage(const FinancialGovernanceDashboardData &data,
                                           QWidget *parent)
    : QWidget(parent) {
    // There is no watch here: the list shows the data it was given, and fresh data reaches the
    // user when the centre builds its tabs again.
    setObjectName(QStringLiteral("FinancialQueriesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(queriesList(this, data));
}

// The activity page
// --------------------------------------------------------------------------------

TreasurerFinancialActivityPage::TreasurerFinancialActivityPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TreasurerFinancialActivityPage"));
    FinancialGovernanceShell *shell =
        addGovernanceShell(this, QStringLiteral("Financial Activity"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    auto *card = new GovernanceCard;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("activitySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search records"));
    m_search->addAction(
        core::MaterialIcons::icon(QStringLiteral("search"), palette().color(QPalette::WindowText)),
        QLineEdit::LeadingPosition);
    // Every edit of the text leads to a new filter. The signal does not fire for the initial empty
    // text, hence the direct call at the end of the constructor.
    connect(m_search, &QLineEdit::textChanged, this, [this] { watchFilter(); });
    card->column()->addWidget(m_search);
    m_chips = new QWidget;
    auto *chipsScroll = new QScrollArea;
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chips are added later, by renderChips(). A resizable area lets their widget take its
    // size from that layout once it exists, and scroll when the chips need more than the visible
    // width.
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setWidget(m_chips);
    chipsScroll->setFixedHeight(52);
    card->column()->addWidget(chipsScroll);
    column->addWidget(card);
    auto *area = new QWidget;
    m_listArea = new QVBoxLayout(area);
    m_listArea->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area, 1);
    shell->setBody(body);
    // These two calls come last because they use the chips' widget, the search field and the list
    // area, which must all exist by then.
    renderChips();
    watchFilter();
}

// An empty status stands for all statuses, and the search text goes in exactly as typed, with no
// trimming.
FinancialGovernanceFilter TreasurerFinancialActivityPage::filter() const {
    return FinancialGovernanceFilter{m_status, m_search->text()};
}

// Pressing the chip that is already selected also comes through here. The press has unchecked the
// button, so renderChips() must check it again, while watchFilter() can return early because the
// filter is the same.
void TreasurerFinancialActivityPage::setStatusFilter(std::optional<FinancialGovernanceStatus> s) {
    m_status = s;
    renderChips();
    watchFilter();
}

void TreasurerFinancialActivityPage::renderChips() {
    // Built once; a choice only moves the selection (a chip is never deleted under its own press).
    if (!m_chips->layout()) {
        auto *row = new QHBoxLayout(m_chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const auto chip = [&](const QString &label,
                              std::optional<FinancialGovernanceStatus> value) {
            auto *b = new QPushButton(label, m_chips);
            b->setObjectName(QStringLiteral("statusChip"));
            b->setCheckable(true);
            // The status is stored as a number, with -1 for All, so that the selection can be
            // compared as a plain int below. This needs every real status to have a value other
            // than -1.
            b->setProperty("statusValue", value ? int(*value) : -1);
            connect(b, &QPushButton::clicked, this, [this, value] { setStatusFilter(value); });
            row->addWidget(b);
        };
        chip(QStringLiteral("All"), std::nullopt);
        for (Status s : StatusX::all())
            chip(StatusX::label(s), s);
        row->addStretch();
    }
    const int selected = m_status ? int(*m_status) : -1;
    // Runs on every call, so the chips just built get their first selection in the same way as
    // later ones.
    for (QPushButton *b : m_chips->findChildren<QPushButton *>(QStringLiteral("statusChip"))) {
        const bool on = b->property("statusValue").toInt() == selected;
        // setChecked() does not emit clicked, so this loop does not lead back into
        // setStatusFilter().
        b->setChecked(on);
        b->setProperty("variant", on ? QString() : QStringLiteral("outlined"));
        // A style sheet does not look at a changed property again by itself; removing and
        // reapplying the style makes the new variant visible.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

// The isActive() test matters on the first call: the initial filter, with no status and no text,
// can equal the default m_watched, and without the test nothing would ever be watched or drawn.
void TreasurerFinancialActivityPage::watchFilter() {
    const FinancialGovernanceFilter next = filter();
    if (m_watch.isActive() && next == m_watched)
        return;
    // Stored before the watch and the drawing, since renderList() reads the provider for
    // m_watched; in the other order it would show the result of the previous filter.
    m_watched = next;
    m_watch = core::ProviderScope::root().watch(financialGovernanceFilteredProvider(next), this,
                                                [this] { renderList(); });
    renderList();
}

void TreasurerFinancialActivityPage::renderList() {
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_listArea->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto &state =
        core::ProviderScope::root().read(financialGovernanceFilteredProvider(m_watched));
    m_listArea->addWidget(
        governanceStateView(state, [this](const FinancialGovernanceDashboardData &data) {
            // Brings both kinds of record into one shape, so that they can be sorted together; the
            // flag keeps the kind for the icon, the colour and the details.
            struct Row {
                QString id, title, currency, kind;
                qint64 cents;
                QDateTime created;
                Status status;
                bool expense;
            };
            QList<Row> rows;
            for (const auto &r : data.offlinePayments)
                rows.append({r.id, r.title, r.currency, QStringLiteral("Offline income"),
                             r.amountCents, r.createdAt, r.status, false});
            for (const auto &r : data.expenses)
                rows.append({r.id, r.title, r.currency, QStringLiteral("Expense"), r.amountCents,
                             r.createdAt, r.status, true});
            // Newest first. The sort is stable, so records with equal times keep the order in
            // which they were added: a payment and an expense both created at 10:00 appear with
            // the payment first, and an expense from 11:00 stands above both.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Row &a, const Row &b) { return a.created > b.created; });
            // The cast gives this return the same type as the one at the end, QWidget *; a lambda
            // without a declared return type needs all its returns to agree.
            if (rows.isEmpty())
                return static_cast<QWidget *>(
                    governanceMessageView(QStringLiteral("No financial activity found.")));
            QList<QWidget *> tiles;
            for (const Row &r : rows) {
                // Copied because the rows are local to this call and are gone by the time a tile
                // is pressed.
                const QString id = r.id;
                const auto type = r.expense ? FinancialGovernanceRecordType::expense
                                            : FinancialGovernanceRecordType::offlinePayment;
                tiles << new GovernanceCard(new GovernanceTile(
                    r.expense ? QStringLiteral("north_east") : QStringLiteral("south_west"),
                    r.expense ? kRed : kGreen, r.title,
                    r.kind + kSep + StatusX::label(r.status) + kSep + _date(r.created),
                    boldAmount(money(r.currency, r.cents)),
                    [this, id, type] { openGovernanceDetails(this, id, type); }));
            }
            return scrollingList(tiles);
        }));
}

} // namespace kelmar::expenses
