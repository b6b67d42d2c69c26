/*
 * Lets the association administrator rank members for a role, filter and compare them, and pass
 * one on to an assignment or a vote. render() decides what the page shows: the viewer's role comes
 * first, then the state of the dashboard provider. Filters, target role, shortlist and last run
 * are kept in the page, so they outlast the widgets that a render replaces. Backend changes and
 * manual refreshes invalidate the provider, whose watch renders again; search text and shortlist
 * changes go only through renderList, which reuses the cards.
 */
#include "features/role_assignment/pages/role_assignment_hub_page.h"
#include "core/services/count_text.h"
#include "core/time/association_time.h"
#include "core/widgets/centred_row.h"
#include "core/widgets/drag_scroll.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/meetings/models/meetings_types.h"
#include "features/role_assignment/models/leadership_vote_draft.h"
#include "features/role_assignment/pages/role_member_insights_page.h"
#include "features/role_assignment/providers/leadership_providers.h"
#include "features/role_assignment/services/role_assignment_service.h"
#include "features/role_assignment/widgets/role_assignment_dialogs.h"
#include "features/role_assignment/widgets/role_assignment_widgets.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"
#include "features/voting/pages/create_vote_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <QVBoxLayout>
#include <memory>

#include <algorithm>
#include <cmath>

namespace kelmar::role_assignment {

namespace {

// Must equal the slug of assocAdmin in the role catalogue, since render() compares the viewer's
// stored role with it character by character.
const QString kAdminSlug = QStringLiteral("assoc_admin");

// Plain text keeps a member's name or summary with angle brackets from being read as markup. The
// label starts without a parent and gets one from the layout it is added to.
QLabel *textLine(const QString &text, const QString &css, const QString &name = {}) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(css);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QString mutedCss() {
    return QStringLiteral("color:%1;").arg(leadership_colors::muted().name());
}

// Rows of the compact arrangement: an item at a full-row position, or before one, or the last,
// stands alone; the others pair up in two equal halves.
QWidget *compactRows(const QList<QWidget *> &items, const QList<int> &fullRows, int gap) {
    // Six filter controls with full rows 0 and 1 give four rows: 0, 1, 2 with 3, and 4 with 5.
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(gap);
    for (int i = 0; i < items.size();) {
        // Looking at i + 1 keeps a full-row item from becoming the second half of a pair. The test
        // for the last item also keeps items[i + 1] below within the list.
        const bool alone =
            fullRows.contains(i) || fullRows.contains(i + 1) || i == items.size() - 1;
        auto *row = new QHBoxLayout;
        row->setSpacing(gap);
        row->addWidget(items[i], 1);
        if (!alone) {
            row->addWidget(items[i + 1], 1);
            i += 2;
        } else {
            ++i;
        }
        col->addLayout(row);
    }
    return box;
}

QWidget *wrapRow(const QList<QWidget *> &items, int gap) {
    auto *box = new QWidget;
    auto *flow = new FlowLayout(gap, box);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : items)
        flow->addWidget(w);
    return box;
}

// A change of one field of the filters.
template<class T, class V>
LeadershipFiltersChange changeOf(T LeadershipFiltersChange::*field, V value) {
    // Assigning a value to an optional field marks it as given. The other fields stay empty, and
    // copyWith leaves their values alone.
    LeadershipFiltersChange change;
    change.*field = value;
    return change;
}

// Rows follow the catalogue order, so a row's number equals int(role); buildHero selects the
// current row that way.
QComboBox *roleCombo(const QString &name) {
    auto *box = new QComboBox;
    box->setObjectName(name);
    for (LeadershipRole r : allLeadershipRoles())
        box->addItem(labelOf(r), int(r));
    return box;
}

} // namespace

// The shell, the refresh button and the search field must exist before the first render(), which
// uses all three.
RoleAssignmentHubPage::RoleAssignmentHubPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RoleAssignmentHubPage"));
    auto *refresh = new QPushButton(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("hubRefreshAction"));
    refresh->setIcon(
        core::MaterialIcons::icon(QStringLiteral("refresh"), leadership_colors::accent));
    refresh->setFlat(true);
    // Hidden until render() finds an administrator on a layout that has room for it.
    refresh->hide();
    connect(refresh, &QPushButton::clicked, this,
            [] { core::ProviderScope::root().invalidate(leadershipDashboardProvider); });
    m_refreshAction = refresh;
    m_shell = new LeadershipShell(QStringLiteral("Member Role Assignment"), QString(), {refresh});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // One field serves every render. It is a child of the page while no filter panel holds it, so
    // the typed text survives a rebuild.
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("hubSearchField"));
    m_search->setParent(this);
    m_search->hide();
    // Kept in a member so that the page is rendered again when the viewer's role arrives or
    // changes.
    m_roleWatch =
        core::ProviderScope::root().watch(leadershipViewerRoleProvider, this, [this] { render(); });
    render();
    QPointer<RoleAssignmentHubPage> self(this);
    // Queued, so that the realtime setup starts from the event loop after the constructor has
    // returned.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->_setupRealtime();
        },
        Qt::QueuedConnection);
}

