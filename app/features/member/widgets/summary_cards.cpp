/*
 * Shows three figure cards and a live meeting card. The figures come from two providers: the
 * meetings dashboard, which memberMeetingFigures reduces to the member's own counts, and a finance
 * provider private to this code. A change in either, a tick each second while visible and a resize
 * across the narrow limit all lead to rebuild, which reads the current state, clears the grid and
 * lays out new cards. A card widget therefore keeps no state from one rebuild to the next; what
 * must last belongs in a provider or a member.
 */
#include "features/member/widgets/summary_cards.h"

#include "core/platform/clock.h"
#include "core/providers/future_provider.h"
#include "core/providers/provider_scope.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/attendance_ring.h"
#include "features/dashboards/card_frame.h"
#include "features/finance/models/finance_models.h"
#include "features/finance/services/finance_service.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/live_meetings/widgets/live_meeting_tv_card.h"
#include "features/meetings/providers/meetings_providers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace kelmar::member {

using meetings::MeetingRecord;
using meetings::MeetingStatus;
using meetings::RsvpStatus;

namespace {

// Compared with the window's width by less-than in both places, so a window of exactly 768 counts
// as wide.
constexpr int kNarrowBelow = 768;

// The service is a local of this coroutine, and awaiting the read here keeps it alive until the
// data has arrived.
const core::FutureProvider<finance::MemberFinanceDashboardData> memberFinanceDashboardProvider{
    [](core::Ref) -> QCoro::Task<finance::MemberFinanceDashboardData> {
        const finance::FinanceService service;
        co_return co_await service.fetchMemberFinanceDashboard();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("memberFinanceDashboardProvider"))};

} // namespace

// Only meetings that list the user as a participant count, whatever their status or date. The
// shares are parts of that number: with four meetings, two answered going, one maybe and one not
// answered, they are 0.5, 0.25 and 0. An answer other than these three counts in the total alone,
// so the shares need not add up to 1.
MemberMeetingFigures memberMeetingFigures(const QList<MeetingRecord> &meetings,
                                          const QString &userId, const QDateTime &now) {
    MemberMeetingFigures f;
    int going = 0, maybe = 0, notAttending = 0, mine = 0;
    QList<MeetingRecord> upcoming;
    for (const MeetingRecord &m : meetings) {
        const meetings::MeetingParticipant *me = nullptr;
        for (const auto &p : m.participants)
            if (p.userId == userId) {
                me = &p; // the first entry decides
                break;
            }
        // An empty id is turned away even if a participant's id is empty too, so nobody signed in
        // means no meetings and no shares.
        if (!me || userId.isEmpty())
            continue;
        ++mine;
        going += me->rsvpStatus == RsvpStatus::going;
        maybe += me->rsvpStatus == RsvpStatus::maybe;
        notAttending += me->rsvpStatus == RsvpStatus::notAttending;
        // The status alone is not enough: a live meeting whose start has passed is no longer the
        // next event.
        if ((m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live) &&
            m.startAt > now)
            upcoming << m;
        if (meetings::awaitsAnswer(m, *me, now))
            f.awaiting << m;
    }
    auto byStart = [](const MeetingRecord &a, const MeetingRecord &b) {
        return a.startAt < b.startAt;
    };
    // A stable sort keeps meetings with the same start in the order they came, so the choice of
    // the first does not change between rebuilds of the same data.
    std::stable_sort(upcoming.begin(), upcoming.end(), byStart);
    std::stable_sort(f.awaiting.begin(), f.awaiting.end(), byStart);
    if (!upcoming.isEmpty())
        f.nextEvent = upcoming.first();
    // With no meetings the divisor is 1, which gives shares of 0 instead of 0 divided by 0. Being
    // a double, it also keeps 1 of 4 at 0.25, where whole numbers would give 0.
    const double total = mine > 0 ? mine : 1;
    f.goingShare = going / total;
    f.maybeShare = maybe / total;
    f.notAttendingShare = notAttending / total;
    return f;
}

