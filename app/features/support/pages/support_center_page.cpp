/*
 * Draws the help desk of association users from two watched provider states, the ticket list and
 * the selected ticket's details. A change in the list runs sync(), which selects a first ticket if
 * none is chosen and refills counters, queue and conversation; a change in the details runs
 * syncDetails(). User actions call the support service, and _refresh() then invalidates the
 * providers, so new data returns through the same watches. m_selectedTicketId links the two
 * halves, and watchDetails() has to follow each change of it. The composer is built once, while
 * queue rows and conversation are rebuilt from state.
 */
#include "features/support/pages/support_center_page.h"
#include "core/services/count_text.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/support/pages/create_ticket_dialog.h"
#include "features/support/providers/support_providers.h"
#include "features/support/widgets/support_desk.h"
#include "features/support/widgets/support_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::support {

using core::AppTheme;
using core::MaterialIcons;

namespace {

// Caps the queue only, not the counters: with 30 tickets in the list, the first 12 get a row while
// the tiles count all 30.
constexpr int kQueueRows = 12;

// A row of the queue that selects its ticket when pressed.
class TicketRow final : public ui::SelectableTicketRow {
public:
    TicketRow(const SupportTicketSummary &t, bool selected, std::function<void()> onTap,
              QWidget *parent)
        : ui::SelectableTicketRow(QStringLiteral("supportTicketRow"), t, selected, 0.10,
                                  std::move(onTap), parent) {
        // The this-> is needed: the local variable is already in scope in its own initialiser and
        // hides the method of the same name.
        QHBoxLayout *row = this->row();
        auto *column = new QVBoxLayout;
        auto *subject = ui::elidedLabel(t.subject, this, QStringLiteral("font-weight:700;"));
        subject->setObjectName(QStringLiteral("supportTicketSubject"));
        column->addWidget(subject);
        column->addWidget(ui::plainLabel(t.ticketNumber + QStringLiteral(" • ") + _human(t.status) +
                                             QStringLiteral(" • ") + _human(t.priority),
                                         this, QStringLiteral("font-size:12px;")));
        // The text column takes the spare width, which keeps the mark at the right edge.
        row->addLayout(column, 1);
        // Object name and icon both hang on needsSupport(), so the two must change together:
        // orange priority_high when it is true, green check_circle otherwise.
        auto *mark = new QLabel(this);
        mark->setObjectName(t.needsSupport() ? QStringLiteral("supportNeedsSupportMark")
                                             : QStringLiteral("supportAnsweredMark"));
        mark->setPixmap(t.needsSupport() ? MaterialIcons::pixmap(QStringLiteral("priority_high"),
                                                                 20, QColor(0xFB, 0x8C, 0x00))
                                         : MaterialIcons::pixmap(QStringLiteral("check_circle"), 20,
                                                                 QColor(0x2E, 0x7D, 0x32)));
        row->addWidget(mark);
    }
};

} // namespace