// Drops a pending refresh and gives the channels back. The backend is asked for only while an
// instance exists, because the page may be destroyed after it.
RoleAssignmentHubPage::~RoleAssignmentHubPage() {
    delete m_refreshTimer.data();
    if (!m_channels.isEmpty() && core::BackendClient::hasInstance())
        for (core::RealtimeChannel *channel : std::as_const(m_channels))
            core::BackendClient::instance().removeChannel(channel);
    m_channels.clear();
}

// An empty list answers false: before the setup there is nothing joined, and the loop alone would
// have answered true.
bool RoleAssignmentHubPage::channelsJoined() const {
    if (m_channels.isEmpty())
        return false;
    for (const core::RealtimeChannel *channel : m_channels)
        if (!channel->isSubscribed())
            return false;
    return true;
}

// Measures the whole window rather than the page, so a side panel next to the page does not change
// the class. Each limit belongs to the larger class: a width equal to mediumWidth is medium.
RoleAssignmentHubPage::LayoutClass RoleAssignmentHubPage::layoutClass() const {
    const int w = window() ? window()->width() : width();
    if (w < mediumWidth)
        return LayoutClass::narrow;
    if (w < wideWidth)
        return LayoutClass::medium;
    return LayoutClass::wide;
}

// Resize events come in a stream while a window is dragged and render() rebuilds the whole body,
// so it runs only when the class changes.
void RoleAssignmentHubPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (layoutClass() != m_class)
        render();
}

// Null while there is no value and also after a failed load. The pointer leads into the provider's
// state, so callers use it at once and do not keep it across a wait.
const LeadershipDashboardData *RoleAssignmentHubPage::dashboard() const {
    const auto &state = core::ProviderScope::root().read(leadershipDashboardProvider);
    return state.hasError() ? nullptr : state.valueOrNull();
}

// Called by each render that gets past the role check, hence the test for a running watch. A
// viewer who is not the administrator holds no watch on the dashboard.
void RoleAssignmentHubPage::watchDashboard() {
    if (m_dashboardWatch.isActive())
        return;
    m_dashboardWatch =
        core::ProviderScope::root().watch(leadershipDashboardProvider, this, [this] { render(); });
}

// Finishes when the new load does, so whoever awaits it covers the whole load. Nothing of the page
// is touched after the wait, and the page may be gone by then.
QCoro::Task<> RoleAssignmentHubPage::refresh() {
    auto &scope = core::ProviderScope::root();
    scope.invalidate(leadershipDashboardProvider);
    try {
        co_await leadershipDashboardProvider.future(scope);
    } catch (...) {
        // the failure shows through the watch
    }
}

// Gathers a burst of changes into one reload. Each call replaces the token that the pending shot
// is tied to and starts the delay again: with a second change half a delay after the first, the
// reload comes one full delay after the second.
void RoleAssignmentHubPage::_scheduleRefresh() {
    delete m_refreshTimer.data();
    auto *token = new QObject(this);
    m_refreshTimer = token;
    platform::clock().singleShot(refreshDelay, token, [this, token] {
        // The member is cleared before the token goes, so a later call does not delete it a second
        // time. deleteLater is used because the token's own callback is still running.
        m_refreshTimer.clear();
        token->deleteLater();
        core::ProviderScope::root().invalidate(leadershipDashboardProvider);
    });
}

// Without a backend, a signed-in user or an association, no channel is opened and the page is
// refreshed by hand only.
QCoro::Task<> RoleAssignmentHubPage::_setupRealtime() {
    QPointer<RoleAssignmentHubPage> self(this);
    if (!core::BackendClient::hasInstance())
        co_return;
    core::BackendClient &backend = core::BackendClient::instance();
    const std::optional<QString> uid = service_support::signedInUserId(&backend);
    if (!uid)
        co_return;
    std::optional<QJsonObject> row;
    try {
        const core::PostgrestQuery q = backend.from(QStringLiteral("users"))
                                           .select(QStringLiteral("association_id"))
                                           .eq(QStringLiteral("id"), *uid);
        row = co_await q.maybeSingle();
    } catch (...) {
        // A failed lookup costs the live updates, not the page, so it is not reported.
        co_return;
    }
    // The page may have been closed during the query, so self is tested before a member is
    // touched. A null association_id is not a string and ends the setup as well.
    if (!self || !row || !row->value(QLatin1String("association_id")).isString())
        co_return;
    // One channel per table, named "leadership_users" and so on. The payload is ignored, since a
    // change of any kind reloads the whole dashboard.
    for (const char *table :
         {"users", "meeting_participants", "votes", "vote_responses", "activity_logs"}) {
        const QString name = QString::fromLatin1(table);
        auto *channel = backend.channel(QStringLiteral("leadership_") + name);
        QPointer<RoleAssignmentHubPage> page(this);
        // The handler is attached before the subscription starts, so that no early change goes
        // unheard. It holds a guarded pointer because it can be called after the page has gone.
        channel->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"), name,
                                   [page](const core::PostgresChangePayload &) {
                                       if (page)
                                           page->_scheduleRefresh();
                                   });
        channel->subscribe();
        // Remembered for channelsJoined() and for the removal in the destructor.
        m_channels << channel;
    }
}

