/*
 * Builds the hub's widgets from the snapshot held by liveMeetingsHubProvider and rebuilds them at
 * two scales. A change in the provider runs render(), which replaces the shell's body with an
 * error, loading or content view; a new filter, a search edit or a clock tick runs renderList(),
 * which replaces the meeting cards alone. Both read the provider afresh, so the page keeps no copy
 * of the hub data. Filter and search text live in members and outlast the widgets that edit them.
 * Returning from a room or from the scheduler invalidates the provider, which leads back to
 * render() through the watch.
 */
#include "features/live_meetings/pages/live_meetings_hub_page.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/live_meetings/pages/schedule_live_meeting_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meetings_search_bar.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::live_meetings {

namespace {

// Folds the case of the field alone, so the needle must already be lower case;
// filteredLiveMeetings() lowers it once for the whole pass.
bool holds(const QString &field, const QString &needle) {
    return field.toLower().contains(needle);
}

QWidget *heroMetric(const QString &label, const QString &value, const QString &caption) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *l = new QLabel(label);
    l->setStyleSheet(QStringLiteral("font-weight:700;"));
    auto *v = new QLabel(value);
    v->setObjectName(QStringLiteral("heroMetricValue"));
    v->setStyleSheet(QStringLiteral("font-weight:800;font-size:26pt;"));
    auto *c = new QLabel(caption);
    c->setStyleSheet(QStringLiteral("color:%1;").arg(colors::muted().name()));
    column->addWidget(l);
    column->addWidget(v);
    column->addWidget(c);
    auto *tile = new PremiumSurface(content, 18, 22);
    tile->setObjectName(QStringLiteral("heroMetric"));
    // The tiles share one object name, so the label is kept as a property by which one can be told
    // from another.
    tile->setProperty("metricLabel", label);
    return tile;
}

} // namespace

QList<LiveMeetingRecord> filteredLiveMeetings(const LiveMeetingHubData &hub,
                                              LiveMeetingHubFilter filter, const QString &search) {
    // QList is implicitly shared, so taking over one of the hub's lists below copies no records,
    // and appending to base leaves the snapshot untouched.
    QList<LiveMeetingRecord> base;
    switch (filter) {
    case LiveMeetingHubFilter::liveNow:
        base = hub.liveMeetings;
        break;
    case LiveMeetingHubFilter::upcoming:
        base = hub.upcomingMeetings;
        break;
    case LiveMeetingHubFilter::completed:
        base = hub.endedMeetings;
        break;
    // One loop serves both filters by comparing two booleans. For hostedByMe the right side is
    // true, so a meeting passes when its host is the user; for invited it is false, so a meeting
    // passes when the host is someone else. The two views thus split allMeetings with no overlap
    // and no remainder.
    case LiveMeetingHubFilter::hostedByMe:
    case LiveMeetingHubFilter::invited:
        for (const LiveMeetingRecord &m : hub.allMeetings)
            if ((m.hostId == hub.context.userId) == (filter == LiveMeetingHubFilter::hostedByMe))
                base << m;
        break;
    }
    // Trimming comes before the empty test, so a search of blanks returns the base list
    // unnarrowed. "  Budget " becomes "budget" and matches a title such as "Q3 BUDGET review".
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return base;
    QList<LiveMeetingRecord> out;
    for (const LiveMeetingRecord &m : base)
        if (holds(m.title, needle) || holds(m.description, needle) || holds(m.hostName, needle))
            out << m;
    return out;
}

// Hands out a reference to a function-local static, so assigning through it changes the period.
// The constructor reads it when it registers the tick, so set it before the page is built.
std::chrono::milliseconds &LiveMeetingsHubPage::tickInterval() {
    static std::chrono::milliseconds interval{30000};
    return interval;
}