// Splits the time left into days and a clock of the remainder, and drops the days when there are
// none. For 93784 seconds that is 1 day and 7384 seconds, shown as "1d 02:03:04"; 90 seconds show
// as "00:01:30".
QString rsvpCountdownText(const QDateTime &start, const QDateTime &now) {
    const qint64 leftMs = now.msecsTo(start);
    // Tested in milliseconds because the division below rounds towards zero: half a second past
    // the start would become 0 and show "00:00:00" instead of "Locked". A start exactly now still
    // shows the zeros.
    if (leftMs < 0)
        return QStringLiteral("Locked");
    const qint64 left = leftMs / 1000;
    const qint64 days = left / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((left % 86400) / 3600, 2, 10, QLatin1Char('0'))
                              .arg((left % 3600) / 60, 2, 10, QLatin1Char('0'))
                              .arg(left % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QString::number(days) + QStringLiteral("d ") + clock : clock;
}

namespace {

// "Closes in" above the time left, amber on a bordered amber gradient.
QFrame *rsvpCountdownBadge(const QString &text, bool dark, QWidget *parent) {
    // The style names the box by its object name, so the border and gradient stay off the labels
    // inside it. The dark colours are translucent and let the card's background through.
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("rsvpCountdownBox"));
    box->setStyleSheet(
        QStringLiteral("QFrame#rsvpCountdownBox{border:1px solid rgba(245,158,11,71);"
                       "border-radius:10px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                       "stop:0 %1,stop:1 %2);}")
            .arg(dark ? "rgba(255,194,75,46)" : "#FFF3D4",
                 dark ? "rgba(245,158,11,20)" : "#FFE6B3"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 5, 8, 5);
    column->setSpacing(1);
    auto *caption = new QLabel(QStringLiteral("Closes in"), box);
    caption->setObjectName(QStringLiteral("rsvpCountdownCaption"));
    caption->setStyleSheet(QStringLiteral("font-size:9px;font-weight:600;color:#F59E0B;"));
    auto *value = new QLabel(text, box);
    value->setObjectName(QStringLiteral("rsvpCountdown"));
    value->setStyleSheet(QStringLiteral("font-size:11px;font-weight:800;color:#F59E0B;"));
    for (QLabel *label : {caption, value}) {
        label->setAlignment(Qt::AlignRight);
        column->addWidget(label, 0, Qt::AlignRight);
    }
    return box;
}

} // namespace