// The pointers into the old body are cleared first. If the page then ends on a loading state or a
// notice, the null m_listColumn makes renderList() and buildMoreCards() return at once.
void RoleAssignmentHubPage::render() {
    m_class = layoutClass();
    m_refreshAction->hide();
    m_workspace = false;
    m_pull = nullptr;
    m_listColumn = nullptr;
    m_compareSlot = nullptr;
    // Taken out of the old filter panel before setBody replaces it; otherwise the field would be
    // destroyed with the panel.
    if (m_search)
        m_search->setParent(this), m_search->hide();
    const auto &role = core::ProviderScope::root().read(leadershipViewerRoleProvider);
    // Neither an error nor a value means that the role is still loading, so no notice is shown
    // yet.
    if (!role.hasError() && !role.valueOrNull()) {
        m_shell->setBody(new BillingLoadingState);
        return;
    }
    // exactly the stored value: a label, another case or blanks get the notice
    if (role.hasError() || *role.valueOrNull() != kAdminSlug) {
        // Also reached when an administrator loses the role while the page is open, and then the
        // dashboard is no longer followed.
        m_dashboardWatch.cancel();
        m_shell->setBody(new LeadershipEmptyState(
            QStringLiteral("Leadership assignment is restricted"),
            QStringLiteral("Only the association administrator can open the full role-assignment "
                           "workspace. You can still receive role notifications and read your own "
                           "leadership review.")));
        return;
    }
    watchDashboard();
    // The narrow layout does without the button and relies on pulling down.
    m_refreshAction->setVisible(m_class != LayoutClass::narrow);
    const auto &state = core::ProviderScope::root().read(leadershipDashboardProvider);
    QPointer<RoleAssignmentHubPage> self(this);
    // Tested before the value, as dashboard() does, so a failed reload shows the error view even
    // if an earlier value is still at hand.
    if (state.hasError()) {
        // The error view sits in a pull area too, so both the gesture and the button start a new
        // load.
        m_pull = new PullToRefresh([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        });
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->addWidget(
            new LeadershipEmptyState(
                QStringLiteral("Leadership workspace unavailable"),
                QStringLiteral("We could not prepare the leadership intelligence workspace right "
                               "now. Pull to refresh or try again shortly."),
                QStringLiteral("Try again"),
                [] { core::ProviderScope::root().invalidate(leadershipDashboardProvider); }),
            0, Qt::AlignHCenter);
        col->addStretch(1);
        m_pull->setContent(box);
        m_shell->setBody(m_pull);
        return;
    }
    const LeadershipDashboardData *data = state.valueOrNull();
    if (!data) {
        m_shell->setBody(new BillingLoadingState);
        return;
    }
    // The data is passed as a reference into the provider's state and is used only while the
    // widgets are being built.
    renderWorkspace(*data);
}

