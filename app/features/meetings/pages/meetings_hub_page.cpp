/*
 * Builds two meetings pages: a searchable, tabbed list with figures above it, and a month grid.
 * Both read the dashboard provider for their role and rebuild their whole body from it in
 * render(), showing a loading or error state while there is no value. In the list page, tabs and
 * search do not rebuild: they change m_tab or m_query, and applyFilter() then shows, hides and
 * reorders the existing cards. A watch on the association's meetings starts a short timer that
 * invalidates the data, so bursts of changes end in one reload. Drafts are withheld from roles
 * that isManager() rejects, in tabs, filter, figures and calendar alike.
 */
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/time/association_time.h"
#include "core/widgets/elided_label.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meeting_stat_card.h"
#include "features/shared/widgets/meetings_search_bar.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::meetings {

// There is no default case, so compilers that check enum switches can point out a new tab without
// a label. The empty return only serves values outside the enum.
QString tabLabel(MeetingsTab tab) {
    switch (tab) {
    case MeetingsTab::upcoming:
        return QStringLiteral("Upcoming");
    case MeetingsTab::past:
        return QStringLiteral("Past");
    case MeetingsTab::draft:
        return QStringLiteral("Drafts");
    case MeetingsTab::cancelled:
        return QStringLiteral("Cancelled");
    case MeetingsTab::all:
        return QStringLiteral("All");
    }
    return {};
}

// Returns positions in the given list instead of records, in display order, so that the caller can
// use the same numbers to index its cards. A meeting must pass the tab first and then the search;
// an empty query lets everything in the tab through.
QList<int> filterMeetings(const QList<MeetingRecord> &meetings, MeetingsTab tab,
                          const QString &query, MeetingsRole role) {
    // Skipping empty parts makes extra spaces harmless: "Board  June" becomes "board" and "june".
    // Without it, a query of blanks would not count as empty.
    const QStringList words = query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<int> shown;
    for (int i = 0; i < int(meetings.size()); ++i) {
        const MeetingRecord &m = meetings[i];
        bool inTab = false;
        switch (tab) {
        case MeetingsTab::upcoming:
            // A meeting that is live stays under Upcoming until its status changes; the test is on
            // status, not on the clock.
            inTab = m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live;
            break;
        case MeetingsTab::past:
            inTab = m.status == MeetingStatus::completed;
            break;
        case MeetingsTab::draft:
            // The role is checked here as well as where the tabs are built, so a draft tab passed
            // in for another role gives an empty result.
            inTab = m.status == MeetingStatus::draft && isManager(role);
            break;
        case MeetingsTab::cancelled:
            inTab = m.status == MeetingStatus::cancelled;
            break;
        case MeetingsTab::all:
            inTab = m.status != MeetingStatus::draft || isManager(role);
            break;
        }
        if (!inTab)
            continue;
        if (!words.isEmpty()) {
            const QString text = m.searchText();
            // Every word must occur somewhere in the text, in any order, and part of a word is
            // enough. contains() is case-sensitive here, so the lowered words match only
            // lower-case text from searchText().
            if (!std::all_of(words.cbegin(), words.cend(),
                             [&](const QString &w) { return text.contains(w); }))
                continue;
        }
        shown << i;
    }
    // Past meetings, the latest first.
    if (tab == MeetingsTab::past)
        std::reverse(shown.begin(), shown.end());
    return shown;
}

