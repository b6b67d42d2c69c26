/*
 * Shows the voting dashboard of one role as a page with three bands: a summary, search and filter
 * controls, and a queue of vote cards. Data comes in through m_watch, whose callback runs
 * render(); that either updates the standing widgets in place or replaces the shell's body through
 * buildContent(). A non-null m_summary marks that content stands and may be updated, so code that
 * wants a full rebuild clears it. The controls write to m_filter, which outlives a rebuild, and
 * call renderQueue() alone. syncCards() has to run before renderQueue() whenever m_votes changes,
 * because the queue finds its cards by vote id.
 */
#include "features/voting/pages/voting_hub_page.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"
#include "features/voting/pages/create_vote_page.h"
#include "features/voting/pages/vote_details_page.h"
#include "features/voting/providers/voting_provider.h"
#include "features/voting/widgets/turnout_overview_card.h"
#include "features/voting/widgets/vote_card.h"
#include "features/voting/widgets/voting_kit.h"
#include "features/voting/widgets/voting_navigation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kelmar::voting {

namespace {

// PlainText stops QLabel from guessing the format and reading markup in the value as rich text.
// The label has no parent yet; the layout it is added to gives it one, and with it an owner.
QLabel *text(const QString &value, const char *name, const char *style = nullptr) {
    auto *l = new QLabel(value);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (style)
        l->setStyleSheet(QLatin1String(style));
    return l;
}

// The hub's tabs change on a click only: a wheel turned over them scrolls the page.
class ScrollThroughTabBar final : public QTabBar {
protected:
    // An ignored wheel event goes on to the parent widget, and so up to the scrolling area;
    // QTabBar's own handler would switch the tab instead.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

// A filter chip: purple when set, muted and outlined otherwise.
constexpr const char *kChipStyle =
    "QPushButton{background:transparent;color:#6B7280;border:1px solid #D8D4E4;"
    "border-radius:16px;padding:6px 14px;font-weight:600;}"
    "QPushButton:checked{background:rgba(124,58,237,0.10);color:#7C3AED;"
    "border-color:#7C3AED;}";

} // namespace

// Managers get two create buttons with the same action, a worded one and an icon, and
// applyLayout() shows one of them according to the width. No data is read here: the loading state
// stands until showEvent() starts the watch.
VotingHubPage::VotingHubPage(meetings::MeetingsRole role, VoteTab initialTab, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_initialTab(initialTab) {
    setObjectName(QStringLiteral("VotingHubPage"));
    m_filter.tab = initialTab;
    QList<QWidget *> actions;
    if (isVotingManagerRole(role)) {
        auto *button = new QPushButton(QStringLiteral("+  Create vote"));
        button->setObjectName(QStringLiteral("votingCreateButton"));
        auto *icon = new QPushButton(QStringLiteral("+"));
        icon->setObjectName(QStringLiteral("votingCreateIconButton"));
        icon->setToolTip(QStringLiteral("Create vote"));
        // The returned task is dropped on purpose of nothing waiting for it: a QCoro task starts
        // at once and runs on without its handle.
        for (QPushButton *b : {button, icon})
            connect(b, &QPushButton::clicked, this, [this] { _openCreateVote(); });
        m_createButton = button;
        m_createIcon = icon;
        actions << button << icon;
    }
    m_shell =
        new MeetingsShell(QStringLiteral("Voting / Polls / Elections"), QString(), actions, [this] {
            // The navigator is looked up at the click, not at construction, when the page may not
            // yet sit inside one; without a navigator the back action does nothing.
            if (auto *navigator = core::AppNavigator::of(this))
                navigator->maybePop();
        });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    m_shell->setBody(new VotingLoadingState);
    // With no watch active yet, the render() inside returns at once, so this call just settles
    // m_layout and which create button shows.
    applyLayout();
}

VotingHubPage::~VotingHubPage() = default;

// The dashboard is read, and re-read on the voting clock, only while the hub is on screen: a
// page covered by another or closed keeps no polling alive.
void VotingHubPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A show event can arrive while the page is already watching; a second one must not replace
    // the running watch.
    if (m_watch.isActive())
        return;
    // The watch must be assigned before render() is called, since render() returns while m_watch
    // is inactive.
    m_watch = core::ProviderScope::root().watch(votingDashboardProvider(m_role), this,
                                                [this] { render(); });
    render();
}

// Cancelling leaves the widgets and m_summary alone, so a page shown again still has its last
// content to display while the dashboard is read afresh. A resize while hidden clears m_summary,
// and the next show then rebuilds.
void VotingHubPage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_watch.cancel();
}