LiveMeetingsHubPage::LiveMeetingsHubPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LiveMeetingsHubPage"));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    m_scheduleButton = new QPushButton(QStringLiteral("Schedule live"));
    m_scheduleButton->setObjectName(QStringLiteral("scheduleLiveButton"));
    m_scheduleButton->setProperty("filled", true);
    styleFilledButton(m_scheduleButton);
    m_scheduleButton->setIcon(core::MaterialIcons::icon(QStringLiteral("video_call"), Qt::white));
    m_scheduleIcon = new QToolButton;
    m_scheduleIcon->setObjectName(QStringLiteral("scheduleLiveIconButton"));
    m_scheduleIcon->setIcon(
        core::MaterialIcons::icon(QStringLiteral("video_call"), colors::violet));
    m_scheduleIcon->setToolTip(QStringLiteral("Schedule live"));
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_scheduleButton),
                               static_cast<QAbstractButton *>(m_scheduleIcon)}) {
        // The returned task is dropped on purpose: a QCoro task starts running when it is called
        // and goes on without its handle.
        connect(b, &QAbstractButton::clicked, this, [this] { openSchedulePage(); });
        actionRow->addWidget(b);
        // Whether the user may host is unknown until the data has arrived, so both buttons start
        // hidden. applyMetrics() later shows at most one of them, chosen by width.
        b->hide();
    }
    m_shell = new MeetingsShell(QStringLiteral("Live Meetings"), QString(), {actions});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);

    // The tick rebuilds the list from the data already loaded; it never reloads.
    platform::clock().every(tickInterval(), this, [this] {
        // Counts ticks even while an error or loading body is up; renderList() then returns at
        // once because there is no column.
        ++m_ticks;
        renderList();
    });
    m_watch =
        core::ProviderScope::root().watch(liveMeetingsHubProvider, this, [this] { render(); });
    // The watch reports later changes; this call gives the page its first body from whatever state
    // the provider is in now. It comes last because render() needs the shell and both schedule
    // buttons.
    render();
}

void LiveMeetingsHubPage::setFilter(LiveMeetingHubFilter filter) {
    m_filter = filter;
    // All chips are set from the filter instead of relying on their own toggling: a click on the
    // checked chip has just unchecked it, and this pass checks it again. It also keeps the row
    // right when setFilter() is called from code.
    for (QPushButton *chip : m_chips)
        chip->setChecked(chip->property("filter").toInt() == int(filter));
    renderList();
}

QCoro::Task<> LiveMeetingsHubPage::refresh() {
    auto &scope = core::ProviderScope::root();
    // Invalidating first makes the future below belong to the new load and not to the one already
    // finished.
    scope.invalidate(liveMeetingsHubProvider);
    try {
        co_await liveMeetingsHubProvider.future(scope);
    } catch (...) {
        // the failure shows through the watch
    }
}