// Sets up what outlives a reload: the permitted tabs, the action buttons, the shell and the reload
// timer. The body inside the shell is left to render().
MeetingsHubPage::MeetingsHubPage(MeetingsRole role, MeetingsTab initialTab, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_initialTab(initialTab)
    , m_tab(initialTab) {
    setObjectName(QStringLiteral("MeetingsHubPage"));
    for (MeetingsTab t : {MeetingsTab::upcoming, MeetingsTab::past, MeetingsTab::draft,
                          MeetingsTab::cancelled, MeetingsTab::all}) {
        if (t != MeetingsTab::draft || isManager(role))
            m_tabs << t;
    }
    // A requested tab the role may not see, such as drafts for a non-manager, falls back to
    // Upcoming. This keeps m_tab a member of m_tabs, which render() needs when it looks up the
    // current index.
    if (!m_tabs.contains(m_tab))
        m_tab = MeetingsTab::upcoming;
    QList<QWidget *> actions;
    auto *calendar =
        parts::button(QStringLiteral("Calendar"), QStringLiteral("openCalendarButton"));
    connect(calendar, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new MeetingsCalendarPage(m_role));
    });
    actions << calendar;
    if (isManager(role)) {
        auto *schedule = parts::button(QStringLiteral("Schedule Meeting"),
                                       QStringLiteral("scheduleMeetingButton"), true);
        connect(schedule, &QPushButton::clicked, this, [this] {
            if (core::AppNavigator *nav = core::AppNavigator::of(this))
                nav->push(new CreateMeetingPage(m_role, false, std::nullopt));
        });
        actions << schedule;
    }
    m_shell = new MeetingsShell(QStringLiteral("Meetings"),
                                QStringLiteral("Schedules, invitations and records"), actions);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Single shot, and started again by each change, so the wait counts from the last one: changes
    // at 0, 200 and 400 ms give one reload at about 900 ms. The timer must exist before the watch
    // below, because render() hands it to the channel callback.
    m_reloadSoon = new QTimer(this);
    m_reloadSoon->setSingleShot(true);
    m_reloadSoon->setInterval(500);
    connect(m_reloadSoon, &QTimer::timeout, this, [] { invalidateMeetings(); });
    m_watch = parts::watchMeetings(this, m_role, [this] { render(); });
}

// The channel is stopped through the same service that opened it. Nothing may escape from here,
// since an exception leaving a destructor ends the program.
MeetingsHubPage::~MeetingsHubPage() {
    if (m_channel && m_channelService) {
        try {
            m_channelService->stopWatching(m_channel);
        } catch (...) {
            // the client went first (shut-down): its channels went with it
        }
    }
}

// A tab that is not offered to this role is ignored and the current one stays. When the bar has to
// move, its signal already runs applyFilter(); the call at the end covers the cases with no bar or
// no index change, and a second run finds the cards in place.
void MeetingsHubPage::setTab(MeetingsTab tab) {
    const int index = int(m_tabs.indexOf(tab));
    if (index < 0)
        return;
    m_tab = tab;
    if (m_tabBar && m_tabBar->currentIndex() != index)
        m_tabBar->setCurrentIndex(index);
    applyFilter();
}

// Works from the data and the current filter, not from the widgets, so it gives the ids in the
// order applyFilter() lays the cards out.
QStringList MeetingsHubPage::shownMeetingIds() const {
    QStringList ids;
    for (const int i : filterMeetings(m_meetings, m_tab, m_query, m_role))
        ids << m_meetings[i].id;
    return ids;
}