// Both limits belong to the wider class: a width of exactly mobileWidth is tablet, and exactly
// desktopWidth is desktop.
VotingHubPage::Layout VotingHubPage::layoutClass() const {
    const int w = width();
    return w < mobileWidth ? Layout::mobile : w < desktopWidth ? Layout::tablet : Layout::desktop;
}

// Changing the layout class rebuilds the whole body, so a resize within the same class is left to
// the Qt layouts.
void VotingHubPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (layoutClass() != m_layout)
        applyLayout();
}

// Clearing m_summary makes render() skip its in-place path and build the body again, which is
// needed because insets, column counts and card compactness are chosen while building. Search
// text, tab and chips come back from m_filter.
void VotingHubPage::applyLayout() {
    m_layout = layoutClass();
    m_summary = nullptr;
    // Both buttons are set together in the constructor, for managers, so one check covers the two.
    if (m_createButton) {
        m_createButton->setVisible(m_layout != Layout::mobile);
        m_createIcon->setVisible(m_layout == Layout::mobile);
    }
    render();
}

// Just marks the dashboard stale; the fresh state reaches the page through the watch and render().
// Use refreshNow() where the caller has to know when the read has ended.
void VotingHubPage::refresh() {
    core::ProviderScope::root().invalidate(votingDashboardProvider(m_role));
}

// Serves the pull gesture: the task ends when the new read does, whether it succeeds or fails.
// After the await nothing touches the page, so closing it during the read leaves no use of a dead
// object; the role is copied into the coroutine's frame for the same reason.
QCoro::Task<> VotingHubPage::refreshNow() {
    const meetings::MeetingsRole role = m_role;
    core::ProviderScope::root().invalidate(votingDashboardProvider(role));
    try {
        const auto &provider = votingDashboardProvider(role);
        auto futureTask = provider.future(core::ProviderScope::root());
        co_await futureTask;
    } catch (const std::exception &) {
        // The error panel says it.
    }
}

