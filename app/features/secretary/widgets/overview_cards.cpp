/*
 * Draws five overview cards and redraws all of them whenever a figure, the loading state or the
 * layout mode changes. The constructor draws them with loading bars; _initialize() then finds the
 * user's association, loads the meeting figures, subscribes to changes and reports the first load.
 * From then on a change to the meetings table starts _loadMeetingStats(), and a resize across a
 * width limit calls rebuild(). rebuild() reads its figures and loading state from members, so they
 * must be set before it is called.
 */
#include "features/secretary/widgets/overview_cards.h"

#include "core/backend/backend_client.h"
#include "core/backend/table_channels.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "features/dashboards/attendance_ring.h"
#include "features/dashboards/card_frame.h"
#include "features/dashboards/meeting_cards.h"
#include "features/live_meetings/widgets/live_meeting_tv_card.h"
#include "features/meetings/services/meetings_service.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::secretary {

OverviewCards::OverviewCards(std::function<void()> onInitialLoadComplete, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete)) {
    setObjectName(QStringLiteral("OverviewCards"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    // Needs m_grid, and comes before _initialize() so that loading bars are there while the reads
    // run.
    rebuild();
    // Starts running at once and returns at its first suspension. With nobody signed in it awaits
    // nothing and finishes before the constructor returns.
    _initialize();
}

// Ends the subscription with the widget. The callback's QPointer covers a change delivered after
// that.
OverviewCards::~OverviewCards() {
    core::closeChannel(m_channel);
}

// No user, a failed read and a full load all reach the end of this function, so the loading bars
// go and the first load is reported in each case. Only the widget's destruction cuts it short.
QCoro::Task<> OverviewCards::_initialize() {
    QPointer<OverviewCards> self(this);
    try {
        if (const std::optional<QString> user = service_support::signedInUserId(nullptr)) {
            auto readAssociationIdTask =
                dashboards::readAssociationId(core::BackendClient::instance(), *user);
            const std::optional<QString> associationId = co_await readAssociationIdTask;
            if (!self)
                co_return;
            m_associationId = associationId;
            // Handles its own exceptions, so the channel is opened even after a failed load, and a
            // later change can still bring the figures in.
            co_await _loadMeetingStats();
            if (self)
                _setupRealtime();
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading overview: "),
                                      std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared before rebuild(), which would otherwise draw the bars again. The rebuild inside the
    // first _loadMeetingStats() still shows bars, as the flag is set until here.
    m_showCountLoading = false;
    rebuild();
    m_report.report();
}

QCoro::Task<> OverviewCards::_loadMeetingStats() {
    QPointer<OverviewCards> self(this);
    try {
        // Shared with the meeting card's load when both ask at once.
        const meetings::MeetingsDashboardData data =
            co_await dashboards::readMeetingsDashboard(nullptr, meetings::MeetingsRole::secretary);
        if (!self)
            co_return;
        // Nothing suspends between here and rebuild(), so the count and the rate drawn together
        // come from the same read.
        m_upcoming = int(data.upcomingMeetings().size());
        m_rate = data.attendanceRate();
        rebuild();
    } catch (...) {
        // The last figures stay.
        service_support::printFailure(QStringLiteral("Error loading meeting stats: "),
                                      std::current_exception());
    }
}

// Does nothing without an association or when a channel is already open, so a repeated call does
// not subscribe twice. The association id only decides whether to subscribe; it is not passed to
// the channel.
void OverviewCards::_setupRealtime() {
    if (!m_associationId || m_channel)
        return;
    QPointer<OverviewCards> self(this);
    m_channel = core::openTableChannel(QStringLiteral("secretary_overview_meetings_changes"),
                                       QStringLiteral("meetings"),
                                       [self](const core::PostgresChangePayload &) {
                                           // The payload is ignored: whatever changed, both
                                           // figures are read afresh.
                                           if (self)
                                               self->_loadMeetingStats();
                                       });
}

void OverviewCards::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int w = window()->width();
    // Limits belong to the wider mode: 949 is stacked, 950 and 1149 are compact, 1150 is wide.
    // rebuild() repeats this choice, so the two must stay alike.
    const QString mode = w < stackBelow     ? QStringLiteral("stacked")
                         : w < compactBelow ? QStringLiteral("compact")
                                            : QStringLiteral("wide");
    // Without this test every step of dragging the window's edge would replace all the cards, the
    // live-meeting card included.
    if (mode != m_mode)
        rebuild();
}

void OverviewCards::rebuild() {
    // Before it is put into a parent the widget is its own window, so the first layout goes by its
    // own width. resizeEvent() rebuilds if the real window calls for another mode.
    const int w = window() != this ? window()->width() : width();
    m_mode = w < stackBelow     ? QStringLiteral("stacked")
             : w < compactBelow ? QStringLiteral("compact")
                                : QStringLiteral("wide");
    // The old cards must leave the grid first, or the new ones would be laid over them in the same
    // cells.
    dashboards::clearLayout(m_grid);
    const auto &palette = core::AppTheme::current().palette();
    const bool dark = palette.isDark();
    const QString surface = dark ? QStringLiteral("#121417") : QStringLiteral("#FFFFFF");
    const QString border = dark ? QStringLiteral("#2A2E35") : QStringLiteral("#E5E7EB");
    struct CardFigure {
        int n;
        const char *title, *icon, *color, *value, *trend;
    };
    const QString upcoming = m_upcoming ? QString::number(*m_upcoming) : QStringLiteral("--");
    // CardFigure keeps bare pointers, so this byte array has to live as long as cardFigures does;
    // a temporary in the initializer would leave value dangling.
    const QByteArray upcomingText = upcoming.toLatin1();
    // A null trend marks the card that shows the attendance ring in place of a trend pill. Number
    // 4 is left out because the live-meeting card takes that place below.
    const CardFigure cardFigures[] = {
        {1, "Upcoming Meetings", "event", "#7C3AED", upcomingText.constData(), nullptr},
        {2, "Pending Tasks", "task", "#F59E0B", "8", "-3"},
        {3, "New Announcements", "campaign", "#10B981", "2", "+1"},
        {5, "Docs Pending", "folder", "#EF4444", "4", "-2"},
    };
    QHash<int, QWidget *> cells;
    for (const CardFigure &s : cardFigures) {
        const QColor accent(QLatin1String(s.color));
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("overviewCard_%1").arg(s.n));
        card->setStyleSheet(
            QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:16px;}")
                .arg(card->objectName(), surface, border));
        auto *column = new QVBoxLayout(card);
        const int inset = m_mode == QLatin1String("compact") ? 10 : 14;
        column->setContentsMargins(inset, 14, inset, 14);
        auto *top = new QHBoxLayout;
        auto *badge = new QLabel(card);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(core::MaterialIcons::pixmap(QLatin1String(s.icon), 20, accent));
        badge->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,26);border-radius:10px;")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
        top->addWidget(badge, 0, Qt::AlignTop);
        top->addStretch(1);
        // The pill's second argument is true when the text starts with a plus: "+1" gives true,
        // "-3" false. The ring is given 0 until a rate has been loaded.
        if (s.trend)
            top->addWidget(dashboards::trendPill(QLatin1String(s.trend), s.trend[0] == '+', card),
                           0, Qt::AlignTop);
        else
            top->addWidget(dashboards::attendanceRingSlot(m_rate.value_or(0), 62, 36, card), 0,
                           Qt::AlignTop);
        column->addLayout(top);
        // Applies to all four cards of this loop, those with fixed figures included, so they
        // change from bar to value together.
        if (m_showCountLoading) {
            auto *bar = new InlineValueLoadingBar(accent, 42, 9, card);
            bar->setObjectName(QStringLiteral("overviewValueLoading"));
            auto *slot = new QHBoxLayout;
            slot->setContentsMargins(0, 10, 0, 10);
            slot->addWidget(bar);
            slot->addStretch(1);
            column->addLayout(slot);
        } else {
            auto *value = new QLabel(QLatin1String(s.value), card);
            value->setObjectName(QStringLiteral("overviewValue"));
            value->setStyleSheet(QStringLiteral("font-size:26px;font-weight:700;"));
            value->setFixedHeight(30);
            column->addWidget(value);
        }
        auto *title = new QLabel(QLatin1String(s.title), card);
        title->setObjectName(QStringLiteral("overviewTitle"));
        title->setStyleSheet(
            QStringLiteral("font-size:13px;color:%1;").arg(palette.mutedText().name()));
        title->setWordWrap(true);
        // Compact titles wrap onto up to four lines; the others keep to two.
        const int lines = m_mode == QLatin1String("compact") ? 4 : 2;
        // With a line spacing of 17 this allows 17 * 2 + 2 = 36 pixels, or 70 in compact mode.
        title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * lines + 2);
        column->addWidget(title);
        cells.insert(s.n, card);
    }
    auto *live = new live_meetings::LiveMeetingTvCard(QColor(surface), QColor(border), 118, this);
    cells.insert(4, live);
    // A grid keeps its column stretches after its items are gone. Going from wide to stacked,
    // columns 2 to 4 would still claim their share of the width while empty.
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, 0);
    if (m_mode == QLatin1String("stacked")) {
        m_grid->setHorizontalSpacing(16);
        m_grid->setVerticalSpacing(12);
        m_grid->addWidget(cells[1], 0, 0);
        m_grid->addWidget(cells[2], 0, 1);
        m_grid->addWidget(cells[3], 1, 0);
        m_grid->addWidget(cells[4], 1, 1);
        // The fifth card spans both columns, so the last row has no gap.
        m_grid->addWidget(cells[5], 2, 0, 1, 2);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
    } else {
        // Five a row fit a window of 1000, beside the sidebar.
        m_grid->setHorizontalSpacing(m_mode == QLatin1String("compact") ? 10 : 16);
        // Card n goes to column n - 1, and equal stretches share the width evenly. AlignTop leaves
        // each card its own height instead of stretching it to the tallest.
        for (int n = 1; n <= 5; ++n) {
            m_grid->addWidget(cells[n], 0, n - 1, Qt::AlignTop);
            m_grid->setColumnStretch(n - 1, 1);
        }
    }
}

} // namespace kelmar::secretary