// Replaces the whole body from the provider's present state. The chosen tab and the search text
// live in members, so they carry over into the new widgets.
void MeetingsHubPage::render() {
    const auto &state = core::ProviderScope::root().read(meetingsDashboardProvider(m_role));
    // Dropped before anything else, so that no pointer into the previous body is left when the
    // loading or error branch returns early. With no cards, applyFilter() also stops at its size
    // check if older meetings are still held.
    m_cards.clear();
    m_tabBar = nullptr;
    m_search = nullptr;
    m_empty = nullptr;
    if (!state.hasValue()) {
        if (state.hasError()) {
            auto *retry = parts::button(QStringLiteral("Retry"), QStringLiteral("meetingsRetry"));
            connect(retry, &QPushButton::clicked, this, [] { invalidateMeetings(); });
            m_shell->setBody(new EmptyMeetingsState(QStringLiteral("We couldn't load meetings"),
                                                    state.error(), retry));
        } else {
            m_shell->setBody(new LoadingMeetingsState);
        }
        return;
    }
    const MeetingsDashboardData &data = state.value();
    // Kept beyond this call because filtering happens later, on tab and search events. Its order
    // must match m_cards, which is filled from the same list below.
    m_meetings = data.meetings;
    // The channel needs the association's id, which is known only once data has loaded. It is
    // opened on the first such render and reused by later ones, so reloads do not stack up
    // watchers.
    if (!m_channel && !data.associationId.isEmpty()) {
        // The callback holds a guarded pointer to the timer and not the page itself: the timer is
        // the page's child, so after the page is gone the pointer is null and a late change does
        // nothing.
        QPointer<QTimer> timer(m_reloadSoon);
        m_channelService = parts::service();
        m_channel = m_channelService->watchMeetings(data.associationId, [timer] {
            if (timer)
                timer->start();
        });
    }

    QVBoxLayout *column = nullptr;
    QWidget *body = parts::scrollColumn(&column);
    auto *stats = new QWidget;
    auto *grid = new QGridLayout(stats);
    grid->setContentsMargins(0, 0, 0, 0);
    int completed = 0;
    int drafts = 0;
    for (const MeetingRecord &m : data.meetings) {
        // A comparison adds 1 when true and 0 when false, so each line counts the meetings of one
        // status.
        completed += m.status == MeetingStatus::completed;
        drafts += m.status == MeetingStatus::draft;
    }
    grid->addWidget(new MeetingStatCard(QStringLiteral("Upcoming"),
                                        QString::number(data.upcomingMeetings().size()),
                                        QStringLiteral("📅"), QColor(0x7C, 0x3A, 0xED),
                                        QStringLiteral("Upcoming and live")),
                    0, 0);
    grid->addWidget(new MeetingStatCard(QStringLiteral("Completed"), QString::number(completed),
                                        QStringLiteral("✅"), QColor(0x10, 0xB9, 0x81),
                                        QStringLiteral("Held so far")),
                    0, 1);
    grid->addWidget(
        new MeetingStatCard(QStringLiteral("Attendance"),
                            QString::number(qRound(data.attendanceRate() * 100)) + QLatin1Char('%'),
                            QStringLiteral("👥"), QColor(0x0E, 0xA5, 0xE9),
                            QStringLiteral("Present or late")),
        0, 2);
    if (isManager(m_role))
        grid->addWidget(new MeetingStatCard(QStringLiteral("Drafts"), QString::number(drafts),
                                            QStringLiteral("📝"), QColor(0xF5, 0x9E, 0x0B),
                                            QStringLiteral("Not yet published")),
                        0, 3);
    column->addWidget(stats);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("meetingsSearchField"));
    // Filled in before the search bar gets its callback, so restoring the text is not taken for
    // typing.
    m_search->setText(m_query);
    column->addWidget(new MeetingsSearchBar(m_search, [this](const QString &text) {
        m_query = text;
        applyFilter();
    }));
    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("meetingsTabs"));
    for (MeetingsTab t : m_tabs)
        m_tabBar->addTab(tabLabel(t));
    // The tab is selected before the signal is connected. QTabBar makes the first added tab
    // current and emits currentChanged for it, which would otherwise overwrite m_tab with the
    // first tab on every reload.
    m_tabBar->setCurrentIndex(int(m_tabs.indexOf(m_tab)));
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_tabs.size()) {
            m_tab = m_tabs[index];
            applyFilter();
        }
    });
    column->addWidget(m_tabBar);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("meetingsList"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    // Every card is built once per load; tabs and search only show and hide them.
    for (const MeetingRecord &m : data.meetings) {
        // The id is copied into the click handler, as the record belongs to provider data that a
        // reload may replace while the card is still on screen.
        QWidget *card =
            parts::meetingCard(m, [this, id = m.id] { parts::openDetails(this, m_role, id); });
        m_cards << card;
        listLayout->addWidget(card);
    }
    m_empty = new EmptyMeetingsState(QStringLiteral("No meetings found"),
                                     QStringLiteral("Try another tab or search."));
    m_empty->setObjectName(QStringLiteral("meetingsEmptyState"));
    listLayout->addWidget(m_empty);
    column->addWidget(list);
    column->addStretch();
    m_shell->setBody(body);
    applyFilter();
}