void LiveMeetingsHubPage::render() {
    const auto &state = core::ProviderScope::root().read(liveMeetingsHubProvider);
    // An error wins over a value the state may still hold, so hub is null in the error case and
    // the hosting right falls back to false with it.
    const LiveMeetingHubData *hub = state.hasError() ? nullptr : state.valueOrNull();
    m_canHost = hub && hub->context.canHost();
    // These pointers lead into the body about to be replaced. They are cleared before setBody() so
    // that renderList() and applyMetrics() find null or an empty list instead of destroyed
    // widgets; the content branch fills them again.
    m_list = nullptr;
    m_metrics = nullptr;
    m_metricTiles.clear();
    m_chips.clear();
    m_column = nullptr;
    m_refresh = nullptr;
    if (state.hasError()) {
        m_shell->setBody(new BillingErrorState(
            QStringLiteral("Live meetings unavailable"),
            liveMeetingFailureText(
                state.exception(),
                QStringLiteral("We could not open live meetings right now. Please try again."))));
    } else if (!hub) {
        m_shell->setBody(new LoadingMeetingsState);
    } else {
        QPointer<LiveMeetingsHubPage> self(this);
        m_refresh = new PullToRefresh([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        });
        auto *content = new QWidget;
        m_column = new QVBoxLayout(content);
        m_column->setSpacing(16);
        m_column->addWidget(buildHero(*hub, m_canHost));
        m_column->addWidget(new SectionTitle(
            QStringLiteral("Session filters"),
            QStringLiteral("Move between live, upcoming, completed, and invited sessions without "
                           "leaving the room workflow.")));
        // If the field went away with an earlier body, the QPointer is null and a new field starts
        // from m_search. Otherwise the same field moves on, and it has to leave the old parent
        // before setBody() replaces that body, or it would be destroyed along with it.
        if (!m_searchField) {
            m_searchField = new QLineEdit(m_search);
            m_searchField->setObjectName(QStringLiteral("hubSearchField"));
        }
        // the field outlives a rebuild so that typing keeps its place
        m_searchField->setParent(nullptr);
        m_column->addWidget(new MeetingsSearchBar(m_searchField, [this](const QString &text) {
            // Only the stored text is trimmed; the field keeps what was typed, so a space between
            // two words is not swallowed while typing.
            m_search = text.trimmed();
            renderList();
        }));
        auto *chipScroll = new QScrollArea;
        chipScroll->setFrameShape(QFrame::NoFrame);
        chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipScroll->setWidgetResizable(true);
        chipScroll->setFixedHeight(52);
        auto *chipRow = new QWidget;
        auto *chips = new QHBoxLayout(chipRow);
        chips->setContentsMargins(0, 4, 0, 4);
        for (LiveMeetingHubFilter f :
             {LiveMeetingHubFilter::liveNow, LiveMeetingHubFilter::upcoming,
              LiveMeetingHubFilter::completed, LiveMeetingHubFilter::hostedByMe,
              LiveMeetingHubFilter::invited}) {
            auto *chip = new QPushButton(hubFilterLabel(f));
            chip->setObjectName(QStringLiteral("hubFilterChip"));
            chip->setCheckable(true);
            chip->setChecked(f == m_filter);
            // setFilter() compares this number with its argument, so the property must hold the
            // enum value and not the chip's position.
            chip->setProperty("filter", int(f));
            // choosing the chosen chip keeps it chosen
            connect(chip, &QPushButton::clicked, this, [this, f] { setFilter(f); });
            chips->addWidget(chip);
            m_chips << chip;
        }
        chips->addStretch(1);
        chipScroll->setWidget(chipRow);
        m_column->addWidget(chipScroll);
        m_column->addWidget(new LiveMeetingSectionHeader(
            QStringLiteral("Available sessions"),
            QStringLiteral("Rooms update live through Supabase-backed session state, waiting room "
                           "actions, and host access rules.")));
        // renderList() inserts before the last item of the column and counts on this stretch being
        // there, so nothing may be added after it and the list must be built later.
        m_column->addStretch(1);
        m_refresh->setContent(content);
        m_shell->setBody(m_refresh);
        renderList();
    }
    // Runs for all three bodies: new tiles and a new column need their widths and margins, and the
    // top bar buttons must follow m_canHost, also when it has just become false.
    applyMetrics();
}

QWidget *LiveMeetingsHubPage::buildHero(const LiveMeetingHubData &hub, bool canHost) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Association live video control"));
    title->setStyleSheet(QStringLiteral("font-weight:800;font-size:20pt;"));
    auto *text = new QLabel(QStringLiteral(
        "Kelmar keeps live sessions separate from normal meeting scheduling, RSVP, and attendance "
        "workflows while still linking both systems where it matters."));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:%1;").arg(colors::muted().name()));
    column->addWidget(title);
    column->addWidget(text);
    // Kept in a member because applyMetrics() sets the tile widths on each resize. The counts are
    // fixed when the hero is built; a tick does not renew them, a provider change does.
    m_metricTiles = {
        heroMetric(QStringLiteral("Live now"), QString::number(hub.liveMeetings.size()),
                   QStringLiteral("rooms currently active")),
        heroMetric(QStringLiteral("Upcoming"), QString::number(hub.upcomingMeetings.size()),
                   QStringLiteral("sessions already scheduled"))};
    auto *metricsScroll = new QScrollArea;
    metricsScroll->setObjectName(QStringLiteral("heroMetrics"));
    metricsScroll->setFrameShape(QFrame::NoFrame);
    metricsScroll->setWidgetResizable(true);
    metricsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QWidget;
    auto *metrics = new QHBoxLayout(row);
    metrics->setContentsMargins(0, 0, 0, 0);
    metrics->setSpacing(14);
    for (QWidget *tile : m_metricTiles)
        metrics->addWidget(tile, 1);
    metricsScroll->setWidget(row);
    // The scroll area would otherwise be free to shrink below its tiles, and with the vertical bar
    // switched off the cut part could not be reached.
    metricsScroll->setMinimumHeight(row->sizeHint().height() + 4);
    m_metrics = metricsScroll;
    column->addWidget(metricsScroll);
    if (canHost) {
        auto *schedule = new QPushButton(QStringLiteral("Schedule a live meeting"));
        schedule->setObjectName(QStringLiteral("heroScheduleButton"));
        schedule->setProperty("filled", true);
        styleFilledButton(schedule);
        schedule->setIcon(core::MaterialIcons::icon(QStringLiteral("video_call"), Qt::white));
        connect(schedule, &QPushButton::clicked, this, [this] { openSchedulePage(); });
        column->addWidget(schedule, 0, Qt::AlignLeft);
    }
    return new PremiumSurface(content);
}