// Chooses between four outcomes in order: keep the last content, update it in place, show the
// error panel or loading state, or build the content anew. The order matters, as the later
// branches replace the body and everything in it.
void VotingHubPage::render() {
    if (!m_watch.isActive())
        return;
    const auto &state = core::ProviderScope::root().read(votingDashboardProvider(m_role));
    if (state.isLoading() && !state.hasValue() && m_summary)
        return; // shown again: the last content stays until the fresh read arrives
    if (state.hasValue() && !state.hasError() && m_summary) {
        // A re-read: the search field and chips stay as they are, under the typist's hands.
        m_votes = state.value().votes;
        renderSummary(state.value());
        // Cards first: a vote that is new in this read needs its card before the queue can place
        // it.
        syncCards();
        renderQueue();
        return;
    }
    // From here on the body is replaced, so the pointers into the old one are dropped before
    // anything could use them again.
    forgetContent();
    // An error wins over a value that the state may still hold. As m_summary is now null, the next
    // good read goes through buildContent() rather than the in-place path.
    if (state.hasError()) {
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("votingRetryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { refresh(); });
        auto *panel = new QWidget;
        auto *margin = new QVBoxLayout(panel);
        margin->setContentsMargins(24, 24, 24, 24);
        margin->addWidget(new VotingEmptyState(
            QStringLiteral("Voting workspace unavailable"),
            QStringLiteral("We could not prepare the governance workspace right now. Pull to "
                           "refresh or try again shortly."),
            retry));
        margin->addStretch(1);
        // As the text says: the panel itself can be pulled.
        auto *pull = new PullToRefresh([this] { return refreshNow(); });
        pull->setObjectName(QStringLiteral("votingHubErrorPull"));
        pull->setContent(panel);
        m_shell->setBody(pull);
        return;
    }
    if (!state.hasValue()) {
        m_shell->setBody(new VotingLoadingState);
        return;
    }
    m_shell->setBody(buildContent(state.value()));
}

// Drops pointers and deletes nothing, as the widgets belong to the old body. Deleting the cards
// here as well would destroy them ahead of their owner.
void VotingHubPage::forgetContent() {
    // The old body, cards included, goes with the shell's next body.
    m_summary = nullptr;
    m_queue = nullptr;
    m_queueTitle = nullptr;
    m_cardsBox = nullptr;
    m_emptyState = nullptr;
    m_cards.clear();
    // Without this, a rebuild listing the same ids would look unchanged to renderQueue(), and the
    // new cards would stay hidden and unplaced.
    m_listedIds.clear();
}

// Builds the scrolling body from top to bottom and returns it without a parent for the shell to
// take. The controls are set from m_filter before their signals are connected, so restoring them
// does not run the filter handlers on a half-built page.
QWidget *VotingHubPage::buildContent(const VotingDashboardData &data) {
    forgetContent();
    m_votes = data.votes;
    const bool mobile = m_layout == Layout::mobile, desktop = m_layout == Layout::desktop;
    const int inset = mobile ? 8 : desktop ? 0 : 16;

    auto *area = new PullToRefresh([this] { return refreshNow(); });
    area->setObjectName(QStringLiteral("votingHubContent"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(inset, 8, inset, 24);
    layout->setSpacing(16);

    auto *summary = new QWidget;
    m_summary = new QVBoxLayout(summary);
    m_summary->setContentsMargins(0, 0, 0, 0);
    m_summary->setSpacing(16);
    layout->addWidget(summary);
    renderSummary(data);

    // Control center: search and tabs, then the filter chips.
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("votingSearchField"));
    search->setPlaceholderText(QStringLiteral("Search votes, motions, elections, or meetings..."));
    search->setClearButtonEnabled(true);
    search->setText(m_filter.query);
    connect(search, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_filter.query = value;
        renderQueue();
    });
    auto *tabs = new ScrollThroughTabBar;
    tabs->setObjectName(QStringLiteral("votingTabBar"));
    tabs->setExpanding(false);
    // The tab index doubles as the VoteTab value, here and in the handler below, so the
    // enumerators must run from 0 without gaps and archived must stay the last.
    for (int i = 0; i <= int(VoteTab::archived); ++i)
        tabs->addTab(voteTabLabel(VoteTab(i)));
    tabs->setCurrentIndex(int(m_filter.tab));
    // Connected after the tabs are added: QTabBar emits currentChanged when its first tab goes in,
    // which would overwrite m_filter.tab with index 0.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_filter.tab = VoteTab(index);
        renderQueue();
    });
    // With no inset on desktop, the titles and controls line up with the cards' own padding
    // instead of touching the window's edge.
    const int textInset = desktop ? 24 : 0;
    auto *control = new QWidget;
    auto *controlLayout = new QGridLayout(control);
    controlLayout->setContentsMargins(textInset, 0, textInset, 0);
    auto *title = new SectionTitle(QStringLiteral("Governance control center"),
                                   QStringLiteral("Search, filter, and move between decision "
                                                  "types without losing context."));
    // On desktop the title spans both rows of the left column, with search above tabs on the
    // right; narrower layouts stack the three.
    if (desktop) {
        controlLayout->addWidget(title, 0, 0, 2, 1);
        controlLayout->addWidget(search, 0, 1);
        controlLayout->addWidget(tabs, 1, 1, Qt::AlignRight);
    } else {
        controlLayout->addWidget(title, 0, 0);
        controlLayout->addWidget(search, 1, 0);
        controlLayout->addWidget(tabs, 2, 0);
    }
    layout->addWidget(control);
    auto *chips = new QWidget;
    auto *chipLayout = new FlowLayout(8, chips);
    chipLayout->setContentsMargins(textInset, 0, textInset, 0);
    // Pairs a label with a pointer to the bool it switches, so one loop can build and connect all
    // chips. A further filter needs its flag in VotingHubFilter and a row here.
    const QList<std::pair<QString, bool VotingHubFilter::*>> chipDefs{
        {QStringLiteral("Meeting linked"), &VotingHubFilter::meetingLinkedOnly},
        {QStringLiteral("Anonymous"), &VotingHubFilter::anonymousOnly},
        {QStringLiteral("Eligible for me"), &VotingHubFilter::eligibleOnly}};
    for (const auto &[label, flag] : chipDefs) {
        auto *chip = new QPushButton(label);
        chip->setObjectName(QStringLiteral("votingFilterChip"));
        chip->setCheckable(true);
        chip->setStyleSheet(QLatin1String(kChipStyle));
        chip->setChecked(m_filter.*flag);
        // The member pointer is copied into the lambda, because chipDefs is gone once this
        // function returns.
        connect(chip, &QPushButton::toggled, this, [this, flag = flag](bool on) {
            m_filter.*flag = on;
            renderQueue();
        });
        chipLayout->addWidget(chip);
    }
    layout->addWidget(chips);

    auto *queue = new QWidget;
    queue->setObjectName(QStringLiteral("votingQueue"));
    m_queue = new QVBoxLayout(queue);
    m_queue->setContentsMargins(0, 0, 0, 0);
    m_queue->setSpacing(16);
    m_queueTitle = new SectionTitle(QStringLiteral("Governance queue"),
                                    QStringLiteral("Every decision item is tracked with trust "
                                                   "signals, participation context, and a "
                                                   "professional result trail."));
    m_queueTitle->setContentsMargins(textInset, 0, textInset, 0);
    m_queue->addWidget(m_queueTitle);
    m_cardsBox = new QWidget;
    m_cardsBox->setObjectName(QStringLiteral("votingCards"));
    m_queue->addWidget(m_cardsBox);
    layout->addWidget(queue);
    layout->addStretch(1);
    // Needs m_cardsBox to exist, as new cards become its children; renderQueue() then needs those
    // cards, the title and m_queue.
    syncCards();
    renderQueue();
    area->setContent(column);
    return area;
}