// Brings the existing cards in line with the tab and the query. It relies on card i standing for
// meeting i, whatever place that card has in the layout.
void MeetingsHubPage::applyFilter() {
    // Differing sizes mean that the cards do not belong to the held meetings, as during loading.
    // Going on would index one list with positions from the other.
    if (m_cards.size() != m_meetings.size())
        return;
    const QList<int> shown = filterMeetings(m_meetings, m_tab, m_query, m_role);
    QVBoxLayout *layout = m_cards.isEmpty()
                              ? nullptr
                              : qobject_cast<QVBoxLayout *>(m_cards[0]->parentWidget()->layout());
    // Only cards whose state changes are touched: hiding and showing again a card that stays
    // costs a hide, a show and a new layout of it on every keystroke.
    QList<bool> wanted(m_cards.size(), false);
    for (int index : shown)
        wanted[index] = true;
    // isHidden() tells whether the card itself is hidden; isVisible() would also be false whenever
    // the page is off screen, and the check would then misjudge cards.
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (!wanted[i] && !m_cards[i]->isHidden())
            m_cards[i]->setVisible(false);
    }
    // Puts the shown cards at places 0, 1, 2 and so on, which pushes hidden ones and the empty
    // notice behind them. Earlier places are already settled, so a card can only move forward. For
    // order 2, 1, 0 from layout 0, 1, 2: card 2 goes first giving 2, 0, 1, then card 1 gives 2, 1,
    // 0, and card 0 already fits.
    for (int position = 0; position < int(shown.size()); ++position) {
        QWidget *card = m_cards[shown[position]];
        if (layout && layout->indexOf(card) != position)
            layout->insertWidget(position, card);
        if (card->isHidden())
            card->setVisible(true);
    }
    if (m_empty)
        m_empty->setVisible(shown.isEmpty());
}

// Calendar
// ------------------------------------------------------------------------------------------

MeetingsCalendarPage::MeetingsCalendarPage(MeetingsRole role, QWidget *parent)
    : QWidget(parent)
    , m_role(role) {
    setObjectName(QStringLiteral("MeetingsCalendarPage"));
    // Today is taken in the association's time and not the computer's zone, so near midnight at a
    // month's end the page opens on the association's month.
    const QDate today = core::AssociationTime::day(QDateTime::currentDateTimeUtc());
    m_month = QDate(today.year(), today.month(), 1);
    auto *previous = parts::button(QStringLiteral("‹"), QStringLiteral("calendarPrevious"));
    auto *next = parts::button(QStringLiteral("›"), QStringLiteral("calendarNext"));
    connect(previous, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(1)); });
    m_shell =
        new MeetingsShell(QStringLiteral("Meetings Calendar"),
                          QStringLiteral("Your association's meetings by day"), {previous, next});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Later changes of the provider redraw the page; the direct render() after it draws the state
    // as it is now, so the page has a body from the start.
    m_watch = core::ProviderScope::root().watch(meetingsDashboardProvider(m_role), this,
                                                [this] { render(); });
    render();
}

// Accepts any day and snaps it to the first of its month, which render() counts on for the weekday
// offset. Only the view changes: the data is read again from the provider, not reloaded.
void MeetingsCalendarPage::showMonth(QDate firstOfMonth) {
    m_month = QDate(firstOfMonth.year(), firstOfMonth.month(), 1);
    render();
}