SummaryCards::SummaryCards(std::function<void()> onInitialLoadComplete, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete)) {
    setObjectName(QStringLiteral("SummaryCards"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    core::ProviderScope &scope = core::ProviderScope::root();
    m_meetingsWatch =
        scope.watch(meetings::meetingsDashboardProvider(meetings::MeetingsRole::member), this,
                    [this] { rebuild(); });
    m_financeWatch = scope.watch(memberFinanceDashboardProvider, this, [this] { rebuild(); });
    // A payment made on the finance page shows on return (the events card reads the meetings).
    core::onShownAgain(
        this, [] { core::ProviderScope::root().invalidate(memberFinanceDashboardProvider); });
    // The countdown shows seconds, and a meeting can pass its start without any provider changing,
    // so the clock drives a redraw too. Hidden cards skip the work and catch up with the first
    // tick after they are shown.
    platform::clock().every(std::chrono::seconds(1), this, [this] {
        if (isVisible())
            rebuild();
    });
    // The first cards are built from whatever the providers hold at this moment, with loading bars
    // where nothing has arrived, so the first frame that is reported already has its layout.
    rebuild();
    m_report.afterFirstFrame(this);
}

SummaryCards::~SummaryCards() = default;

// Counts from 1, like the cards' object names; a number outside 1 to 3 gives an empty string.
QString SummaryCards::valueText(int n) const {
    return n >= 1 && n <= 3 ? m_values[n - 1] : QString();
}

void SummaryCards::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // m_narrow holds the side of the limit the last rebuild was laid out for, so resizing within
    // one side costs nothing.
    if ((window()->width() < kNarrowBelow) != m_narrow)
        rebuild();
}

// Sets m_narrow from the same width that resizeEvent tests; if the two measured different widths,
// resizing could rebuild again and again.
void SummaryCards::rebuild() {
    m_narrow = window()->width() < kNarrowBelow;
    dashboards::clearLayout(m_grid);
    core::ProviderScope &scope = core::ProviderScope::root();
    const auto &meetingsState =
        scope.read(meetings::meetingsDashboardProvider(meetings::MeetingsRole::member));
    const auto &financeState = scope.read(memberFinanceDashboardProvider);
    // One moment serves the whole pass, so the next event, the dues and the countdown agree with
    // each other.
    const QDateTime now = platform::clock().now();
    const QString user = service_support::signedInUserId(nullptr).value_or(QString());
    const auto &palette = core::AppTheme::current().palette();
    const bool dark = palette.isDark();

    MemberMeetingFigures figures;
    if (meetingsState.hasValue())
        figures = memberMeetingFigures(meetingsState.value().meetings, user, now);
    // Loading means neither a value nor an error. A value at hand is shown, and an error ends the
    // bar as well.
    const bool meetingsLoading = !meetingsState.hasValue() && !meetingsState.hasError();

    // While the finances load, `dues` stays empty and a bar takes its place on the card.
    QString dues, duesSubtitle = QStringLiteral("Due");
    if (financeState.hasValue()) {
        // What is still owed now, the finance page's figure; what awaits confirmation beside it.
        const finance::MemberFinanceDashboardData &data = financeState.value();
        const QString currency = data.context.currency;
        dues = finance::formatFinanceMoney(
            currency, finance::outstandingDuesAt(data.outstandingInvoices, now));
        if (data.awaitingConfirmationTotal > 0)
            duesSubtitle = finance::formatFinanceMoney(currency, data.awaitingConfirmationTotal) +
                           QStringLiteral(" awaiting confirmation");
    } else if (financeState.hasError()) {
        dues = QStringLiteral("--");
    }
    const bool financeLoading = !financeState.hasValue() && !financeState.hasError();

    // Filled even while a bar is shown, so valueText answers from the empty figures until the
    // meetings arrive.
    m_values[0] =
        figures.nextEvent ? figures.nextEvent->title : QStringLiteral("No upcoming event");
    m_values[1] = QString::number(figures.awaiting.size());
    m_values[2] = dues;
    const QString nextWhen = figures.nextEvent
                                 ? core::AssociationTime::dateTime(figures.nextEvent->startAt)
                                 : QStringLiteral("--");

    // Either flag puts a loading bar where the value goes; they differ in its size, 42 for a short
    // count and 132 for a title or an amount.
    struct CardFigure {
        const char *title, *icon, *accent;
        bool valueLoading, countLoading;
    };
    // The position matters: the loop below takes 1 as the RSVP card and 2 as the dues card, and
    // uses the same index for m_values.
    const CardFigure cardFigures[3] = {
        {"Upcoming Event", "event", "#7C3AED", meetingsLoading, false},
        {"Pending RSVPs", "event_available", "#F59E0B", false, meetingsLoading},
        {"Outstanding Dues", "payments", "#EF4444", financeLoading, false},
    };
    QList<QWidget *> cards;
    for (int i = 0; i < 3; ++i) {
        const CardFigure &s = cardFigures[i];
        const QColor accent(QLatin1String(s.accent));
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("memberSummaryCard_%1").arg(i + 1));
        // The rule finds the card by its object name, so the name has to be set before this text
        // is built.
        card->setStyleSheet(
            QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:16px;}")
                .arg(card->objectName(), dark ? "#121417" : "#FFFFFF",
                     dark ? "#2A2E35" : "#E5E7EB"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        auto *top = new QHBoxLayout;
        auto *badge = new QLabel(card);
        badge->setFixedSize(30, 30);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(core::MaterialIcons::pixmap(QLatin1String(s.icon), 16, accent));
        badge->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,26);border-radius:8px;")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
        top->addWidget(badge, 0, Qt::AlignTop);
        top->addStretch(1);
        if (i == 1) {
            // The list is sorted by start, so its first meeting is the one whose countdown is
            // shown. With nothing left to answer, the corner shows the shares of the answers
            // instead.
            if (!figures.awaiting.isEmpty()) {
                top->addWidget(
                    rsvpCountdownBadge(rsvpCountdownText(figures.awaiting.first().startAt, now),
                                       dark, card),
                    0, Qt::AlignTop);
            } else {
                top->addWidget(
                    new dashboards::ShareBars({{{figures.notAttendingShare, QColor("#EF4444"), "R"},
                                                {figures.maybeShare, QColor("#F59E0B"), "M"},
                                                {figures.goingShare, QColor("#10B981"), "G"}}},
                                              dashboards::ShareBars::rsvpPerformance, card));
            }
        } else {
            auto *subtitle = new QLabel(i == 0 ? nextWhen : duesSubtitle, card);
            subtitle->setObjectName(QStringLiteral("memberSummarySubtitle"));
            subtitle->setAlignment(Qt::AlignRight);
            // What awaits confirmation wraps in a narrow card rather than widen the row.
            subtitle->setWordWrap(i == 2);
            subtitle->setStyleSheet(
                QStringLiteral("font-size:10px;color:%1;").arg(palette.mutedText().name()));
            top->addWidget(subtitle, 0, Qt::AlignTop);
        }
        column->addLayout(top);
        if (s.valueLoading || s.countLoading) {
            auto *bar = new InlineValueLoadingBar(accent, s.countLoading ? 42 : 132, 9, card);
            bar->setObjectName(QStringLiteral("memberSummaryLoading"));
            auto *slot = new QHBoxLayout;
            slot->setContentsMargins(0, 6, 0, 6);
            slot->addWidget(bar);
            slot->addStretch(1);
            column->addLayout(slot);
        } else {
            // A long meeting title is cut to the card's width here, so it does not widen the whole
            // row.
            auto *value = new ElidedLabel(card);
            value->setText(m_values[i]);
            value->setObjectName(QStringLiteral("memberSummaryValue"));
            value->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
            value->setFixedHeight(22);
            column->addWidget(value);
        }
        auto *title = new QLabel(QLatin1String(s.title), card);
        title->setStyleSheet(
            QStringLiteral("font-size:11px;color:%1;").arg(palette.mutedText().name()));
        column->addWidget(title);
        cards << card;
    }
    // Takes the same background and border colours as the three cards above, so that the row looks
    // uniform in both themes.
    auto *live = new live_meetings::LiveMeetingTvCard(
        QColor(dark ? "#121417" : "#FFFFFF"), QColor(dark ? "#2A2E35" : "#E5E7EB"), 108, this);
    cards << live;
    const int columns = m_narrow ? 2 : 4;
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    // Division gives the row and the remainder the column: with two columns card 2 goes to row 1,
    // column 0, and with four all stand in row 0. The grid remembers its stretch factors after its
    // items are gone, so all four are set each time; otherwise columns 2 and 3 would keep taking
    // up width after a change from wide to narrow.
    for (int i = 0; i < 4; ++i) {
        m_grid->addWidget(cards[i], i / columns, i % columns);
        m_grid->setColumnStretch(i, i < columns ? 1 : 0);
    }
}

} // namespace kelmar::member