// Refills the summary from scratch on each call, which is affordable since it holds no input or
// focus to preserve. m_summary must be set.
void VotingHubPage::renderSummary(const VotingDashboardData &data) {
    // A layout item does not own its widget, so both are deleted; deleting the item alone would
    // leave the old widget on screen.
    while (QLayoutItem *item = m_summary->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool manager = isVotingManagerRole(m_role);
    const bool mobile = m_layout == Layout::mobile, desktop = m_layout == Layout::desktop;
    // Counted over all votes of the read, not the filtered ones, so searching or switching tabs
    // leaves these figures alone.
    const VotingHubCounts counts = votingHubCounts(data.votes);
    // Hero: headline metrics beside (or above) the most urgent item.
    auto *metrics = new QWidget;
    auto *metricGrid = new QGridLayout(metrics);
    metricGrid->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<QString, int>> heroValues{
        {QStringLiteral("Active"), counts.active},
        {QStringLiteral("Scheduled"), counts.scheduled},
        {QStringLiteral("Elections"), counts.elections}};
    for (int i = 0; i < heroValues.size(); ++i) {
        auto *tile = new QFrame;
        tile->setObjectName(QStringLiteral("votingHeroMetric"));
        tile->setProperty("card", true);
        auto *tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(16, 14, 16, 14);
        tileLayout->setSpacing(4);
        tileLayout->addWidget(text(QString::number(heroValues[i].second), "votingHeroMetricValue",
                                   "font-size:26px;font-weight:800;"));
        tileLayout->addWidget(text(heroValues[i].first, "votingHeroMetricLabel"));
        // On mobile, tiles 0 and 1 share row 0 and tile 2 spans both columns of row 1, which
        // leaves row 2 empty to take the spare height. Otherwise the tiles fill row 0 and row 1 is
        // the empty one.
        if (mobile)
            metricGrid->addWidget(tile, i / 2, i % 2, 1, i == 2 ? 2 : 1);
        else
            metricGrid->addWidget(tile, 0, i);
    }
    // The tiles keep their height beside a taller urgency card.
    metricGrid->setRowStretch(mobile ? 2 : 1, 1);
    QWidget *urgency;
    if (const auto urgent = mostUrgentVote(data.votes)) {
        urgency = new TurnoutOverviewCard(*urgent);
    } else {
        urgency = new PremiumSurface(
            text(QStringLiteral("No active or scheduled governance item yet. Once a poll or "
                                "election is published, closing pressure and turnout signals "
                                "will appear here."),
                 "votingUrgencyEmpty"));
    }
    auto *heroBody = new QWidget;
    // The cast gives the two branches a common type, as the conditional operator cannot combine
    // the two unrelated layout pointers.
    QBoxLayout *heroLayout =
        mobile ? static_cast<QBoxLayout *>(new QVBoxLayout(heroBody)) : new QHBoxLayout(heroBody);
    heroLayout->setContentsMargins(0, 0, 0, 0);
    heroLayout->addWidget(metrics, 1);
    heroLayout->addWidget(urgency, 1);
    m_summary->addWidget(new VotingHeroCard(
        manager
            ? QStringLiteral("Decisions that feel secure, visible, and professionally governed.")
            : QStringLiteral("A trusted place to vote on what matters to your association."),
        manager ? QStringLiteral("Create polls, run elections, attach motions to meetings, and "
                                 "monitor turnout without leaving the governance workflow.")
                : QStringLiteral("Review active polls, elections, and formal motions with clear "
                                 "deadlines, eligibility, and confirmed submission states."),
        heroBody, data.associationName + QStringLiteral(" Governance")));

    // Statistics: one row on desktop, else two by two.
    auto *stats = new QWidget;
    auto *statGrid = new QGridLayout(stats);
    statGrid->setContentsMargins(0, 0, 0, 0);
    const QList<VotingStatCard *> tiles{
        new VotingStatCard(QStringLiteral("Total votes"), QString::number(counts.total),
                           QStringLiteral("\U0001F5F3\uFE0F"), QColor(0x4f46e5),
                           QStringLiteral("Across drafts, active decisions, and archived "
                                          "governance history")),
        new VotingStatCard(QStringLiteral("Active polls"), QString::number(counts.activePolls),
                           QStringLiteral("\U0001F4CA"), QColor(0x0ea5e9),
                           QStringLiteral("Currently open sentiment polls and member opinion "
                                          "gathering")),
        new VotingStatCard(QStringLiteral("Closed elections"),
                           QString::number(counts.closedElections), QStringLiteral("\U0001F3C6"),
                           QColor(0x16a34a),
                           QStringLiteral("Completed leadership outcomes ready for governance "
                                          "records")),
        new VotingStatCard(QStringLiteral("Turnout rate"), percentText(counts.turnoutRate),
                           QStringLiteral("\U0001F465"), QColor(0xf59e0b),
                           QString::number(counts.scheduled) +
                               QStringLiteral(" scheduled votes still ahead"))};
    // Off desktop, tile 3 lands at row 3 / 2 = 1, column 3 % 2 = 1.
    for (int i = 0; i < tiles.size(); ++i)
        statGrid->addWidget(tiles[i], desktop ? 0 : i / 2, desktop ? i : i % 2);
    m_summary->addWidget(stats);
}

// Matches the cards to m_votes, reusing those whose id is still there. With cards a and b and
// votes b and c, b is taken out and updated, c is created, and a is left behind in m_cards and
// deleted. Reuse keeps the placed widgets in place across re-reads.
void VotingHubPage::syncCards() {
    if (!m_cardsBox)
        return;
    QHash<QString, VoteCard *> kept;
    const bool compact = m_layout != Layout::desktop;
    for (const VoteRecord &vote : std::as_const(m_votes)) {
        VoteCard *card = m_cards.take(vote.id);
        if (card) {
            card->setVote(vote);
        } else {
            card = new VoteCard(vote, {}, m_cardsBox);
            card->setProperty("voteId", vote.id);
            // Hidden explicitly, because showing m_cardsBox would otherwise show its new child
            // before renderQueue() has given it a cell.
            card->hide();
            // The id is captured by value: vote refers into m_votes, which the next read replaces.
            connect(card, &VoteCard::tapped, this, [this, id = vote.id] { openVote(id); });
        }
        card->setCompact(compact);
        kept.insert(vote.id, card);
    }
    // A card that goes leaves its grid by itself; the listed ids change with it, and so does
    // the placing.
    qDeleteAll(m_cards);
    m_cards = kept;
}

// Keeps one empty-state widget and rebuilds it when its wording has to change, which depends on
// whether there is search text. m_emptyForSearch records the wording now built, so typing more
// letters merely shows the same widget again.
void VotingHubPage::showEmptyState() {
    const bool forSearch = !m_filter.query.isEmpty();
    if (m_emptyState && m_emptyForSearch == forSearch) {
        m_emptyState->show();
        return;
    }
    // Null on the first call, where delete does nothing. A deleted widget also leaves m_queue, so
    // the replacement added below does not stand beside it.
    delete m_emptyState;
    QPushButton *create = nullptr;
    if (isVotingManagerRole(m_role)) {
        create = new QPushButton(QStringLiteral("Create first vote"));
        create->setObjectName(QStringLiteral("votingCreateFirstButton"));
        connect(create, &QPushButton::clicked, this, [this] { _openCreateVote(); });
    }
    m_emptyState = new VotingEmptyState(
        QStringLiteral("No governance items matched"),
        forSearch ? QStringLiteral("Try a broader search or remove a filter to see more polls, "
                                   "votes, and elections.")
                  : QStringLiteral("Once your association starts running polls, formal motions, "
                                   "or elections, they will appear here with turnout and "
                                   "participation insights."),
        create);
    m_emptyForSearch = forSearch;
    m_queue->addWidget(m_emptyState);
}

// Applies m_filter to m_votes and shows the result by hiding, showing and moving existing cards;
// none is created or deleted here. If a, b and c are listed and the search leaves a and c, b is
// hidden and on desktop c moves from row 1, column 0 to row 0, column 1.
void VotingHubPage::renderQueue() {
    if (!m_cardsBox)
        return;
    QStringList ids;
    for (const VoteRecord &vote : filterHubVotes(m_votes, m_filter))
        ids << vote.id;
    const bool empty = ids.isEmpty();
    m_queueTitle->setVisible(!empty);
    m_cardsBox->setVisible(!empty);
    if (empty)
        showEmptyState();
    else if (m_emptyState)
        m_emptyState->hide();
    // The comparison includes the order, so a reordered list is placed again. When nothing moved,
    // the contents are already current, as syncCards() updates the cards themselves.
    if (ids == m_listedIds)
        return;

    // Re-place the listed cards in a fresh grid (a grid never gives back its rows), two to a
    // row on desktop; the others stay hidden until a filter lists them again. Cards keep their
    // own height, so a new pairing moves them without laying each one out again.
    const QSet<QString> listed(ids.cbegin(), ids.cend());
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (!listed.contains(it.key()))
            it.value()->hide();
    // A widget that has a layout refuses a second one, so the old grid must go first. Deleting it
    // leaves the cards alive as children of m_cardsBox.
    delete m_cardsBox->layout();
    auto *grid = new QGridLayout(m_cardsBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    // A change of column count with the same ids does not get past the check above; it arrives
    // through applyLayout(), whose rebuild empties m_listedIds.
    const int columns = m_layout == Layout::desktop ? 2 : 1;
    // Equal stretch shares the width evenly between the columns, whatever widths the cards would
    // prefer.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    // Laid out once, with every card in place: a card shown on its own would lay out the grid
    // as far as it had been filled.
    grid->setEnabled(false);
    // With two columns, the fifth card (i = 4) goes to row 2, column 0. Each id must have its card
    // in m_cards by now.
    for (int i = 0; i < ids.size(); ++i)
        grid->addWidget(m_cards.value(ids[i]), i / columns, i % columns, Qt::AlignTop);
    for (const QString &id : std::as_const(ids))
        m_cards.value(id)->show();
    grid->setEnabled(true);
    m_listedIds = ids;
}

// Not a coroutine itself: it hands back the task of pushThen(), which gets refresh() as its
// callback so that a vote made on the pushed page can reach the dashboard.
QCoro::Task<> VotingHubPage::_openCreateVote() {
    return pushThen(this, new CreateVotePage(m_role), [this] { refresh(); });
}

// Takes the id by value, so the page it opens does not depend on the card that was tapped, which a
// later read may delete.
QCoro::Task<> VotingHubPage::openVote(QString voteId) {
    return pushThen(this, new VoteDetailsPage(m_role, voteId), [this] { refresh(); });
}

} // namespace kelmar::voting