// Builds the fixed widgets once, then subscribes and draws. The order matters: deskFrame()
// supplies m_body and m_content, which the sections below are added to, and syncLayout() and
// sync() use the panes, so they come last.
SupportCenterPage::SupportCenterPage(QWidget *parent)
    : SupportDeskPage(parent) {
    setObjectName(QStringLiteral("SupportCenterPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    QBoxLayout *header = ui::pageHeader(this, QStringLiteral("Support"));
    auto *newTicket = new QPushButton(
        MaterialIcons::icon(QStringLiteral("add"),
                            core::readableInk(AppTheme::current().palette().primary,
                                              AppTheme::current().palette().background)),
        QStringLiteral("New Ticket"), this);
    newTicket->setObjectName(QStringLiteral("supportNewTicketButton"));
    newTicket->setFlat(true);
    connect(newTicket, &QPushButton::clicked, this, [this] { _createTicket(); });
    header->addWidget(newTicket);
    column->addLayout(header);

    // The callback is the page's own _refresh(), so a re-read asked for through the frame also
    // covers the selected ticket's details and the unread counts.
    const ui::DeskFrame frame = ui::deskFrame(this, column, [this] { _refresh(); });
    m_loading = frame.loading;
    m_pull = frame.pull;
    m_body = frame.body;
    m_content = frame.content;

    // Hero.
    auto *hero = ui::card(m_body, QStringLiteral("supportHero"));
    auto *heroRow = new QBoxLayout(QBoxLayout::LeftToRight, hero);
    heroRow->setContentsMargins(20, 20, 20, 20);
    auto *heroText = new QVBoxLayout;
    heroText->addWidget(ui::heading(QStringLiteral("Kelmar Help Desk"), hero, 22));
    auto *heroLine = ui::plainLabel(
        QStringLiteral("Get help from the Kelmar team, track every reply, and keep your support "
                       "history in one place."),
        hero);
    heroLine->setWordWrap(true);
    heroText->addWidget(heroLine);
    heroRow->addLayout(heroText, 1);
    auto *create = new QPushButton(MaterialIcons::icon(QStringLiteral("support_agent"),
                                                       AppTheme::current().palette().onPrimary),
                                   QStringLiteral("Create ticket"), hero);
    create->setObjectName(QStringLiteral("supportCreateTicketButton"));
    connect(create, &QPushButton::clicked, this, [this] { _createTicket(); });
    heroRow->addWidget(create, 0, Qt::AlignVCenter);
    // syncLayout() needs this layout to turn the hero, and finds it through the property. It is
    // stored as void* from a QBoxLayout* and must be cast back to exactly that type.
    hero->setProperty("heroRow", QVariant::fromValue<void *>(heroRow));
    m_content->addWidget(hero);

    m_metrics = ui::metricsGrid(m_body, m_content);

    // The split row is a layout on a widget of its own; both cards are children of that widget,
    // and arrangePanes() sets its height.
    m_split = ui::splitRow(m_body);
    QWidget *split = m_split->parentWidget();
    m_queue = ui::card(split, QStringLiteral("supportQueue"));
    auto *queueColumn = new QVBoxLayout(m_queue);
    queueColumn->addWidget(ui::heading(QStringLiteral("Recent conversations"), m_queue));
    // Rows have their own layout inside the card, so syncQueue() can empty it and leave the
    // heading in place.
    m_queueRows = new QVBoxLayout;
    queueColumn->addLayout(m_queueRows);
    queueColumn->addStretch();
    m_split->addWidget(m_queue);

    m_detailsPanel = ui::card(split, QStringLiteral("supportDetailsPanel"));
    auto *detailsColumn = new QVBoxLayout(m_detailsPanel);
    // The conversation goes into this inner layout, which syncDetails() empties on each run. The
    // composer sits outside it, so a rebuild leaves the reply field and the text typed in it
    // alone.
    m_detailsBody = new QVBoxLayout;
    detailsColumn->addLayout(m_detailsBody, 1);
    m_composer = new QWidget(m_detailsPanel);
    auto *composer = new QHBoxLayout(m_composer);
    composer->setContentsMargins(0, 0, 0, 0);
    m_attach = ui::attachButton(m_composer, [this] { _uploadAttachment(); });
    composer->addWidget(m_attach);
    m_reply = ui::composerField(QStringLiteral("supportReplyField"), 1, 4, m_composer);
    composer->addWidget(m_reply, 1);
    m_send = new QPushButton(QStringLiteral("Send"), m_composer);
    m_send->setObjectName(QStringLiteral("supportSendButton"));
    connect(m_send, &QPushButton::clicked, this, [this] { _sendReply(); });
    composer->addWidget(m_send);
    detailsColumn->addWidget(m_composer);
    // Only the conversation has a stretch factor, so side by side it takes the width the fixed
    // queue leaves over.
    m_split->addWidget(m_detailsPanel, 1);
    m_content->addWidget(split);
    m_content->addStretch();
    m_pull->setContent(m_body);

    // The subscription is kept in a member so that the watch lasts beyond the constructor.
    m_tickets =
        core::ProviderScope::root().watch(clientSupportTicketsProvider, this, [this] { sync(); });
    // Both are called directly so that the page has its panes arranged and its current state shown
    // without waiting for a resize or a provider change.
    syncLayout();
    sync();
}

// Runs on each resize and once from the constructor. Besides the panes it refills the counters,
// because their column count also depends on the page's width.
void SupportCenterPage::syncLayout() {
    const bool compact = width() < kCompactBelow;
    m_compact = compact;
    // A stackedQueueHeight of 0 makes arrangePanes() leave the queue at its own height when
    // stacked, so up to 12 rows lengthen the page instead of being squeezed into a set height.
    arrangePanes(compact, m_detailsPanel,
                 {.queueWidth = 390,
                  .splitHeight = 720,
                  .stackedQueueHeight = 0,
                  .stackedConversationHeight = 680});
    // The hero spans the content's width: side by side from 520 pixels.
    if (auto *hero = m_body->findChild<QFrame *>(QStringLiteral("supportHero"))) {
        auto *row = static_cast<QBoxLayout *>(hero->property("heroRow").value<void *>());
        // Takes off the page's side margins (16 + 16) and the content's margins from
        // arrangePanes(), 10 or 24 a side; a change there must be repeated here. A page 572 wide
        // is compact and gives 572 - 32 - 20 = 520, just side by side; at 571 the button drops
        // below the text.
        const int heroWidth = width() - 32 - 2 * (compact ? 10 : 24);
        row->setDirection(heroWidth >= 520 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    // A resize can come before the list has loaded, and then there is nothing to count yet.
    const auto &state = core::ProviderScope::root().read(clientSupportTicketsProvider);
    if (state.hasValue())
        syncMetrics(state.value());
}

// Redraws everything that depends on the list. When syncLoadState() returns false the rest is
// skipped, so state.value() is read only past that check.
void SupportCenterPage::sync() {
    const auto &state = core::ProviderScope::root().read(clientSupportTicketsProvider);
    if (!ui::syncLoadState(this, m_loading, m_pull, m_error, state, [this] { _refresh(); }))
        return;
    const QList<SupportTicketSummary> &tickets = state.value();
    // Runs only while nothing is selected, so a later re-read never moves the user off the ticket
    // they are reading. With an empty list the selection stays unset and syncDetails() shows its
    // prompt.
    if (!m_selectedTicketId && !tickets.isEmpty()) {
        m_selectedTicketId = tickets.first().id;
        watchDetails();
    }
    syncMetrics(tickets);
    syncQueue(tickets);
    syncDetails();
}

// Counts by adding booleans as 0 or 1. Open comes from isOpen() and the other four from the status
// text, so the tiles are not exclusive and need not add up to the number of tickets.
void SupportCenterPage::syncMetrics(const QList<SupportTicketSummary> &tickets) {
    int open = 0, awaiting = 0, progress = 0, resolved = 0, closed = 0;
    for (const SupportTicketSummary &t : tickets) {
        open += t.isOpen();
        awaiting += t.status == QLatin1String("waiting_for_support");
        // Two statuses share this tile: one assigned and two in_progress tickets show as 3.
        progress +=
            t.status == QLatin1String("in_progress") || t.status == QLatin1String("assigned");
        resolved += t.status == QLatin1String("resolved");
        closed += t.status == QLatin1String("closed");
    }
    const QList<ui::Metric> tiles{
        {QStringLiteral("Open"), QString::number(open), QStringLiteral("mark_email_unread"),
         QColor(0x1E, 0x88, 0xE5)},
        {QStringLiteral("Awaiting reply"), QString::number(awaiting), QStringLiteral("schedule"),
         QColor(0xFB, 0x8C, 0x00)},
        {QStringLiteral("In progress"), QString::number(progress), QStringLiteral("engineering"),
         QColor(0x00, 0x89, 0x7B)},
        {QStringLiteral("Resolved"), QString::number(resolved), QStringLiteral("verified"),
         QColor(0x43, 0xA0, 0x47)},
        {QStringLiteral("Closed"), QString::number(closed), QStringLiteral("lock"),
         QColor(0x75, 0x75, 0x75)},
    };
    // This threshold is separate from kCompactBelow: at 700 pixels the panes are stacked, yet the
    // five tiles still stand in one row. Below 620 they go two to a row, which makes three rows.
    const bool narrow = width() < 620;
    ui::fillMetrics(m_metrics, tiles, narrow ? 2 : 5, narrow ? 1.55 : 1.8);
}

// Rebuilds the rows from scratch, which also moves the selection mark, since a row is told whether
// it is selected only when it is made.
void SupportCenterPage::syncQueue(const QList<SupportTicketSummary> &tickets) {
    ui::clearLayout(m_queueRows);
    if (tickets.isEmpty()) {
        auto *empty = ui::plainLabel(
            QStringLiteral("No support tickets yet. Create one whenever you need help."), m_queue);
        empty->setObjectName(QStringLiteral("supportQueueEmpty"));
        empty->setWordWrap(true);
        m_queueRows->addWidget(empty);
        return;
    }
    addQueueRows(tickets, kQueueRows, m_queue,
                 [](const SupportTicketSummary &t, bool selected, std::function<void()> onTap,
                    QWidget *parent) -> QWidget * {
                     return new TicketRow(t, selected, std::move(onTap), parent);
                 });
}

// The id is set first because watchDetails() reads it. sync() then redraws the queue for the new
// mark and the conversation for the new ticket.
void SupportCenterPage::selectTicket(const QString &id) {
    m_selectedTicketId = id;
    watchDetails();
    sync();
}

// Points m_details at the current selection. Skipping it after a change of m_selectedTicketId
// would leave the page listening for another ticket's changes.
void SupportCenterPage::watchDetails() {
    ui::watchDetails(m_details, m_selectedTicketId, this, [this] { syncDetails(); });
}

// Rebuilds the conversation panel and sets the composer to match. It also serves as syncBusy(), so
// a change of the sending or uploading flag passes through here. Each early return leaves the
// composer hidden; only a ticket with details shows it again.
void SupportCenterPage::syncDetails() {
    ui::clearLayout(m_detailsBody);
    const auto setComposer = [this](bool closed) {
        m_reply->setEnabled(!closed);
        m_reply->setPlaceholderText(closed ? QStringLiteral("Ticket is closed")
                                           : QStringLiteral("Write a reply..."));
        // Send needs both an open ticket and no reply under way, whereas the spinner follows the
        // sending flag alone.
        m_send->setEnabled(!closed && !m_sending);
        BusySpinner::showInButton(m_send, m_sending, QStringLiteral("Send"));
        m_attach->setEnabled(!m_uploading);
        BusySpinner::showInButton(m_attach, m_uploading, QString(),
                                  AppTheme::current().palette().primary);
    };
    if (!m_selectedTicketId) {
        m_detailsBody->addWidget(
            ui::emptyPanel(QStringLiteral("Select a ticket"),
                           QStringLiteral("Your conversation will appear here."), m_detailsPanel));
        m_composer->hide();
        return;
    }
    const auto &state =
        core::ProviderScope::root().read(supportTicketDetailsProvider(*m_selectedTicketId));
    const auto failed = [this](const QString &error) {
        return ui::emptyPanel(QStringLiteral("Unable to open ticket"), error, m_detailsPanel);
    };
    // Returns true for a failure or a missing value, so the value below is read only when there is
    // one. During a re-read that still holds the old value, the conversation stays on screen.
    if (detailsPlaceholder(state, m_detailsBody, m_detailsPanel, failed))
        return;
    const SupportTicketDetails &d = state.value();
    const QString status = d.ticket.status;
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *subject = ui::heading(d.ticket.subject, m_detailsPanel, 20);
    subject->setObjectName(QStringLiteral("supportDetailsSubject"));
    subject->setWordWrap(true);
    titles->addWidget(subject);
    titles->addWidget(ui::plainLabel(d.ticket.ticketNumber + QStringLiteral(" • ") +
                                         _human(d.ticket.category) + QStringLiteral(" • ") +
                                         _human(status),
                                     m_detailsPanel));
    header->addLayout(titles, 1);
    QPointer<SupportCenterPage> self(this);
    // A resolved ticket gets both Reopen and Close, a closed one neither, and the others only
    // Close.
    if (status == QLatin1String("resolved")) {
        auto *reopen = new QPushButton(QStringLiteral("Reopen"), m_detailsPanel);
        reopen->setObjectName(QStringLiteral("supportReopenButton"));
        connect(reopen, &QPushButton::clicked, this, [self] {
            if (self)
                self->_status(QStringLiteral("reopened"));
        });
        header->addWidget(reopen);
    }
    if (status != QLatin1String("closed")) {
        auto *close = new QPushButton(QStringLiteral("Close"), m_detailsPanel);
        close->setObjectName(QStringLiteral("supportCloseButton"));
        connect(close, &QPushButton::clicked, this, [self] {
            if (self)
                self->_status(QStringLiteral("closed"));
        });
        header->addWidget(close);
    }
    m_detailsBody->addLayout(header);

    QVBoxLayout *items = nullptr;
    QWidget *scroll = ui::scrollColumn(m_detailsPanel, items);
    QWidget *list = items->parentWidget();
    for (const SupportMessage &m : d.messages) {
        // A row with the room beside the bubble, not an alignment: an aligned item gets its
        // preferred height, which is one line of a wrapped text.
        auto *box = ui::messageBox(m, list, true);
        auto *row = new QHBoxLayout;
        // The stretch goes on the side away from the sender: super_admin messages sit left, all
        // others right. With factors 3 and 1 the bubble gets about three quarters of the row,
        // roughly 300 of 400 pixels.
        if (m.senderRole != QLatin1String("super_admin"))
            row->addStretch(1);
        row->addWidget(box, 3);
        if (m.senderRole == QLatin1String("super_admin"))
            row->addStretch(1);
        items->addLayout(row);
    }
    if (!d.attachments.isEmpty()) {
        items->addWidget(ui::heading(QStringLiteral("Attachments"), list));
        for (const SupportAttachment &a : d.attachments) {
            auto *row = ui::elidedLabel(
                a.fileName + QStringLiteral("  ") + core::fileSizeText(a.fileSize), list);
            row->setObjectName(QStringLiteral("supportAttachmentRow"));
            items->addWidget(row);
        }
    }
    items->addWidget(ui::heading(QStringLiteral("Timeline"), list));
    for (const SupportEvent &e : d.events)
        items->addWidget(ui::eventRow(e, list));
    // Rating is offered only once the ticket is resolved or closed.
    if (status == QLatin1String("resolved") || status == QLatin1String("closed")) {
        auto *bar = new QWidget(list);
        bar->setObjectName(QStringLiteral("supportRatingBar"));
        auto *stars = new QHBoxLayout(bar);
        stars->addWidget(ui::plainLabel(QStringLiteral("Rate support: "), bar));
        for (int n = 1; n <= 5; ++n) {
            auto *star = new QToolButton(bar);
            star->setObjectName(QStringLiteral("supportStar%1").arg(n));
            star->setIcon(MaterialIcons::icon(QStringLiteral("star"), QColor(0xFF, 0xB3, 0x00)));
            star->setAutoRaise(true);
            // n is captured by value, so each star sends its own number: the third calls _rate(3).
            connect(star, &QToolButton::clicked, this, [self, n] {
                if (self)
                    self->_rate(n);
            });
            stars->addWidget(star);
        }
        stars->addStretch();
        items->addWidget(bar);
    }
    // Takes up the spare height, so a short conversation stays at the top of the scroll area.
    items->addStretch();
    m_detailsBody->addWidget(scroll, 1);
    m_composer->show();
    setComposer(status == QLatin1String("closed"));
}

// Invalidates the list, both unread-count providers and the selected ticket's details. It draws
// nothing itself; the watches call sync() and syncDetails() when the states change.
void SupportCenterPage::_refresh() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(clientSupportTicketsProvider);
    scope.invalidate(clientSupportUnreadCountProvider);
    scope.invalidate(clientSupportUnreadCountStreamProvider);
    if (m_selectedTicketId)
        scope.invalidate(supportTicketDetailsProvider(*m_selectedTicketId));
}

// Opens the dialog and selects the ticket it returns. The page may be destroyed while the dialog
// is up, hence the QPointer check before any member is touched; an empty id ends the action with
// nothing changed.
QCoro::Task<> SupportCenterPage::_createTicket() {
    QPointer<SupportCenterPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    const QString id = co_await CreateTicketDialog::open(nav);
    if (!self || id.isEmpty())
        co_return;
    // The selection comes before _refresh(), which invalidates the details of whichever ticket is
    // selected at that moment.
    self->m_selectedTicketId = id;
    self->watchDetails();
    self->_refresh();
    if (auto *n = core::AppNavigator::of(self))
        n->showSnackBarMessage(
            QStringLiteral("Support ticket created. Kelmar support has been notified."),
            std::chrono::seconds(4));
}

// status is taken by value because a coroutine may outlive its caller's arguments. Nothing touches
// the page after the last await, so no QPointer is needed here.
QCoro::Task<> SupportCenterPage::_status(QString status) {
    if (!m_selectedTicketId)
        co_return;
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    auto task = service->updateTicketStatus(*m_selectedTicketId, status);
    auto runActionTask = runAction(std::move(task));
    co_await runActionTask;
}

// Blank text becomes empty through trimmed() and is dropped by sendMessage(). The field is cleared
// only in the success callback, so a failed reply keeps its text for another try.
QCoro::Task<> SupportCenterPage::_sendReply() {
    const QString text = m_reply->toPlainText().trimmed();
    const auto clearSent = [this](const QString &) {
        m_reply->clear();
    };
    auto task = sendMessage(text, false, QStringLiteral("Unable to send reply: "), clearSent);
    co_await std::move(task);
}

QCoro::Task<> SupportCenterPage::_rate(int rating) {
    if (!m_selectedTicketId)
        co_return;
    // The wait can outlast the page, so the re-read goes through the QPointer. The id is copied
    // beforehand, since the selection may change meanwhile.
    QPointer<SupportCenterPage> self(this);
    const QString id = *m_selectedTicketId;
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    try {
        co_await service->rateTicket(rating, id);
        if (self)
            self->_refresh();
    } catch (...) {
    }
}

} // namespace kelmar::support