// Ranks pointers rather than records, which avoids copying every member; data outlives the list.
// The filters play no part here.
QWidget *RoleAssignmentHubPage::buildHero(const LeadershipDashboardData &data) {
    // top three for the target role, from every member
    QList<const LeadershipMemberRecord *> ranked;
    for (const LeadershipMemberRecord &m : data.members)
        ranked << &m;
    // Stable, so members with equal scores keep the order of data.members. A member without a
    // verdict for the role counts as 0.
    std::stable_sort(ranked.begin(), ranked.end(), [this](auto *a, auto *b) {
        return a->suitabilityFor(m_targetRole).score > b->suitabilityFor(m_targetRole).score;
    });
    auto *rail = new QWidget;
    auto *railCol = new QVBoxLayout(rail);
    railCol->setContentsMargins(0, 0, 0, 0);
    railCol->addWidget(textLine(QStringLiteral("Top 3 for ") + labelOf(m_targetRole),
                                QStringLiteral("font-weight:800;font-size:13pt;"),
                                QStringLiteral("hubTopThreeHeading")));
    // With fewer than three members the loop ends early, and with none only the heading remains.
    for (int i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i) {
        const LeadershipSuitability fit = ranked[i]->suitabilityFor(m_targetRole);
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("hubTopThreeRow"));
        row->setProperty("memberId", ranked[i]->id);
        row->setStyleSheet(QStringLiteral("#hubTopThreeRow{background:rgba(124,58,237,%1);"
                                          "border-radius:14px;}")
                               .arg(i == 0 ? QStringLiteral("0.16") : QStringLiteral("0.06")));
        auto *r = new QHBoxLayout(row);
        auto *pos = new QLabel(QString::number(i + 1));
        pos->setFixedSize(28, 28);
        pos->setAlignment(Qt::AlignCenter);
        pos->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:14px;"
                                          "font-weight:800;")
                               .arg(leadership_colors::accent.name()));
        r->addWidget(pos);
        auto *texts = new QVBoxLayout;
        auto *name = textLine(ranked[i]->fullName, QStringLiteral("font-weight:700;"));
        name->setWordWrap(false);
        texts->addWidget(name);
        auto *summary = textLine(fit.summary, mutedCss());
        // Limits the summary to two lines of text plus four pixels, so that a long one cannot
        // stretch the row.
        summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(summary);
        r->addLayout(texts, 1);
        r->addWidget(textLine(scoreText(fit.score), QStringLiteral("font-weight:800;"),
                              QStringLiteral("hubTopThreeScore")));
        railCol->addWidget(row);
    }
    railCol->addStretch(1);

    auto *controls = new QWidget;
    auto *c = new QVBoxLayout(controls);
    c->addWidget(textLine(QStringLiteral("Recommendation engine"),
                          QStringLiteral("font-weight:800;font-size:13pt;")));
    c->addWidget(textLine(QStringLiteral("Choose a target role, generate a ranked short-list, "
                                         "then appoint directly or launch a member vote."),
                          mutedCss()));
    c->addWidget(new QLabel(QStringLiteral("Target role")));
    QComboBox *target = roleCombo(QStringLiteral("hubTargetRole"));
    // Set before the connection below, because currentIndexChanged also fires for changes made by
    // code. In the other order each render would cause the next one.
    target->setCurrentIndex(int(m_targetRole));
    connect(target, &QComboBox::currentIndexChanged, this, [this, target] {
        // Read now and passed on as a value, since this box may already be replaced when the
        // queued call runs.
        const LeadershipRole chosen = LeadershipRole(target->currentData().toInt());
        // setTargetRole renders at once and thereby discards this box, so it has to wait until the
        // box's signal has ended.
        QMetaObject::invokeMethod(
            this, [this, chosen] { setTargetRole(chosen); }, Qt::QueuedConnection);
    });
    c->addWidget(target);
    auto *run = new QPushButton(QStringLiteral("Run recommendation"));
    run->setObjectName(QStringLiteral("hubRunRecommendation"));
    run->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                      "border-radius:10px;padding:8px 14px;font-weight:600;}")
                           .arg(leadership_colors::accent.name()));
    connect(run, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { runRecommendation(); }, Qt::QueuedConnection);
    });
    c->addWidget(run);
    // Shows the time of the last run or vacancy tap in this page, not the time at which the
    // dashboard was loaded.
    c->addWidget(
        textLine(m_lastRun ? QStringLiteral("Freshness: ") + core::AssociationTime::time(*m_lastRun)
                           : QStringLiteral("No recommendation run yet in this session."),
                 mutedCss(), QStringLiteral("hubFreshnessLine")));
    QStringList vacancies;
    for (LeadershipRole r : data.vacantRoles)
        vacancies << labelOf(r);
    c->addWidget(textLine(
        QStringLiteral("Vacancies highlighted: ") +
            (vacancies.isEmpty() ? QStringLiteral("None") : vacancies.join(QStringLiteral(", "))),
        mutedCss(), QStringLiteral("hubVacancyLine")));
    auto *controlsSurface = new PremiumSurface(controls, 18, 22);

    auto *content = new QWidget;
    // Side by side in shares of five to four when wide, one above the other otherwise.
    if (m_class == LayoutClass::wide) {
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(rail, 5);
        row->addWidget(controlsSurface, 4);
    } else {
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(rail);
        col->addWidget(controlsSurface);
    }
    return new LeadershipHeroCard(
        QStringLiteral("Make leadership decisions with performance intelligence, governance "
                       "context, and assignment confidence."),
        QStringLiteral("Review member readiness, compare likely candidates, assign roles "
                       "directly, or send the decision into the voting workflow without leaving "
                       "Kelmar."),
        content, data.associationName + QStringLiteral(" Leadership"));
}

