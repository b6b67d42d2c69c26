/*
 * Fills a card with one row for each recent minutes record and refills it when the shared meetings
 * dashboard brings other titles or minutes. The constructor takes a first snapshot of the
 * meetings, subscribes to their provider and starts the first read; the subscription compares each
 * new snapshot with the last and calls reload on a difference. The rows come from the service's
 * own read, so the provider serves here only as a signal of change.
 */
#include "features/meetings/widgets/meeting_minutes.h"
#include "core/services/count_text.h"

#include "core/providers/provider_scope.h"
#include "core/time/association_time.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace kelmar::meetings {

namespace {

// Each meeting's title and minutes, as far as the card shows them.
QStringList minutesOf(const MeetingsDashboardData &data) {
    // Fields are joined with the control character 0x1f, which a typed title is unlikely to hold,
    // so neighbouring fields do not run together. The lists are later compared element by element,
    // so the same meetings in another order also count as a change.
    QStringList out;
    for (const MeetingRecord &m : data.meetings) {
        QString line = m.id + QLatin1Char('\x1f') + m.title;
        if (m.minutes)
            line += QLatin1Char('\x1f') + m.minutes->id + QLatin1Char('\x1f') +
                    m.minutes->updatedAt.toString(Qt::ISODateWithMs) + QLatin1Char('\x1f') +
                    m.minutes->summary;
        out << line;
    }
    return out;
}

} // namespace

MeetingMinutes::MeetingMinutes(int limit, QWidget *parent)
    : QFrame(parent)
    , m_limit(limit) {
    setObjectName(QStringLiteral("MeetingMinutes"));
    setStyleSheet(QStringLiteral("QFrame#MeetingMinutes{border:1px solid palette(mid);"
                                 "border-radius:16px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *heading = new QLabel(title());
    heading->setObjectName(QStringLiteral("cardTitle"));
    heading->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;"));
    layout->addWidget(heading);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    // A page that writes minutes reloads the meetings; the card follows when that brings other
    // minutes or titles (a page that only reads the meetings changes nothing here). The
    // meetings' first value, when it was still loading as the card opened, is the dashboard's
    // own first load: the card's read below already covers it.
    const auto &opened =
        core::ProviderScope::root().read(meetingsDashboardProvider(MeetingsRole::secretary));
    if (opened.isData())
        m_seenMeetings = minutesOf(opened.value());
    m_watch = core::ProviderScope::root().watch(
        meetingsDashboardProvider(MeetingsRole::secretary), this, [this] {
            const auto &meetings = core::ProviderScope::root().read(
                meetingsDashboardProvider(MeetingsRole::secretary));
            // A meetings load that is under way or has failed leaves the last snapshot in place,
            // so the next data is compared with what was really seen last.
            if (meetings.isLoading() || !meetings.isData())
                return;
            const QStringList seen = minutesOf(meetings.value());
            // The new snapshot is stored in the same step that hands back the old one. With no old
            // one the value is only recorded.
            const std::optional<QStringList> before = std::exchange(m_seenMeetings, seen);
            if (before && *before != seen)
                reload();
        });
    reload();
}

// The card can be deleted while the read is under way, so after the co_await its members are
// touched only once `self` has been checked.
QCoro::Task<> MeetingMinutes::reload() {
    QPointer<MeetingMinutes> self(this);
    ++m_loads;
    // Held in the coroutine's frame, so the service stays alive for the whole read even when the
    // card does not.
    const std::shared_ptr<MeetingsService> service = parts::service();
    QList<MinutesEntry> entries;
    try {
        entries = co_await service->fetchRecentMinutes(m_limit);
    } catch (...) {
        if (!self)
            co_return;
        parts::showError(this, parts::errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // takeAt gives up the layout item but not the widget it wraps, so both are deleted. It returns
    // null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shown.clear();
    if (entries.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No minutes recorded yet."));
        empty->setStyleSheet(QStringLiteral("color:#6B7280;"));
        m_list->addWidget(empty);
    }
    for (const MinutesEntry &e : entries) {
        m_shown << e.meetingTitle;
        auto *row = new QLabel;
        row->setObjectName(QStringLiteral("minutesEntry"));
        row->setWordWrap(true);
        // Left to itself QLabel guesses the format and would render markup found in a title or a
        // summary.
        row->setTextFormat(Qt::PlainText);
        // Only the summary's first line is shown: "Budget agreed\nNext steps" gives "Budget
        // agreed". A summary that is empty or begins with a line break gives an empty string, and
        // the row then shows the number of decisions.
        const QString summary = e.minutes.summary.section(QLatin1Char('\n'), 0, 0);
        row->setText(e.meetingTitle + QStringLiteral(" — ") +
                     (summary.isEmpty()
                          ? core::countOf(e.minutes.decisions.size(), QStringLiteral("decision"),
                                          QStringLiteral("decisions"))
                          : summary) +
                     (e.minutes.updatedAt.isValid()
                          ? QStringLiteral(" (") +
                                core::AssociationTime::date(e.minutes.updatedAt) + QLatin1Char(')')
                          : QString()));
        m_list->addWidget(row);
    }
}

} // namespace kelmar::meetings