void MeetingsCalendarPage::render() {
    const auto &state = core::ProviderScope::root().read(meetingsDashboardProvider(m_role));
    if (!state.hasValue()) {
        // The cast gives both branches of the conditional a common type, as two unrelated widget
        // classes would not compile.
        m_shell->setBody(state.hasError()
                             ? static_cast<QWidget *>(new EmptyMeetingsState(
                                   QStringLiteral("We couldn't load meetings"), state.error()))
                             : new LoadingMeetingsState);
        return;
    }
    QVBoxLayout *column = nullptr;
    QWidget *body = parts::scrollColumn(&column);
    auto *title =
        new QLabel(QLocale(QLocale::English).toString(m_month, QStringLiteral("MMMM yyyy")));
    title->setObjectName(QStringLiteral("calendarMonth"));
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    column->addWidget(title);
    auto *gridHost = new QWidget;
    gridHost->setObjectName(QStringLiteral("calendarGrid"));
    auto *grid = new QGridLayout(gridHost);
    grid->setSpacing(4);
    const QStringList days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int d = 0; d < 7; ++d) {
        auto *head = new QLabel(days[d]);
        head->setAlignment(Qt::AlignCenter);
        head->setStyleSheet(QStringLiteral("color:#6B7280;font-weight:600;"));
        grid->addWidget(head, 0, d);
        // Seven equal columns, whatever the days hold.
        grid->setColumnStretch(d, 1);
    }
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so this is the number of blank cells
    // before day 1: none for a Monday start, 6 for a Sunday start.
    const int offset = m_month.dayOfWeek() - 1;
    for (int day = 1; day <= m_month.daysInMonth(); ++day) {
        const QDate date(m_month.year(), m_month.month(), day);
        auto *cell = new QFrame;
        cell->setObjectName(QStringLiteral("calendarDay"));
        cell->setProperty("date", date);
        cell->setMinimumHeight(72);
        // Ignoring the cell's width hint keeps a long entry from widening its column; the equal
        // stretch alone would not prevent that.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cell->setStyleSheet(QStringLiteral("QFrame#calendarDay{border:1px solid palette(mid);"
                                           "border-radius:8px;}"));
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(6, 4, 6, 4);
        cellLayout->setSpacing(2);
        auto *number = new QLabel(QString::number(day));
        number->setStyleSheet(date == core::AssociationTime::day(QDateTime::currentDateTimeUtc())
                                  ? QStringLiteral("font-weight:700;color:#7C3AED;")
                                  : QStringLiteral("font-weight:600;"));
        cellLayout->addWidget(number);
        for (const MeetingRecord &m : state.value().meetings) {
            // A meeting without a valid start has no day to stand on and is left out. The day is
            // worked out in the association's time, so a meeting late in the UTC day may fall on
            // the next date here.
            if (!m.startAt.isValid() || core::AssociationTime::day(m.startAt) != date)
                continue;
            // Only drafts are held back by role; cancelled and completed meetings stay on the
            // calendar.
            if (m.status == MeetingStatus::draft && !isManager(m_role))
                continue;
            const QString shown =
                core::AssociationTime::time(m.startAt) + QLatin1Char(' ') + m.title;
            auto *entry = new QPushButton;
            entry->setObjectName(QStringLiteral("calendarMeeting"));
            // The button has no text of its own, as the words sit in a label inside it, so screen
            // readers need the name set here.
            entry->setAccessibleName(shown);
            // A long title is cut by its day with an ellipsis; the tooltip has it whole.
            auto *text = new ElidedLabel(entry);
            text->setObjectName(QStringLiteral("calendarMeetingText"));
            text->setText(shown);
            // Lets clicks fall through the label to the button; otherwise the label, which covers
            // most of it, would be the one to receive them.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *inside = new QHBoxLayout(entry);
            inside->setContentsMargins(4, 1, 4, 1);
            inside->addWidget(text);
            entry->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            entry->setToolTip(m.title);
            entry->setProperty("meetingId", m.id);
            entry->setFlat(true);
            // The ink is worked out against the current theme's surface while rendering, so the
            // entry keeps this colour until the next render.
            entry->setStyleSheet(
                QStringLiteral("background:transparent;text-align:left;font-size:11px;color:%1;")
                    .arg(core::readableInk(QColor(0x5B, 0x21, 0xB6),
                                           core::AppTheme::current().palette().surface)
                             .name()));
            connect(entry, &QPushButton::clicked, this,
                    [this, id = m.id] { parts::openDetails(this, m_role, id); });
            cellLayout->addWidget(entry);
        }
        cellLayout->addStretch();
        // Day 1 lands in the slot after the blanks, and row 0 holds the weekday names, hence the 1
        // added to the row. In a month starting on Friday the offset is 4: day 1 is slot 4, row 1,
        // column 4, and day 4 is slot 7, row 2, column 0, a Monday.
        const int slot = offset + day - 1;
        grid->addWidget(cell, 1 + slot / 7, slot % 7);
    }
    column->addWidget(gridHost);
    column->addStretch();
    m_shell->setBody(body);
}

} // namespace kelmar::meetings