// Each entry holds label, caption, count and icon in that order. The counts come ready from the
// dashboard and do not follow the filters.
QWidget *RoleAssignmentHubPage::buildStats(const LeadershipDashboardData &data) {
    const QList<std::tuple<QString, QString, int, QString>> stats{
        {QStringLiteral("Total members"), QStringLiteral("All onboarded"), data.totalMembers,
         QStringLiteral("groups")},
        {QStringLiteral("Current executives"), QStringLiteral("Active leadership"),
         data.currentExecutives, QStringLiteral("workspace_premium")},
        {QStringLiteral("Qualified for leadership"), QStringLiteral("Scored and verified"),
         data.qualifiedCount, QStringLiteral("verified")},
        {QStringLiteral("Dues-compliant candidates"), QStringLiteral("Finance-ready signal"),
         data.duesCompliantCount, QStringLiteral("payments")},
        {QStringLiteral("High-activity members"), QStringLiteral("Strong platform energy"),
         data.highActivityCount, QStringLiteral("bolt")},
        {QStringLiteral("Recommendations"), QStringLiteral("Currently strong fit"),
         data.recommendedCount, QStringLiteral("recommend")}};
    QList<QWidget *> cards;
    for (const auto &[label, caption, count, icon] : stats)
        cards << new LeadershipStatCard(label, QString::number(count), caption, icon,
                                        leadership_colors::accent);
    if (m_class == LayoutClass::narrow) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        for (QWidget *card : cards)
            col->addWidget(card);
        return box;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("hubStatsStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    new core::DragScroll(scroll);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget;
    auto *grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    // The six cards make two rows of three on medium and a single row on wide: card 4 lands in row
    // 1, column 1 on medium and in row 0, column 4 on wide.
    const int perRow = m_class == LayoutClass::medium ? 3 : 6;
    for (int i = 0; i < cards.size(); ++i) {
        cards[i]->setFixedWidth(210);
        grid->addWidget(cards[i], i / perRow, i % perRow);
    }
    // The empty column after the last card takes up spare width, so the fixed-width cards stay
    // together on the left.
    grid->setColumnStretch(perRow, 1);
    scroll->setWidget(strip);
    // The vertical scroll bar is off, so the strip must be tall enough for its content; the extra
    // 24 pixels leave room beyond the cards.
    scroll->setMinimumHeight(strip->sizeHint().height() + 24);
    return scroll;
}

QWidget *RoleAssignmentHubPage::buildFilterPanel(const LeadershipDashboardData &data) {
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setSpacing(12);
    col->addWidget(new SectionTitle(QStringLiteral("Leadership candidates"),
                                    QStringLiteral("Use role fit, readiness, and governance "
                                                   "signals to shortlist the right people.")));
    // render() has hidden the field, so it is shown again before the new panel takes it in.
    m_search->show();
    col->addWidget(leadershipSearchBar(m_search, [this](const QString &text) {
        // Typing refreshes only the list. A full render would move the field to another panel at
        // every keystroke and disturb the typing.
        m_filters = m_filters.copyWith(changeOf(&LeadershipFiltersChange::query, text));
        renderList();
    }));
    col->addWidget(new LeadershipRoleTabBar(m_filters.currentTab, [this](LeadershipFilterTab tab) {
        changeFilters(changeOf(&LeadershipFiltersChange::currentTab, tab));
    }));
    auto *roleFilter = new QComboBox;
    roleFilter->setObjectName(QStringLiteral("hubRoleFilter"));
    roleFilter->setPlaceholderText(QStringLiteral("Current role"));
    // The value -1 stands for no role. This extra row shifts the roles down by one.
    roleFilter->addItem(QStringLiteral("All roles"), -1);
    for (LeadershipRole r : allLeadershipRoles())
        roleFilter->addItem(labelOf(r), int(r));
    // Treasurer has the value 4 and sits in row 5. Without a chosen role nothing is selected, and
    // the placeholder "Current role" shows.
    roleFilter->setCurrentIndex(m_filters.selectedRole ? int(*m_filters.selectedRole) + 1 : -1);
    // activated fires only when the user picks a row, so setting the index from code does not
    // change the filters.
    connect(roleFilter, &QComboBox::activated, this, [this, roleFilter] {
        const int v = roleFilter->currentData().toInt();
        if (v < 0)
            changeFilters(changeOf(&LeadershipFiltersChange::clearRole, true));
        else
            changeFilters(changeOf(&LeadershipFiltersChange::selectedRole, LeadershipRole(v)));
    });
    auto *sort = new QComboBox;
    sort->setObjectName(QStringLiteral("hubSortSelect"));
    for (LeadershipSortOption o : allLeadershipSortOptions())
        sort->addItem(labelOf(o), int(o));
    // The rows follow the enumeration's order, so the option's value is its row.
    sort->setCurrentIndex(int(m_filters.sortOption));
    connect(sort, &QComboBox::activated, this, [this, sort] {
        changeFilters(changeOf(&LeadershipFiltersChange::sortOption,
                               LeadershipSortOption(sort->currentData().toInt())));
    });
    QList<QWidget *> controls{roleFilter, sort};
    // A chip's text, the filter field it switches and the value that the field takes when on. The
    // pointer to member lets one loop serve all the chips.
    struct Threshold {
        const char *label;
        double LeadershipFilters::*field;
        double on;
    };
    const Threshold thresholds[] = {
        {"Attendance 50%+", &LeadershipFilters::minimumAttendance, 0.5},
        {"Activity 55%+", &LeadershipFilters::minimumActivity, 0.55},
        {"Voting 50%+", &LeadershipFilters::minimumVotingParticipation, 0.5},
        {"Dues 60%+", &LeadershipFilters::minimumDuesCompliance, 0.6}};
    for (const Threshold &t : thresholds) {
        const bool on = m_filters.*(t.field) > 0;
        // The threshold is captured by value because the array ends with this method, while the
        // chip's callback lives on.
        controls << new LeadershipFilterChip(QString::fromLatin1(t.label), on, [this, t] {
            LeadershipFilters next = m_filters;
            // Switches between 0 and the chip's value: Attendance goes from 0 to 0.5 and on the
            // next tap back to 0, which leaves the chip off.
            next.*(t.field) = next.*(t.field) > 0 ? 0.0 : t.on;
            m_filters = next;
            QMetaObject::invokeMethod(
                this, [this] { render(); }, Qt::QueuedConnection);
        });
    }
    // Positions 0 and 1 are the two boxes, which get a row each in the compact form; the four
    // chips follow in pairs.
    col->addWidget(m_class == LayoutClass::wide ? wrapRow(controls, 10)
                                                : compactRows(controls, {0, 1}, 10));
    if (!data.vacantRoles.isEmpty()) {
        QList<QWidget *> chips;
        QList<int> alone;
        for (int i = 0; i < data.vacantRoles.size(); ++i) {
            const LeadershipRole role = data.vacantRoles[i];
            auto *chip = new LeadershipFilterChip(
                QStringLiteral("Vacancy: ") + labelOf(role), false, [this, role] {
                    // One tap does what choosing the target role and then running the
                    // recommendation would do, with a single render at the end.
                    m_targetRole = role;
                    m_filters = m_filters.copyWith(changeOf(&LeadershipFiltersChange::currentTab,
                                                            LeadershipFilterTab::recommended));
                    m_lastRun = platform::clock().now();
                    QMetaObject::invokeMethod(
                        this, [this] { render(); }, Qt::QueuedConnection);
                });
            chip->setObjectName(QStringLiteral("hubVacancyChip"));
            chip->setProperty("role", int(role));
            chips << chip;
            // Only used on medium width, where "Association Administrator" with 25 characters gets
            // its own row and "Assistant Secretary" with 19 can share one.
            if (labelOf(role).size() > 20)
                alone << i;
        }
        if (m_class == LayoutClass::wide) {
            col->addWidget(wrapRow(chips, 8));
        } else if (m_class == LayoutClass::narrow) {
            // Every position is listed as a full row, so each chip stands alone on narrow screens.
            QList<int> all;
            for (int i = 0; i < chips.size(); ++i)
                all << i;
            col->addWidget(compactRows(chips, all, 8));
        } else {
            col->addWidget(compactRows(chips, alone, 8));
        }
    }
    return new PremiumSurface(panel, 20, 24);
}

// Builds the workspace anew and hands it to the shell, then lets renderList() fill the compare
// slot and the first cards.
void RoleAssignmentHubPage::renderWorkspace(const LeadershipDashboardData &data) {
    m_workspace = true;
    int scrolled = 0;
    // Read before setBody replaces the old content. render() has already cleared m_pull, so the
    // old area is fetched from the shell; after a loading state the cast fails and the position
    // stays 0.
    if (auto *old = qobject_cast<PullToRefresh *>(m_shell->body()))
        scrolled = old->scrollArea()->verticalScrollBar()->value();
    QPointer<RoleAssignmentHubPage> self(this);
    m_pull = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            co_await self->refresh();
    });
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setSpacing(20);
    col->addWidget(buildHero(data));
    col->addWidget(buildStats(data));
    col->addWidget(new SectionTitle(QStringLiteral("Leadership control center"),
                                    QStringLiteral("Search, shortlist, compare, and decide with "
                                                   "the same confidence you expect from the rest "
                                                   "of Kelmar governance.")));
    col->addWidget(buildFilterPanel(data));
    // Empty at first; renderList() puts the compare button here once two members are shortlisted.
    m_compareSlot = new QWidget;
    new QHBoxLayout(m_compareSlot);
    m_compareSlot->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_compareSlot);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("hubMemberList"));
    m_cards.clear(); // the old cards go with the old content
    // Besides restarting the count, the zero makes renderList() fill the new column even when the
    // same members are shown as before.
    m_built = 0;
    m_listColumn = new QVBoxLayout(list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(14);
    col->addWidget(list);
    col->addStretch(1);
    m_pull->setContent(content);
    m_shell->setBody(m_pull);
    // Cards are made in batches: the next batch follows when the view comes within 600 pixels of
    // the end. The bar is looked up through m_pull, which is null while the page shows something
    // other than a pull area.
    connect(m_pull->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) {
                QScrollBar *bar = m_pull ? m_pull->scrollArea()->verticalScrollBar() : nullptr;
                if (bar && value > bar->maximum() - 600)
                    buildMoreCards();
            });
    renderList();
    if (scrolled) {
        // The new content is laid out after this returns: the old position is taken again as
        // the scroll range grows to hold it, so that what was under the pointer stays there.
        QScrollBar *bar = m_pull->scrollArea()->verticalScrollBar();
        // The handler has to disconnect itself, but its connection is known only after connect
        // returns, so the two share it through this pointer.
        auto restore = std::make_shared<QMetaObject::Connection>();
        *restore =
            connect(bar, &QScrollBar::rangeChanged, bar, [bar, scrolled, restore](int, int max) {
                // With an old position of 900 and a maximum that grows to 400 and then 1200, the
                // bar goes to 400, then to 900, and the handler disconnects.
                bar->setValue(scrolled);
                if (max >= scrolled)
                    QObject::disconnect(*restore);
            });
        // Takes effect at once as far as the present range allows; setValue limits the value to
        // it.
        bar->setValue(scrolled);
    }
}

