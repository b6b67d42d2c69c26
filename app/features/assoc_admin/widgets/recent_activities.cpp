/*
 * Shows the newest log entries of the signed-in administrator's association, with grey bars while
 * the first load runs and a note when there are none. The constructor looks for the user in a
 * process-wide cache: a hit is drawn at once and reloaded silently, a miss starts a load that ends
 * with a timed reveal. _loadData finds the association, reads its log, then updates the rows and
 * the cache together. All drawing goes through refresh(), which rebuilds the rows from
 * m_activities and m_loading.
 */
#include "features/assoc_admin/widgets/recent_activities.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/activity_rows.h"
#include "features/dashboards/card_frame.h"
#include "features/members/pages/member_directory_pages.h"

#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::assoc_admin {

namespace {

// What a re-opened card needs to draw without waiting. Keeping the association id also spares it
// the read that looks the id up.
struct CacheEntry {
    std::optional<QString> associationId;
    QList<QJsonObject> activities;
};

// Keyed by user id, so that a second account signing in during the same run does not get the first
// one's entries. The local static is built on first use, whatever the order in which other statics
// are set up.
QHash<QString, CacheEntry> &cacheByUserId() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

// Runs during static initialisation, so the cache can be cleared through UiCacheManager before any
// card has been built.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssocAdminRecentActivities,
                                          clearAssocAdminRecentActivitiesCache);
    return true;
}();

} // namespace

void clearAssocAdminRecentActivitiesCache() {
    cacheByUserId().clear();
}

QString recentActivityTitle(const QString &action) {
    if (action == QLatin1String("join"))
        return QStringLiteral("New Member Joined");
    if (action == QLatin1String("leave"))
        return QStringLiteral("Member Left");
    if (action == QLatin1String("update"))
        return QStringLiteral("Member Updated");
    // Any other action, an empty one included, gets this neutral title.
    return QStringLiteral("Activity");
}

// The tile follows `icon_type` while the title follows `action`, so the two fall back separately:
// an unknown icon type beside the action "join" still reads "New Member Joined", under the bell.
std::pair<QColor, QString> recentActivityTile(const QString &iconType) {
    if (iconType == QLatin1String("member_join"))
        return {QColor("#10B981"), QStringLiteral("person_add")};
    if (iconType == QLatin1String("member_leave"))
        return {QColor("#F59E0B"), QStringLiteral("person_remove")};
    if (iconType == QLatin1String("member_update"))
        return {QColor("#7C3AED"), QStringLiteral("person_outline")};
    return {QColor("#7C3AED"), QStringLiteral("notifications_active")};
}

std::chrono::milliseconds &RecentActivities::revealDuration() {
    // Returned by reference, so an assignment changes the delay of every load that finishes
    // afterwards.
    static std::chrono::milliseconds d{500};
    return d;
}

RecentActivities::RecentActivities(std::function<void()> onInitialLoadComplete,
                                   core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete))
    , m_client(client) {
    (void)registeredClear;
    setObjectName(QStringLiteral("RecentActivities"));
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("recentActivitiesCard"), QStringLiteral("Recent Activities"),
        QStringLiteral("View All >"), QStringLiteral("activitiesViewAll"));
    connect(card.link, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new members::AllActivitiesPage);
    });
    m_rows = new QVBoxLayout;
    card.column->addLayout(m_rows);

    // With nobody signed in there is no cache lookup, and _loadData makes neither of its reads.
    m_userId = service_support::signedInUserId(m_client);
    const auto cached =
        m_userId ? cacheByUserId().constFind(*m_userId) : cacheByUserId().constEnd();
    if (cached != cacheByUserId().constEnd()) {
        // The entry is copied into the members before the reload starts, because a finished reload
        // replaces that entry in the cache.
        m_associationId = cached->associationId;
        m_activities = cached->activities;
        // Cleared before drawing, so that a cached empty list shows the empty note and not the
        // grey bars.
        m_loading = false;
        refresh();
        // A silent load skips the timed reveal, so the first load is reported after the first
        // frame instead.
        _loadData(true);
        m_report.afterFirstFrame(this);
    } else {
        refresh();
        _loadData();
    }
    // Coming back to a page that stayed open reloads quietly: the old rows stay until the new ones
    // arrive.
    core::onShownAgain(this, [this] { _loadData(true); });
}

core::BackendClient &RecentActivities::backend() const {
    return service_support::resolveClient(m_client);
}