void LiveMeetingsHubPage::renderList() {
    // No column means an error or loading body is up, so a tick, search or filter change only
    // leaves its mark in the members and shows with the next content body.
    if (!m_column)
        return;
    const auto &state = core::ProviderScope::root().read(liveMeetingsHubProvider);
    const LiveMeetingHubData *hub = state.valueOrNull();
    if (!hub)
        return;
    // Deleting the widget also takes its item out of the column, so the column is back to its
    // fixed parts before the new list goes in.
    if (m_list)
        delete m_list;
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("hubMeetingList"));
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);
    m_shown.clear();
    const QList<LiveMeetingRecord> meetings = filteredLiveMeetings(*hub, m_filter, m_search);
    if (meetings.isEmpty()) {
        auto *empty = new EmptyMeetingsState(
            QStringLiteral("No live sessions match this filter"),
            QStringLiteral("Try another filter, schedule a session, or wait for the next host "
                           "update."));
        empty->setObjectName(QStringLiteral("hubEmptyState"));
        list->addWidget(empty);
    }
    for (const LiveMeetingRecord &m : meetings) {
        // The callbacks capture a copy of the id, because the meetings list ends with this call
        // while the cards live on.
        const QString id = m.id;
        list->addWidget(new LiveMeetingSummaryCard(
            m, [this, id] { openRoom(id); }, [this, id] { openRoom(id); }));
        m_shown << id;
    }
    // before the trailing stretch
    m_column->insertWidget(m_column->count() - 1, m_list);
}

void LiveMeetingsHubPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyMetrics();
}

void LiveMeetingsHubPage::applyMetrics() {
    // Breakpoints are measured on the window, not on the page, whose own width may be smaller. At
    // 1200 the tiles share the row; at 1000 the full button shows and tiles are 240 wide; at 600
    // the icon button shows and tiles are 210 wide.
    const QWidget *top = window();
    const int width = top ? top->width() : this->width();
    const bool wide = width >= wideWidth;
    m_scheduleButton->setVisible(m_canHost && wide);
    m_scheduleIcon->setVisible(m_canHost && !wide);
    if (m_column) {
        const int side = wide ? 24 : 10;
        m_column->setContentsMargins(side, 8, side, 24);
    }
    const bool row = width >= heroRowWidth;
    for (QWidget *tile : m_metricTiles) {
        if (row) {
            // Lifts both limits that setFixedWidth() set on an earlier narrow pass; without this
            // the tiles would stay at 210 or 240 after the window grew.
            tile->setMinimumWidth(0);
            tile->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            tile->setFixedWidth(width < narrowHeroWidth ? 210 : 240);
        }
    }
    if (m_metrics)
        m_metrics->setProperty("sharedRow", row);
}

QCoro::Task<> LiveMeetingsHubPage::openRoom(QString meetingId) {
    QPointer<LiveMeetingsHubPage> self(this);
    // The page can be destroyed while this waits, hence the QPointer test below. The hub is
    // reloaded only if the room did open.
    const bool opened = co_await openLiveMeetingRoom(this, meetingId);
    if (opened && self)
        core::ProviderScope::root().invalidate(liveMeetingsHubProvider);
}

QCoro::Task<> LiveMeetingsHubPage::openSchedulePage() {
    QPointer<LiveMeetingsHubPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *page = new ScheduleLiveMeetingPage(std::nullopt);
    // Once the push completes the hub is reloaded whether or not a meeting was created, since the
    // result of the push is not looked at.
    co_await nav->push(page);
    if (self)
        core::ProviderScope::root().invalidate(liveMeetingsHubProvider);
}

} // namespace kelmar::live_meetings