// Applies the filters and updates compare button, empty state and cards without rebuilding the
// page. Outside the workspace there is no list column, and it does nothing.
void RoleAssignmentHubPage::renderList() {
    const LeadershipDashboardData *data = dashboard();
    if (!m_listColumn || !data)
        return;
    // m_filtered holds the records themselves, so later batches and the comparison work on the
    // same list that the first cards came from.
    m_filtered = RoleAssignmentService::applyFilters(data->members, m_filters, m_targetRole);
    QStringList shown;
    shown.reserve(m_filtered.size());
    for (const LeadershipMemberRecord &m : std::as_const(m_filtered))
        shown << m.id;
    // the same members in the same order, with the same shortlist: the list on screen stands
    if (m_built > 0 && shown == m_shownIds && m_listShortlist == m_shortlist)
        return;
    m_shownIds = shown;
    m_listShortlist = m_shortlist;
    // the compare button
    QLayout *slot = m_compareSlot->layout();
    // takeAt removes an item from the layout but leaves its widget on screen, so both are deleted
    // here. For the stretch item the widget is null, and deleting null does nothing.
    while (QLayoutItem *item = slot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A comparison needs at least two members, so the slot stays empty below that.
    if (m_shortlist.size() >= 2) {
        auto *compare = new QPushButton(
            QStringLiteral("Compare ") +
            core::countOf(m_shortlist.size(), QStringLiteral("member"), QStringLiteral("members")));
        compare->setObjectName(QStringLiteral("hubCompareButton"));
        compare->setIcon(core::MaterialIcons::icon(QStringLiteral("compare"), Qt::white));
        compare->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                              "border-radius:10px;padding:8px 14px;}")
                                   .arg(leadership_colors::accent.name()));
        // The filtered list is read at the click and not when the button is made.
        connect(compare, &QPushButton::clicked, this, [this] { _openComparison(m_filtered); });
        static_cast<QHBoxLayout *>(slot)->addStretch(1);
        slot->addWidget(compare);
    }
    // the cards stay in place and in order: the first ones show the new list, the rest hide
    // The empty state sits in a row of its own (see below), which goes with it.
    if (m_emptyState)
        delete m_emptyState->parentWidget();
    // Back to the start, so that buildMoreCards() refills the existing cards from the first one
    // on.
    m_built = 0;
    if (m_filtered.isEmpty()) {
        // Hidden rather than deleted, so that the next list with matches can use them again. A
        // null entry is a card that has gone already.
        for (const QPointer<LeadershipMemberCard> &card : std::as_const(m_cards))
            if (card)
                card->hide();
        m_emptyState =
            new LeadershipEmptyState(QStringLiteral("No candidates match this review view"),
                                     QStringLiteral("Try relaxing a filter, changing the role "
                                                    "target, or refreshing the leadership "
                                                    "metrics."));
        m_listColumn->addWidget(core::centredRow(m_emptyState));
        return;
    }
    buildMoreCards();
    // m_built now stands just past the last card filled. Cards beyond it still show members of the
    // earlier list, so they are hidden until a later batch refills them.
    for (qsizetype i = m_built; i < m_cards.size(); ++i)
        if (m_cards[i])
            m_cards[i]->hide();
}