// The association id is read once and then kept, so later loads go straight to the log. The
// guarded pointer is tested after each wait, since the card can be destroyed while a read is
// running.
QCoro::Task<> RecentActivities::_loadData(bool silent) {
    QPointer<RecentActivities> self(this);
    try {
        if (!m_associationId && m_userId) {
            // Assigned only while the card lives: it may close during the read.
            auto readAssociationIdTask = dashboards::readAssociationId(backend(), *m_userId);
            const std::optional<QString> read = co_await readAssociationIdTask;
            if (self)
                m_associationId = read;
        }
        if (self && m_associationId) {
            const core::PostgrestQuery query = backend()
                                                   .from("activity_logs")
                                                   .select("*")
                                                   .eq("association_id", *m_associationId)
                                                   .order("created_at", false)
                                                   .limit(limit);
            // Caught apart from the outer block: when the log read fails, the rows already shown
            // stay and the cache entry is left alone.
            try {
                const QJsonArray rows = co_await query.rows();
                if (self) {
                    m_activities.clear();
                    for (const QJsonValue &row : rows)
                        m_activities.append(row.toObject());
                    refresh();
                    // An empty answer is cached too, so the next card opens on the empty note
                    // instead of the bars.
                    if (m_userId)
                        cacheByUserId().insert(*m_userId,
                                               CacheEntry{m_associationId, m_activities});
                }
            } catch (...) {
                service_support::printFailure(QStringLiteral("Error fetching activities: "),
                                              std::current_exception());
            }
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading data: "),
                                      std::current_exception());
    }
    // Reached after success and after a failure alike, so a failed first load also leaves the
    // loading state. Rows that did arrive were drawn above already; an empty answer keeps the bars
    // until the reveal.
    if (self && !silent)
        m_report.afterReveal(this, revealDuration(), [this] {
            m_loading = false;
            refresh();
        });
}

// Rows win over the loading state, and the empty note appears only when there are no rows and
// loading is over.
void RecentActivities::refresh() {
    dashboards::clearLayout(m_rows);
    QWidget *host = m_rows->parentWidget();
    if (!m_activities.isEmpty()) {
        for (const QJsonObject &row : std::as_const(m_activities)) {
            const auto [color, icon] = recentActivityTile(dashboards::rowText(row, "icon_type"));
            // The callback that renews the "time ago" text holds its own copy of the row, because
            // a reload clears m_activities while the old line may still be on screen.
            m_rows->addWidget(dashboards::keepLastLineMoving(
                dashboards::activityRow(color, icon,
                                        {recentActivityTitle(dashboards::rowText(row, "action")),
                                         dashboards::rowText(row, "description"),
                                         dashboards::timeAgoOf(row)},
                                        1, host),
                [row] { return dashboards::timeAgoOf(row); }));
        }
        return;
    }
    if (m_loading) {
        // Grey bars where the texts will be, on the tiles of a join, an update and a leave.
        for (const char *type : {"member_join", "member_update", "member_leave"}) {
            const auto [color, icon] = recentActivityTile(QLatin1String(type));
            // Both texts are empty because the labels only serve as bars here: 140 by 10 pixels
            // for the title and 90 by 10 for the line under it. The icon keeps its own size.
            QWidget *line = dashboards::activityRow(color, icon, {QString(), QString()}, 1, host);
            line->setObjectName(QStringLiteral("activitiesPlaceholder"));
            for (QLabel *bar : line->findChildren<QLabel *>()) {
                if (bar->objectName() == QLatin1String("activityIcon"))
                    continue;
                bar->setFixedSize(bar->objectName() == QLatin1String("activityTitle") ? 140 : 90,
                                  10);
                bar->setStyleSheet(QStringLiteral("background:#E5E7EB;border-radius:5px;"));
            }
            m_rows->addWidget(line);
        }
        return;
    }
    auto *empty = new QWidget(host);
    empty->setObjectName(QStringLiteral("activitiesEmpty"));
    auto *v = new QVBoxLayout(empty);
    auto *icon = new QLabel(empty);
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("inbox"), 32, QColor("#9CA3AF")));
    v->addWidget(icon, 0, Qt::AlignHCenter);
    v->addWidget(new QLabel(QStringLiteral("No activities yet"), empty), 0, Qt::AlignHCenter);
    m_rows->addWidget(empty);
}

} // namespace kelmar::assoc_admin
