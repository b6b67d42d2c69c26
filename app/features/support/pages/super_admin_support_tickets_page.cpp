/*
 * Runs the support desk: counters and filters on top, a ticket queue, and a workspace for the
 * selected ticket with its reply and note fields. The constructor builds the lasting widgets and
 * then watches the ticket list and the canned responses; a change of the list leads to sync(),
 * which redraws counters, queue and workspace from provider state. Selecting a ticket sets
 * m_selectedTicketId, swaps the drafts with keepDrafts() and moves the details watch, in that
 * order. Queue rows and workspace contents are thrown away and rebuilt on each redraw, whereas the
 * filters and the composer stay, so typed text survives. Ticket actions go to the support service,
 * and _refresh() invalidates the providers so that fresh data comes back through the watches.
 */
#include "features/support/pages/super_admin_support_tickets_page.h"
#include "core/services/count_text.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/support/providers/support_providers.h"
#include "features/support/widgets/support_desk.h"
#include "features/support/widgets/support_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::support {

using core::AppTheme;
using core::MaterialIcons;

namespace {

// A filter with its name above it.
QWidget *captioned(const QString &caption, QWidget *field) {
    // The box starts without a parent and gets one when the caller adds it to a layout. Adding the
    // field to the column moves it from its former parent into the box.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(caption, box);
    label->setProperty("muted", true);
    label->setStyleSheet(QStringLiteral("font-size:12px;font-weight:600;"));
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

// "normal" and any unknown priority fall through to the blue at the end.
QColor priorityColor(const QString &priority) {
    if (priority == QLatin1String("critical"))
        return QColor(0xE5, 0x39, 0x35);
    if (priority == QLatin1String("high"))
        return QColor(0xF4, 0x51, 0x1E);
    if (priority == QLatin1String("low"))
        return QColor(0x78, 0x90, 0x9C);
    return QColor(0x1E, 0x88, 0xE5);
}

// The base class receives the ticket, the selected state and the tap handler; this class only
// fills the row's layout with a tinted badge, the ticket's texts and its status.
class QueueRow final : public ui::SelectableTicketRow {
public:
    QueueRow(const SupportTicketSummary &t, bool selected, std::function<void()> onTap,
             QWidget *parent)
        : ui::SelectableTicketRow(QStringLiteral("supportQueueRow"), t, selected, 0.08,
                                  std::move(onTap), parent) {
        QHBoxLayout *row = this->row();
        const QColor color = priorityColor(t.priority);
        QColor ground = color;
        ground.setAlphaF(0.12);
        auto *badge = new QLabel(this);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        // HexArgb keeps the 12 % opacity in the colour name; the default name format leaves alpha
        // out, and the badge would be as strong as its icon.
        badge->setStyleSheet(
            QStringLiteral("background:%1;border-radius:18px;").arg(ground.name(QColor::HexArgb)));
        badge->setPixmap(MaterialIcons::pixmap(QStringLiteral("confirmation_number"), 18, color));
        row->addWidget(badge);
        auto *column = new QVBoxLayout;
        // A long subject ends in "…" and shows whole in the tooltip.
        auto *subject = ui::elidedLabel(t.subject, this, QStringLiteral("font-weight:700;"));
        subject->setObjectName(QStringLiteral("supportQueueSubject"));
        column->addWidget(subject);
        auto *meta = ui::plainLabel(t.ticketNumber + QStringLiteral(" • ") + t.requesterName +
                                        QLatin1Char('\n') + t.associationName,
                                    this, QStringLiteral("font-size:12px;"));
        // With an ignored width hint, long names are cut at the row's edge instead of making the
        // row wider than the queue.
        meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(meta);
        row->addLayout(column, 1);
        row->addWidget(ui::plainLabel(_human(t.status), this,
                                      QStringLiteral("font-size:11px;font-weight:700;")));
    }
};

} // namespace

// "all" is no ticket status but the value that makes _filtered() skip the status test. The other
// entries are compared with the ticket's status as they stand, so their spelling must match the
// stored values.
const QStringList &SuperAdminSupportTicketsPage::statusFilterValues() {
    static const QStringList values{"all",
                                    "open",
                                    "waiting_for_support",
                                    "waiting_for_customer",
                                    "assigned",
                                    "in_progress",
                                    "resolved",
                                    "closed",
                                    "reopened"};
    return values;
}

// The statuses an agent can set, which differ from the filter's: "waiting_internal" is offered
// here only and "waiting_for_support" there only. A ticket set to "waiting_internal" is therefore
// found under "all", and still adds to the Waiting counter.
const QStringList &SuperAdminSupportTicketsPage::workspaceStatusValues() {
    static const QStringList values{
        "open",     "assigned", "in_progress", "waiting_for_customer", "waiting_internal",
        "resolved", "closed",   "reopened"};
    return values;
}

SuperAdminSupportTicketsPage::SuperAdminSupportTicketsPage(QWidget *parent)
    : SupportDeskPage(parent) {
    setObjectName(QStringLiteral("SuperAdminSupportTicketsPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    QBoxLayout *header = ui::pageHeader(this, QStringLiteral("Support Tickets"));
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("supportRefreshButton"));
    refresh->setIcon(
        MaterialIcons::icon(QStringLiteral("refresh"), AppTheme::current().palette().onSurface));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { _refresh(); });
    header->addWidget(refresh);
    column->addLayout(header);

    const ui::DeskFrame frame = ui::deskFrame(this, column, [this] { _refresh(); });
    m_loading = frame.loading;
    m_pull = frame.pull;
    QWidget *body = frame.body;
    m_content = frame.content;

    m_metrics = ui::metricsGrid(body, m_content);

    auto *filters = new QWidget(body);
    // A plain QBoxLayout rather than a QHBoxLayout member, because syncLayout() turns its
    // direction when space is short.
    m_filters = new QBoxLayout(QBoxLayout::LeftToRight, filters);
    m_filters->setContentsMargins(0, 0, 0, 0);
    m_filters->setSpacing(10);
    m_search = new QLineEdit(filters);
    m_search->setObjectName(QStringLiteral("supportSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search tickets, users, associations"));
    m_search->addAction(
        MaterialIcons::icon(QStringLiteral("search"), AppTheme::current().palette().mutedText()),
        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { setSearchQuery(text); });
    m_filters->addWidget(m_search, 2, Qt::AlignBottom);
    m_status = new QComboBox(filters);
    m_status->setObjectName(QStringLiteral("supportStatusFilter"));
    m_status->setToolTip(QStringLiteral("Status"));
    for (const QString &v : statusFilterValues())
        m_status->addItem(_human(v), v);
    // activated is emitted for a user's choice only, not for setCurrentIndex(), so
    // setStatusFilter() can move the box without being called again.
    connect(m_status, &QComboBox::activated, this,
            [this](int i) { setStatusFilter(m_status->itemData(i).toString()); });
    m_filters->addWidget(captioned(QStringLiteral("Status"), m_status), 1);
    m_priority = new QComboBox(filters);
    m_priority->setObjectName(QStringLiteral("supportPriorityFilter"));
    m_priority->setToolTip(QStringLiteral("Priority"));
    // "all" is added ahead of the real priorities and switches the priority test in _filtered()
    // off.
    m_priority->addItem(_human(QStringLiteral("all")), QStringLiteral("all"));
    for (const QString &v : supportPriorityValues())
        m_priority->addItem(_human(v), v);
    connect(m_priority, &QComboBox::activated, this,
            [this](int i) { setPriorityFilter(m_priority->itemData(i).toString()); });
    m_filters->addWidget(captioned(QStringLiteral("Priority"), m_priority), 1);
    m_content->addWidget(filters);

    m_split = ui::splitRow(body);
    QWidget *split = m_split->parentWidget();
    m_queue = ui::card(split, QStringLiteral("supportAdminQueue"));
    auto *queueColumn = new QVBoxLayout(m_queue);
    queueColumn->addWidget(ui::heading(QStringLiteral("Ticket queue"), m_queue));
    auto *queueScroll = new QScrollArea(m_queue);
    queueScroll->setWidgetResizable(true);
    queueScroll->setFrameShape(QFrame::NoFrame);
    auto *queueList = new QWidget;
    // syncQueue() finds the list widget through this layout's parentWidget(), so the layout has to
    // sit directly on queueList.
    m_queueRows = new QVBoxLayout(queueList);
    m_queueRows->setContentsMargins(0, 0, 0, 0);
    queueScroll->setWidget(queueList);
    queueColumn->addWidget(queueScroll, 1);
    m_split->addWidget(m_queue);

    m_workspace = ui::card(split, QStringLiteral("supportWorkspace"));
    auto *workspaceColumn = new QVBoxLayout(m_workspace);
    // The rebuilt part of the workspace has a layout of its own, with the composer beside it and
    // not in it. syncWorkspace() can then clear the body without destroying the reply and note
    // fields and the text in them.
    m_workspaceBody = new QVBoxLayout;
    workspaceColumn->addLayout(m_workspaceBody, 1);
    m_composer = new QWidget(m_workspace);
    auto *composer = new QVBoxLayout(m_composer);
    composer->setContentsMargins(0, 0, 0, 0);
    auto *canned = new QWidget(m_composer);
    canned->setObjectName(QStringLiteral("supportCannedStrip"));
    canned->setFixedHeight(42);
    m_cannedRow = new QHBoxLayout(canned);
    m_cannedRow->setContentsMargins(0, 0, 0, 0);
    m_cannedRow->setSpacing(8);
    composer->addWidget(canned);
    auto *replyRow = new QHBoxLayout;
    m_attach = ui::attachButton(m_composer, [this] { _uploadAttachment(); });
    replyRow->addWidget(m_attach);
    m_reply = ui::composerField(QStringLiteral("supportReplyField"), 2, 4, m_composer);
    m_reply->setPlaceholderText(QStringLiteral("Reply to customer"));
    replyRow->addWidget(m_reply, 1);
    m_replyButton = new QPushButton(QStringLiteral("Reply"), m_composer);
    m_replyButton->setObjectName(QStringLiteral("supportReplyButton"));
    // Both send buttons lead to _replyToTicket(); the flag picks the field to read and marks the
    // message as internal or not.
    connect(m_replyButton, &QPushButton::clicked, this, [this] { _replyToTicket(false); });
    replyRow->addWidget(m_replyButton);
    composer->addLayout(replyRow);
    auto *noteRow = new QHBoxLayout;
    m_note = ui::composerField(QStringLiteral("supportNoteField"), 2, 3, m_composer);
    m_note->setPlaceholderText(QStringLiteral("Internal note"));
    noteRow->addWidget(m_note, 1);
    m_noteButton = new QPushButton(QStringLiteral("Save note"), m_composer);
    m_noteButton->setObjectName(QStringLiteral("supportNoteButton"));
    connect(m_noteButton, &QPushButton::clicked, this, [this] { _replyToTicket(true); });
    noteRow->addWidget(m_noteButton);
    composer->addLayout(noteRow);
    workspaceColumn->addWidget(m_composer);
    m_split->addWidget(m_workspace, 1);
    m_content->addWidget(split);
    m_content->addStretch();
    m_pull->setContent(body);

    // Watching starts only now because the callbacks use the queue, workspace and composer widgets
    // built above. The two calls at the end then draw whatever state the providers hold already.
    core::ProviderScope &scope = core::ProviderScope::root();
    m_tickets = scope.watch(superAdminSupportTicketsProvider, this, [this] { sync(); });
    m_canned = scope.watch(supportCannedResponsesProvider, this, [this] { syncComposer(); });
    syncLayout();
    sync();
}

// Keeps the tickets that pass all three tests, in their given order. Status and priority must
// match exactly, while the search looks for one piece of text, ignoring case, in five fields
// joined by spaces. A query can thus run across two neighbouring fields: "fails ana" finds a
// ticket with the subject "Login fails" from the requester "Ana".
QList<SupportTicketSummary>
SuperAdminSupportTicketsPage::_filtered(const QList<SupportTicketSummary> &tickets) const {
    // A query of blanks only becomes empty here and filters nothing.
    const QString query = m_searchQuery.trimmed().toLower();
    QList<SupportTicketSummary> kept;
    for (const SupportTicketSummary &t : tickets) {
        if (m_statusFilter != QLatin1String("all") && m_statusFilter != t.status)
            continue;
        if (m_priorityFilter != QLatin1String("all") && m_priorityFilter != t.priority)
            continue;
        if (!query.isEmpty()) {
            const QString haystack = QStringList{t.ticketNumber, t.subject, t.requesterName,
                                                 t.requesterEmail, t.associationName}
                                         .join(QLatin1Char(' '))
                                         .toLower();
            if (!haystack.contains(query))
                continue;
        }
        kept << t;
    }
    return kept;
}

// Adapts the page to its width: the pane arrangement, the direction of the filters and the columns
// of the counters. It draws no queue and no workspace contents; that is left to sync().
void SuperAdminSupportTicketsPage::syncLayout() {
    const bool narrow = width() < kNarrowBelow;
    arrangePanes(narrow, m_workspace,
                 {.queueWidth = 430,
                  .splitHeight = 820,
                  .stackedQueueHeight = 520,
                  .stackedConversationHeight = 860});
    // The width left after the side margins. On a page of 1280 that is not narrow, 1280 - 48 - 32
    // = 1200 and the filters stand in a row; at 780 it would be 700, below 720, and they are
    // stacked. syncMetrics() repeats this sum, so change both together.
    const int available = width() - (narrow ? 20 : 48) - 32;
    m_filters->setDirection(available >= 720 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const auto &state = core::ProviderScope::root().read(superAdminSupportTicketsProvider);
    // Before the first list has arrived there are no counters to lay out again.
    if (state.hasValue())
        syncMetrics(state.value());
}

// Redraws everything that depends on the ticket list. When syncLoadState() returns false the
// method stops, and the queue, counters and workspace keep what they last showed.
void SuperAdminSupportTicketsPage::sync() {
    const auto &state = core::ProviderScope::root().read(superAdminSupportTicketsProvider);
    if (!ui::syncLoadState(this, m_loading, m_pull, m_error, state, [this] { _refresh(); }))
        return;
    const QList<SupportTicketSummary> filtered = _filtered(state.value());
    // With nothing selected, the first ticket that passes the filters is opened. Once a ticket is
    // selected this step leaves it alone, even when it no longer matches the filters.
    if (!m_selectedTicketId && !filtered.isEmpty()) {
        m_selectedTicketId = filtered.first().id;
        // keepDrafts() reads the new id from m_selectedTicketId and the old one from m_draftsFor,
        // so it has to run after the assignment.
        keepDrafts();
        watchDetails();
    }
    // The counters get the whole list and the queue the filtered one.
    syncMetrics(state.value());
    syncQueue(filtered);
    syncWorkspace();
}

// The counts overlap, as each ticket is put to all four tests: one with status
// "waiting_for_customer" and priority "critical" adds to Waiting and to High priority, and to Open
// if isOpen() says so. Waiting takes any status containing "waiting"; Resolved takes that exact
// status, so "closed" is not in it.
void SuperAdminSupportTicketsPage::syncMetrics(const QList<SupportTicketSummary> &tickets) {
    int open = 0, waiting = 0, high = 0, resolved = 0;
    for (const SupportTicketSummary &t : tickets) {
        open += t.isOpen();
        waiting += t.status.contains(QLatin1String("waiting"));
        high += t.priority == QLatin1String("high") || t.priority == QLatin1String("critical");
        resolved += t.status == QLatin1String("resolved");
    }
    const QList<ui::Metric> tiles{
        {QStringLiteral("Open"), QString::number(open), QStringLiteral("mark_email_unread"),
         QColor(0x1E, 0x88, 0xE5)},
        {QStringLiteral("Waiting"), QString::number(waiting), QStringLiteral("hourglass_top"),
         QColor(0xFB, 0x8C, 0x00)},
        {QStringLiteral("High priority"), QString::number(high), QStringLiteral("priority_high"),
         QColor(0xE5, 0x39, 0x35)},
        {QStringLiteral("Resolved"), QString::number(resolved), QStringLiteral("verified"),
         QColor(0x43, 0xA0, 0x47)},
        {QStringLiteral("CSAT"), csatText(tickets), QStringLiteral("stars"),
         QColor(0xFF, 0xB3, 0x00)},
    };
    const int available = width() - (width() < kNarrowBelow ? 20 : 48) - 32;
    // Five tiles 1.8 times as wide as tall; two a row, 1.55, where less than 720 is available.
    const bool narrow = available < 720;
    ui::fillMetrics(m_metrics, tiles, narrow ? 2 : 5, narrow ? 1.55 : 1.8);
}

// Replaces all rows. An empty list gets a message in their place, and kQueueLimit is handed to
// addQueueRows() as the limit for long ones.
void SuperAdminSupportTicketsPage::syncQueue(const QList<SupportTicketSummary> &tickets) {
    ui::clearLayout(m_queueRows);
    if (tickets.isEmpty()) {
        auto *empty = ui::plainLabel(QStringLiteral("No tickets match this filter."),
                                     m_queueRows->parentWidget());
        empty->setObjectName(QStringLiteral("supportQueueEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_queueRows->addWidget(empty);
        m_queueRows->addStretch();
        return;
    }
    addQueueRows(tickets, kQueueLimit, m_queueRows->parentWidget(),
                 [](const SupportTicketSummary &t, bool selected, std::function<void()> onTap,
                    QWidget *parent) -> QWidget * {
                     return new QueueRow(t, selected, std::move(onTap), parent);
                 });
    // The stretch takes up the spare height, so that a few rows stay together at the top.
    m_queueRows->addStretch();
}

// Swaps the composer's texts when the selection changes. Going from ticket A to B stores both
// fields under A, sets m_draftsFor to B and takes B's pair out of m_drafts; if B has none, take()
// yields two empty strings and the fields are cleared. The shown ticket thus has its texts in the
// fields and no entry in m_drafts, which _replyToTicket() relies on. On the first selection
// m_draftsFor is empty and nothing is stored.
void SuperAdminSupportTicketsPage::keepDrafts() {
    if (!m_draftsFor.isEmpty())
        m_drafts.insert(m_draftsFor, {m_reply->toPlainText(), m_note->toPlainText()});
    m_draftsFor = m_selectedTicketId.value_or(QString());
    const auto drafts = m_drafts.take(m_draftsFor);
    m_reply->setPlainText(drafts.first);
    m_note->setPlainText(drafts.second);
}

void SuperAdminSupportTicketsPage::selectTicket(const QString &id) {
    m_selectedTicketId = id;
    keepDrafts();
    watchDetails();
    // A full redraw, as the queue has to mark another row and the workspace has to show another
    // ticket.
    sync();
}

void SuperAdminSupportTicketsPage::setSearchQuery(const QString &query) {
    m_searchQuery = query;
    // The field calls this method on each edit, and setText() would call it again. Comparing first
    // ends that loop after one round, and it also keeps the cursor in place while the user types
    // in the middle of the text, since setText() moves it to the end.
    if (m_search->text() != query)
        m_search->setText(query);
    syncFiltered();
}

void SuperAdminSupportTicketsPage::setStatusFilter(const QString &value) {
    m_statusFilter = value;
    // For a value that is not in the box findData() gives -1 and the box goes blank, but the
    // filter still applies.
    m_status->setCurrentIndex(m_status->findData(value));
    syncFiltered();
}

void SuperAdminSupportTicketsPage::setPriorityFilter(const QString &value) {
    m_priorityFilter = value;
    m_priority->setCurrentIndex(m_priority->findData(value));
    syncFiltered();
}

// A filter changes only the queue (and the selection while there is none): the counters count
// the whole list and the workspace keeps its ticket.
void SuperAdminSupportTicketsPage::syncFiltered() {
    const auto &state = core::ProviderScope::root().read(superAdminSupportTicketsProvider);
    // Without a value there is nothing to filter. After a failed load the queue is left alone too,
    // unless a reload is already running; then the older value is filtered in the meantime.
    if (!state.hasValue() || (state.hasError() && !state.isLoading()))
        return;
    const QList<SupportTicketSummary> filtered = _filtered(state.value());
    // The first match has to be opened, which sync() does along with drawing the queue, so nothing
    // is left to do here.
    if (!m_selectedTicketId && !filtered.isEmpty()) {
        sync();
        return;
    }
    syncQueue(filtered);
}

// Needed after each change of m_selectedTicketId; otherwise updates of the newly selected ticket
// would not redraw the workspace.
void SuperAdminSupportTicketsPage::watchDetails() {
    ui::watchDetails(m_details, m_selectedTicketId, this, [this] { syncWorkspace(); });
}

// Makes a button that opens a menu of the given values. The menu shows the readable text, while
// onChoose receives the raw value, such as "in_progress". The menu and its actions belong to the
// button and go with it when the workspace is rebuilt.
QPushButton *SuperAdminSupportTicketsPage::actionMenu(const QString &label,
                                                      const QStringList &values,
                                                      std::function<void(QString)> onChoose,
                                                      QWidget *parent) {
    auto *button = new QPushButton(label + QStringLiteral("  ▾"), parent);
    auto *menu = new QMenu(button);
    for (const QString &v : values) {
        QAction *action = menu->addAction(_human(v));
        action->setData(v);
        connect(action, &QAction::triggered, button, [onChoose, v] { onChoose(v); });
    }
    // popup() returns at once, whereas exec() would hold this handler in a nested event loop. The
    // point (0, height) is the button's lower left corner, so the menu opens right below it.
    connect(button, &QPushButton::clicked, button,
            [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return button;
}

// Clears the workspace body and builds it again from the selected ticket's details. There are
// three outcomes: a hint when no ticket is selected, a placeholder while the details cannot be
// shown, or the full view with header, customer context, conversation, timeline and attachments.
void SuperAdminSupportTicketsPage::syncWorkspace() {
    ui::clearLayout(m_workspaceBody);
    if (!m_selectedTicketId) {
        m_workspaceBody->addWidget(ui::emptyPanel(
            QString(), QStringLiteral("Select a ticket to open the support workspace."),
            m_workspace));
        // Without a ticket there is nobody to answer, so the composer is hidden until the full
        // view shows it again.
        m_composer->hide();
        return;
    }
    const auto &state =
        core::ProviderScope::root().read(supportTicketDetailsProvider(*m_selectedTicketId));
    const auto failed = [this](const QString &error) {
        return ui::errorBlock(
            QStringLiteral("Unable to open ticket.\n") + error, [this] { _refresh(); },
            m_workspace);
    };
    // True means that the body already holds its placeholder. Past this point the state has a
    // value, which the next line depends on.
    if (detailsPlaceholder(state, m_workspaceBody, m_workspace, failed))
        return;
    // d refers to the provider's own state, which may change after a refresh. The handlers below
    // therefore capture self and not d, and the ticket id is read when an action starts.
    const SupportTicketDetails &d = state.value();
    // actionMenu() ties its callbacks to the button and not to the page, so they test this pointer
    // before calling into the page.
    QPointer<SuperAdminSupportTicketsPage> self(this);
    auto *header = new QWidget(m_workspace);
    auto *flow = new FlowLayout(10, header);
    auto *titles = new QWidget(header);
    titles->setFixedWidth(360);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    auto *subject = ui::heading(d.ticket.subject, titles, 18);
    subject->setObjectName(QStringLiteral("supportWorkspaceSubject"));
    // The title block is fixed at 360, and a longer subject is cut there instead of asking for
    // more room.
    subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleColumn->addWidget(subject);
    titleColumn->addWidget(ui::plainLabel(d.ticket.ticketNumber + QStringLiteral(" • ") +
                                              _human(d.ticket.category) + QStringLiteral(" • ") +
                                              _human(d.ticket.priority),
                                          titles));
    flow->addWidget(titles);
    auto *claim = new QPushButton(MaterialIcons::icon(QStringLiteral("assignment_ind"),
                                                      AppTheme::current().palette().onPrimary),
                                  QStringLiteral("Claim"), header);
    claim->setObjectName(QStringLiteral("supportClaimButton"));
    connect(claim, &QPushButton::clicked, this, [self] {
        if (self)
            self->_claim();
    });
    flow->addWidget(claim);
    // The button's text is the current status. A choice only sends the request; the text changes
    // when the workspace is rebuilt from new details.
    auto *status = actionMenu(
        _human(d.ticket.status), workspaceStatusValues(),
        [self](QString v) {
            if (self)
                self->_setStatus(v);
        },
        header);
    status->setObjectName(QStringLiteral("supportStatusMenu"));
    flow->addWidget(status);
    auto *priority = actionMenu(
        _human(d.ticket.priority), supportPriorityValues(),
        [self](QString v) {
            if (self)
                self->_setPriority(v);
        },
        header);
    priority->setObjectName(QStringLiteral("supportPriorityMenu"));
    flow->addWidget(priority);
    auto *escalate = actionMenu(
        QStringLiteral("Escalate"), supportEscalationValues(),
        [self](QString v) {
            if (self)
                self->_escalate(v);
        },
        header);
    escalate->setObjectName(QStringLiteral("supportEscalateMenu"));
    flow->addWidget(escalate);
    m_workspaceBody->addWidget(header);

    // scrollColumn() sets items to the layout inside the scroll area, and that layout's parent
    // widget becomes the parent of the sections below.
    QVBoxLayout *items = nullptr;
    QWidget *scroll = ui::scrollColumn(m_workspace, items);
    QWidget *list = items->parentWidget();
    auto *context = new QWidget(list);
    context->setObjectName(QStringLiteral("supportCustomerContext"));
    auto *tiles = new FlowLayout(10, context);
    const SupportCustomerContext &c = d.customer;
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("User"), c.displayName},
        {QStringLiteral("Email"), c.email},
        {QStringLiteral("Role"), _human(c.role)},
        {QStringLiteral("Association"), c.associationName},
        {QStringLiteral("Plan"), _human(c.planLabel)},
        {QStringLiteral("Recent tickets"), QString::number(c.ticketCount)},
        {QStringLiteral("Recent payments"), QString::number(c.paymentCount)},
        {QStringLiteral("Activity logs"), QString::number(c.activityCount)},
    };
    for (const auto &[label, value] : values) {
        auto *tile = new QWidget(context);
        tile->setFixedWidth(180);
        // All value labels share one object name, so this property is what tells the tiles apart.
        tile->setProperty("label", label);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(ui::plainLabel(label, tile, QStringLiteral("font-size:11px;")));
        auto *v = ui::plainLabel(value, tile, QStringLiteral("font-weight:700;"));
        v->setObjectName(QStringLiteral("supportContextValue"));
        // Tiles are 180 wide, and a long email address is cut at that width.
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(v);
        tiles->addWidget(tile);
    }
    items->addWidget(context);
    items->addWidget(ui::heading(QStringLiteral("Conversation"), list));
    for (const SupportMessage &m : d.messages)
        items->addWidget(ui::messageBox(m, list, false));
    items->addWidget(ui::heading(QStringLiteral("Timeline"), list));
    // Shows the first kTimelineLimit events in the order they come; a shorter list is shown whole.
    for (int i = 0; i < d.events.size() && i < kTimelineLimit; ++i)
        items->addWidget(ui::eventRow(d.events.at(i), list));
    // This section disappears with its heading when there are no files, while Conversation and
    // Timeline keep theirs even when empty.
    if (!d.attachments.isEmpty()) {
        items->addWidget(ui::heading(QStringLiteral("Attachments"), list));
        for (const SupportAttachment &a : d.attachments) {
            // The name on a line of its own, cut with the whole name in its tooltip.
            auto *row = new QWidget(list);
            row->setObjectName(QStringLiteral("supportAttachmentRow"));
            auto *lines = new QVBoxLayout(row);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(0);
            auto *name = ui::elidedLabel(a.fileName, row);
            name->setObjectName(QStringLiteral("supportAttachmentName"));
            lines->addWidget(name);
            lines->addWidget(ui::plainLabel(
                core::fileSizeText(a.fileSize) + QStringLiteral(" • ") + a.storageBucket, row));
            items->addWidget(row);
        }
    }
    items->addStretch();
    m_workspaceBody->addWidget(scroll, 1);
    // The composer may have been hidden while no ticket was selected, and its buttons have to
    // match the present sending state.
    m_composer->show();
    syncComposer();
}

// Brings the composer in line with m_sending, m_uploading and the canned responses. Reply and note
// share one flag, so sending either disables both buttons, while an upload blocks only the attach
// button. The texts in the two fields are not touched.
void SuperAdminSupportTicketsPage::syncComposer() {
    m_replyButton->setEnabled(!m_sending);
    m_noteButton->setEnabled(!m_sending);
    m_attach->setEnabled(!m_uploading);
    BusySpinner::showInButton(m_attach, m_uploading, QString(),
                              core::AppTheme::current().palette().primary);
    ui::clearLayout(m_cannedRow);
    const auto &state = core::ProviderScope::root().read(supportCannedResponsesProvider);
    // While the responses are loading, have failed or are empty, the whole strip is hidden and its
    // 42 pixels go to the rest of the workspace.
    const bool shown = state.isData() && !state.value().isEmpty();
    m_cannedRow->parentWidget()->setVisible(shown);
    if (!shown)
        return;
    QPointer<SuperAdminSupportTicketsPage> self(this);
    for (const SupportCannedResponse &r : state.value()) {
        auto *chip = new QPushButton(r.title.isEmpty() ? QStringLiteral("Response") : r.title,
                                     m_cannedRow->parentWidget());
        chip->setObjectName(QStringLiteral("supportCannedChip"));
        // The text is copied because r refers into the provider's list, which may be gone by the
        // time the chip is clicked.
        const QString body = r.body;
        connect(chip, &QPushButton::clicked, this, [self, body] {
            // Replaces whatever stands in the reply field rather than adding to it; the note stays
            // as it is.
            if (self)
                self->m_reply->setPlainText(body);
        });
        m_cannedRow->addWidget(chip);
    }
    m_cannedRow->addStretch();
}

// Marks the data behind the page as out of date, and the watches set up in the constructor and in
// watchDetails() bring the new state to the screen. The details provider is keyed by ticket id,
// and only the selected ticket's entry is invalidated.
void SuperAdminSupportTicketsPage::_refresh() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(superAdminSupportTicketsProvider);
    scope.invalidate(superAdminSupportUnreadCountProvider);
    scope.invalidate(superAdminSupportUnreadCountStreamProvider);
    scope.invalidate(supportCannedResponsesProvider);
    if (m_selectedTicketId)
        scope.invalidate(supportTicketDetailsProvider(*m_selectedTicketId));
}

// Sends the trimmed text of one field as a customer reply or as an internal note. The text is read
// before the first wait, so later typing or another selection does not change what is sent.
QCoro::Task<> SuperAdminSupportTicketsPage::_replyToTicket(bool internal) {
    QPlainTextEdit *field = internal ? m_note : m_reply;
    const QString text = field->toPlainText().trimmed();
    // The field of the ticket the text was sent for, wherever the selection is now.
    const auto clearSent = [this, internal](const QString &id) {
        // If ticket A's reply is sent and B is opened before the answer comes, m_draftsFor is B.
        // A's stored reply is then emptied, and the text being written for B stays. Only the half
        // that was sent is cleared, so A's unsent note is kept.
        if (m_draftsFor == id)
            (internal ? m_note : m_reply)->clear();
        else if (m_drafts.contains(id))
            (internal ? m_drafts[id].second : m_drafts[id].first).clear();
    };
    auto task = sendMessage(text, internal, QStringLiteral("Unable to send message: "), clearSent);
    co_await std::move(task);
}

// The pattern of the four ticket actions: stop without a selection, start the service call for the
// ticket selected now, and give its task to runAction(). The id is passed before any wait, so a
// later selection does not redirect the action.
QCoro::Task<> SuperAdminSupportTicketsPage::_claim() {
    if (!m_selectedTicketId)
        co_return;
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    auto task = service->assignToMe(*m_selectedTicketId);
    auto runActionTask = runAction(std::move(task));
    co_await runActionTask;
}

// value is taken by copy because a coroutine keeps its parameters in its own frame; a reference
// could outlive the menu's string once the coroutine waits.
QCoro::Task<> SuperAdminSupportTicketsPage::_setStatus(QString value) {
    if (!m_selectedTicketId)
        co_return;
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    auto task = service->updateTicketStatus(*m_selectedTicketId, value);
    auto runActionTask = runAction(std::move(task));
    co_await runActionTask;
}

// value is one of supportPriorityValues() when it comes from the workspace menu, passed on raw and
// not in its readable form.
QCoro::Task<> SuperAdminSupportTicketsPage::_setPriority(QString value) {
    if (!m_selectedTicketId)
        co_return;
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    auto task = service->updatePriority(*m_selectedTicketId, value);
    auto runActionTask = runAction(std::move(task));
    co_await runActionTask;
}

// Works like the other actions, with a target from supportEscalationValues() as value.
QCoro::Task<> SuperAdminSupportTicketsPage::_escalate(QString value) {
    if (!m_selectedTicketId)
        co_return;
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    auto task = service->escalate(*m_selectedTicketId, value);
    auto runActionTask = runAction(std::move(task));
    co_await runActionTask;
}

} // namespace kelmar::support