// Continues where the last batch ended and does nothing once every filtered member has a card, so
// the scroll handler may call it as often as it likes.
void RoleAssignmentHubPage::buildMoreCards() {
    if (!m_listColumn || m_built >= m_filtered.size())
        return;
    const int end = std::min<int>(m_built + cardBatch, int(m_filtered.size()));
    for (int i = m_built; i < end; ++i) {
        const LeadershipMemberRecord &m = m_filtered[i];
        // Copied because m refers into m_filtered, which the next renderList() replaces while the
        // card's actions live on.
        const QString id = m.id;
        LeadershipMemberCardActions actions;
        // Queued because toggling the shortlist sets this same card anew, which must not happen
        // while the card is still calling out.
        actions.onCompare = [this, id] {
            QMetaObject::invokeMethod(
                this, [this, id] { toggleShortlist(id); }, Qt::QueuedConnection);
        };
        actions.onOpen = [this, id] {
            // The target role is read at the tap, so the page opens with the role chosen at that
            // time.
            _openMember(id, m_targetRole);
        };
        // Looks the member up again in the full dashboard, so that the dialog gets the record as
        // it is now, not as it was when the card was made. If the member has left the list,
        // nothing opens.
        actions.onAssign = [this, id] {
            const LeadershipDashboardData *data = dashboard();
            if (!data)
                return;
            for (const LeadershipMemberRecord &r : data->members)
                if (r.id == id) {
                    _openAssignDialog(*data, r);
                    return;
                }
        };
        actions.onCreateVote = [this, id] {
            const LeadershipDashboardData *data = dashboard();
            if (!data)
                return;
            for (const LeadershipMemberRecord &r : data->members)
                if (r.id == id) {
                    // A single candidate, so buildLeadershipVoteDraft chooses the singleWinner
                    // method.
                    _openCreateVote({r}, data->associationName, data->associationTimezone);
                    return;
                }
        };
        const bool selected = m_shortlist.contains(id);
        // A card at this position is reused with the new member, role and actions; a new one is
        // made only where none is left.
        if (i < m_cards.size() && m_cards[i]) {
            m_cards[i]->setMember(m, m_targetRole, selected, std::move(actions));
        } else {
            auto *card = new LeadershipMemberCard(m, m_targetRole, selected, std::move(actions));
            // Inserted at i, so that a card's place in the column matches its index in m_cards.
            m_listColumn->insertWidget(i, card);
            if (i < m_cards.size())
                m_cards[i] = card;
            else
                m_cards << card;
        }
        // A reused card may have been hidden by a shorter list before.
        m_cards[i]->show();
    }
    m_built = end;
}

