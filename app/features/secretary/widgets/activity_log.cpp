/*
 * Fills a dashboard card with the latest meeting and election entries and keeps it current. The
 * constructor builds the frame and starts _loadData, which finds the association, reads the rows,
 * redraws through refresh() and then opens a realtime channel. A change reported there runs
 * _loadData again in silent mode, so reads and redraws follow one path. The card's link pushes the
 * full log page with the same client.
 */
#include "features/secretary/widgets/activity_log.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/table_channels.h"
#include "core/navigation/app_navigator.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "features/dashboards/activity_rows.h"
#include "features/dashboards/card_frame.h"
#include "features/secretary/pages/secretary_activities_page.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::secretary {

namespace {

// Exclusive bound: a window 767 wide counts as narrow, one 768 wide does not.
constexpr int kNarrowBelow = 768;

} // namespace

// Hands out a reference to one shared value, so assigning to it changes the delay for every card
// that finishes loading afterwards.
std::chrono::milliseconds &ActivityLog::revealDuration() {
    static std::chrono::milliseconds d{500};
    return d;
}

ActivityLog::ActivityLog(std::function<void()> onInitialLoadComplete, core::BackendClient *client,
                         QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete))
    , m_client(client) {
    setObjectName(QStringLiteral("ActivityLog"));
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("activityLogCard"), QStringLiteral("Recent Activity"),
        QStringLiteral("View Full Log >"), QStringLiteral("activityLogViewAll"));
    connect(card.link, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new SecretaryActivitiesPage(m_client));
    });
    m_rows = new QVBoxLayout;
    // Must come before refresh(), which takes the parent for new rows from m_rows->parentWidget();
    // a layout not yet placed in a widget has none.
    card.column->addLayout(m_rows);
    refresh();
    _loadData();
}

ActivityLog::~ActivityLog() {
    core::closeChannel(m_channel);
}

core::BackendClient &ActivityLog::backend() const {
    return service_support::resolveClient(m_client);
}

QCoro::Task<> ActivityLog::_loadData(bool silent) {
    QPointer<ActivityLog> self(this);
    try {
        // Looked up once and kept, so reloads caused by realtime changes go straight to the rows.
        if (!m_associationId) {
            if (const std::optional<QString> user = service_support::signedInUserId(m_client)) {
                // Assigned only while the card lives: it may close during the read.
                auto readAssociationIdTask = dashboards::readAssociationId(backend(), *user);
                const std::optional<QString> read = co_await readAssociationIdTask;
                if (self)
                    m_associationId = read;
            }
        }
        if (self && m_associationId) {
            const core::PostgrestQuery query =
                backend()
                    .from("activity_logs")
                    .select("id, association_id, user_id, user_name, user_avatar, action, "
                            "entity_type, entity_id, entity_name, description, metadata, "
                            "icon_type, severity, created_at")
                    .eq("association_id", *m_associationId)
                    .in("entity_type", QStringList{"meeting", "election"})
                    .order("created_at", false)
                    .limit(limit);
            const QJsonArray rows = co_await query.rows();
            if (self) {
                // The old rows are dropped only when the answer is here. They stay visible during
                // a reload, and a failed one leaves them in place.
                m_activities.clear();
                for (const QJsonValue &row : rows)
                    m_activities.append(row.toObject());
                refresh();
                _setupRealtime();
            }
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading secretary activity log: "),
                                      std::current_exception());
    }
    // Stands outside the try block so that the first load is reported even if it failed or found
    // no association; otherwise m_loading would stay set. Silent reloads skip this, as the card
    // has been reported by its first load.
    if (self && !silent)
        m_report.afterReveal(this, revealDuration(), [this] {
            m_loading = false;
            refresh();
        });
}

void ActivityLog::_setupRealtime() {
    // _loadData calls this after each successful read, so the check on m_channel keeps it to one
    // subscription per card.
    if (!m_associationId || m_channel)
        return;
    QPointer<ActivityLog> self(this);
    m_channel = core::openTableChannel(
        QStringLiteral("secretary_recent_activity_changes"), QStringLiteral("activity_logs"),
        [self](const core::PostgresChangePayload &change) {
            // The payload only decides whether to reload. Reading the list afresh keeps its order
            // and limit right for inserts, updates and deletes alike.
            if (self && core::mayConcernAssociation(change, self->m_associationId))
                self->_loadData(true);
        });
}

// Rebuilds only when the window crosses the narrow limit: going from 800 to 780 changes nothing,
// going on to 760 redraws the rows. It is the window's width that counts, not the card's.
void ActivityLog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if ((window()->width() < kNarrowBelow) != m_narrow)
        refresh();
}

void ActivityLog::refresh() {
    m_narrow = window()->width() < kNarrowBelow;
    dashboards::clearLayout(m_rows);
    QWidget *host = m_rows->parentWidget();
    for (const QJsonObject &row : std::as_const(m_activities)) {
        const QString iconType = dashboards::rowText(row, "icon_type");
        const ActivityIcon icon = ActivityLogService::getActivityIcon(
            iconType.isEmpty() ? QStringLiteral("default") : iconType);
        const QString description = dashboards::rowText(row, "description");
        m_rows->addWidget(dashboards::keepLastLineMoving(
            dashboards::activityRow(
                icon.color, icon.icon,
                {description.isEmpty() ? QStringLiteral("Activity") : description,
                 dashboards::byLine(row) + QStringLiteral(" • ") + dashboards::timeAgoOf(row)},
                m_narrow ? 2 : 1, host),
            [row] {
                // The same expression as the row's last text above, so a change to one has to be
                // made in the other. The row is captured by value because m_activities is cleared
                // on reload.
                return dashboards::byLine(row) + QStringLiteral(" • ") + dashboards::timeAgoOf(row);
            }));
    }
    // Waits for m_loading to fall, so the card does not claim there is no activity while the first
    // read is still under way.
    if (m_activities.isEmpty() && !m_loading) {
        auto *empty = new QLabel(QStringLiteral("No meeting or voting activity yet."), host);
        empty->setObjectName(QStringLiteral("activityLogEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(empty);
    }
}

} // namespace kelmar::secretary