void RoleAssignmentHubPage::changeFilters(const LeadershipFiltersChange &change) {
    // The filters change at once and only the render waits, so a second change in the same turn
    // builds on the first.
    m_filters = m_filters.copyWith(change);
    // the controls that triggered this are rebuilt, so the rebuild waits for their signal to end
    QMetaObject::invokeMethod(
        this, [this] { render(); }, Qt::QueuedConnection);
}

// Renders directly, so a control inside the body has to queue its call, as the target box does.
void RoleAssignmentHubPage::setTargetRole(LeadershipRole role) {
    m_targetRole = role;
    render();
}

// Computes no scores, as these come with the dashboard. It notes the time, switches to the
// recommended tab and lets render() filter for the target role.
void RoleAssignmentHubPage::runRecommendation() {
    m_lastRun = platform::clock().now();
    m_filters = m_filters.copyWith(
        changeOf(&LeadershipFiltersChange::currentTab, LeadershipFilterTab::recommended));
    render();
}

// A member already on the shortlist is always taken off, even when it is full. Adding beyond
// shortlistLimit changes nothing and skips the redraw.
void RoleAssignmentHubPage::toggleShortlist(const QString &memberId) {
    if (m_shortlist.contains(memberId))
        m_shortlist.removeAll(memberId);
    else if (m_shortlist.size() < shortlistLimit)
        m_shortlist << memberId;
    else
        return;
    renderList();
}

// The id is taken by value because the coroutine goes on after the caller's string may have gone.
QCoro::Task<> RoleAssignmentHubPage::_openMember(QString memberId, LeadershipRole role) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *page = new RoleMemberInsightsPage(memberId, role);
    co_await nav->push(page);
}

// Both records are taken by value: a reload can replace the provider's data while the dialog is
// open.
QCoro::Task<> RoleAssignmentHubPage::_openAssignDialog(LeadershipDashboardData data,
                                                       LeadershipMemberRecord member) {
    QPointer<RoleAssignmentHubPage> self(this);
    const QString viewer = service_support::signedInUserId(nullptr).value_or(QString());
    const bool assigned = co_await openAssignRoleDialog(this, data, member, viewer);
    // Reloads only after a role was really assigned. The page may have been closed while the
    // dialog was open, hence the test of self.
    if (self && assigned)
        core::ProviderScope::root().invalidate(leadershipDashboardProvider);
}

// Compares the shortlisted members that pass the present filters, in the order of the list and not
// of the shortlist. If three are shortlisted and a filter hides one, two are compared; if fewer
// than two remain, no sheet opens.
void RoleAssignmentHubPage::_openComparison(const QList<LeadershipMemberRecord> &filtered) {
    LeadershipComparisonBundle bundle;
    bundle.targetRole = m_targetRole;
    for (const LeadershipMemberRecord &m : filtered)
        if (m_shortlist.contains(m.id))
            bundle.members << m;
    if (bundle.members.size() < 2)
        return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("leadershipComparisonSheet"));
    auto *col = new QVBoxLayout(sheet);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(new LeadershipComparisonView(bundle));
    core::PopupOptions options;
    options.surface = false;
    nav->showBottomSheet(sheet, options);
}

// The arguments are copies, because the coroutine stays suspended for as long as the pushed page
// keeps it waiting.
QCoro::Task<> RoleAssignmentHubPage::_openCreateVote(QList<LeadershipMemberRecord> members,
                                                     QString associationName, QString timezone) {
    if (members.isEmpty())
        co_return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // The voting window is counted from this call, so the draft's start lies four hours after the
    // tap and not after the dashboard's load.
    const voting::VoteDraft draft =
        buildLeadershipVoteDraft(associationName, members, m_targetRole, timezone);
    auto *page =
        new voting::CreateVotePage(meetings::MeetingsRole::assocAdmin, std::nullopt, draft);
    co_await nav->push(page);
}

} // namespace kelmar::role_assignment
