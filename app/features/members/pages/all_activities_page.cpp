/*
 * Lists an association's activity log as cards, newest first, and can publish an entry as an
 * announcement that also notifies the association's users. Loads and announcements change the
 * page's fields first, and sync then rebuilds the screen from them. Results also go into
 * process-wide caches, so a page opened again by the same user paints at once and refreshes behind
 * the cards. The association id must be known before activities or announced ids can be fetched,
 * so _loadData runs those steps in turn. A request can outlive the page, which is why the
 * coroutines test a QPointer after waiting.
 */
#include "core/backend/backend_client.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/theme/material_icons.h"
#include "core/widgets/relative_time.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/members/widgets/member_page_parts.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelmar::members {

namespace {

// Cards and announcements read their fields from rows fetched with this list. A column dropped
// here raises no error there: textOf would give an empty string, and the copied announcement field
// would be undefined.
const char kColumns[] = "id, association_id, user_id, user_name, user_avatar, action, entity_type, "
                        "entity_id, entity_name, description, metadata, icon_type, severity, "
                        "created_at";

// Process-wide, for the life of the program.
struct ActivityCaches {
    // Keyed by user id, so that after a change of account the constructor does not pick up the
    // previous user's association. The other three maps are keyed by the association id found
    // here.
    QHash<QString, QString> associationByUser;
    // Holds all rows loaded so far and not just the first page, because _fetchActivities stores
    // the whole of m_entries after each page.
    QHash<QString, QList<QJsonObject>> activitiesByAssociation;
    QHash<QString, bool> hasMoreByAssociation;
    // Ids of activities that already have an announcement, as read from the announcements table by
    // _loadAnnouncedIds.
    QHash<QString, QSet<QString>> announcedByAssociation;
};

// The static is built on first use and handed out by reference, so callers change the shared maps
// in place. Nothing locks them, so they must be used from one thread.
ActivityCaches &caches() {
    static ActivityCaches c;
    return c;
}

// A key that is absent, null or not a string reads as an empty string, so callers test isEmpty()
// instead of telling these cases apart. A numeric id would also come back empty.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

AllActivitiesPage::AllActivitiesPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AllActivitiesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        parts::titleBar(this, QStringLiteral("All Activities"), QStringLiteral("activitiesBack")));
    // sync picks pages of this stack by index, so the order of insertion matters: 0 is loading, 1
    // is the empty state and 2 is the scrolling list.
    m_body = new QStackedWidget;
    m_body->addWidget(new BillingLoadingState);
    m_body->addWidget(
        parts::emptyState(QStringLiteral("inbox"), QStringLiteral("No activities yet"), QString()));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("activitiesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(24, 8, 24, 24);
    m_list->setSpacing(10);
    m_scroll->setWidget(list);
    m_body->addWidget(m_scroll);
    outer->addWidget(m_body, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _onScroll(); });

    // The cached path needs a signed-in user, a known association and a stored activity list. An
    // empty stored list still counts, as contains() tests the key and not the rows. The later
    // _loadData(true) then replaces the cached rows without showing the loading state.
    const QString user = service_support::signedInUserId(nullptr).value_or(QString());
    const ActivityCaches &c = caches();
    const auto association = c.associationByUser.constFind(user);
    if (!user.isEmpty() && association != c.associationByUser.constEnd() &&
        c.activitiesByAssociation.contains(*association)) {
        m_associationId = *association;
        m_entries = c.activitiesByAssociation.value(*association);
        m_announced = c.announcedByAssociation.value(*association);
        m_hasMore = c.hasMoreByAssociation.value(*association, true);
        m_loading = false;
        sync();
        _loadData(true);
    } else {
        sync();
        _loadData();
    }
}

AllActivitiesPage::~AllActivitiesPage() = default;

// A silent load leaves m_loading alone, so cards already on screen stay there until the closing
// sync. A normal load shows the loading state first and lowers the flag at the end, after success
// or failure alike, or the page would stay on the loading state.
QCoro::Task<> AllActivitiesPage::_loadData(bool silent) {
    QPointer<AllActivitiesPage> self(this);
    if (!silent) {
        m_loading = true;
        sync();
    }
    try {
        const std::optional<QString> user = service_support::signedInUserId(nullptr);
        std::optional<QJsonObject> row;
        if (user) {
            auto ownUserRowTask = membership_ui::ownUserRow(QStringLiteral("association_id"));
            row = co_await ownUserRowTask;
        }
        // Without a row or an association id nothing is fetched, and the closing sync shows
        // whatever entries the page already has, or the empty state.
        if (self && row && !textOf(*row, "association_id").isEmpty()) {
            m_associationId = textOf(*row, "association_id");
            caches().associationByUser.insert(*user, *m_associationId);
            co_await _fetchActivities(true);
            // The announced ids are fetched before the next sync, so a first load does not build
            // cards until both requests have finished. The page may have been destroyed during the
            // fetch above, hence the second test of self.
            if (self)
                co_await _loadAnnouncedIds();
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading data: " + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!silent)
        m_loading = false;
    sync();
}

// With refresh the rows replace m_entries, otherwise they are added to its end. A failure is
// logged and leaves the entries, m_hasMore and the caches as they were.
QCoro::Task<> AllActivitiesPage::_fetchActivities(bool refresh) {
    if (!m_associationId)
        co_return;
    QPointer<AllActivitiesPage> self(this);
    const QString association = *m_associationId;
    // The next page starts after the rows already held. Both ends of the range below are
    // inclusive: with a page size of 20 and 40 entries loaded, it asks for rows 40 to 59.
    const int offset = refresh ? 0 : int(m_entries.size());
    try {
        const core::PostgrestQuery q = core::BackendClient::instance()
                                           .from("activity_logs")
                                           .select(kColumns)
                                           .eq("association_id", association)
                                           .order("created_at", false)
                                           .range(offset, offset + pageSize - 1);
        const QJsonArray rows = co_await q.rows();
        if (!self)
            co_return;
        QList<QJsonObject> page;
        for (const QJsonValue &v : rows)
            page.append(v.toObject());
        if (refresh)
            m_entries = page;
        else
            m_entries.append(page);
        // A full page is taken to mean that more may follow. If the log ends exactly on a page
        // boundary, one more request returns no rows and sets this to false.
        m_hasMore = rows.size() == pageSize;
        caches().activitiesByAssociation.insert(association, m_entries);
        caches().hasMoreByAssociation.insert(association, m_hasMore);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error fetching activities: " + QString::fromUtf8(e.what());
    }
}

// The set is replaced as a whole on success, and a failed request keeps the ids known before. Rows
// whose entity_id is not a string are passed over.
QCoro::Task<> AllActivitiesPage::_loadAnnouncedIds() {
    if (!m_associationId)
        co_return;
    QPointer<AllActivitiesPage> self(this);
    const QString association = *m_associationId;
    try {
        const core::PostgrestQuery q = core::BackendClient::instance()
                                           .from("announcements")
                                           .select("entity_id")
                                           .eq("association_id", association);
        const QJsonArray rows = co_await q.rows();
        QSet<QString> ids;
        for (const QJsonValue &v : rows) {
            const QJsonValue id = v.toObject().value("entity_id");
            if (id.isString())
                ids.insert(id.toString());
        }
        if (self) {
            m_announced = ids;
            caches().announcedByAssociation.insert(association, ids);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error loading announced IDs: " + QString::fromUtf8(e.what());
    }
}

// Asks for more within 200 pixels of the end, so from 800 on when the maximum is 1000. A list that
// fits has a maximum of 0, and without the first test its value of 0 would count as near the end.
void AllActivitiesPage::_onScroll() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 200)
        _loadMoreActivities();
}

// The flag goes up before sync, because rebuilding the list can move the scroll bar and bring
// _onScroll back here. The guard then turns that nested call away.
QCoro::Task<> AllActivitiesPage::_loadMoreActivities() {
    if (!m_hasMore || m_loading || m_loadingMore)
        co_return;
    QPointer<AllActivitiesPage> self(this);
    m_loadingMore = true;
    sync();
    co_await _fetchActivities(false);
    if (!self)
        co_return;
    m_loadingMore = false;
    sync();
}

// Takes the entry by value, since the first sync discards the card whose button passed it in. The
// announcement is stored first, then the association's users are read and each gets a
// notification, one request after another. The loop does not test self, so closing the page does
// not stop it.
QCoro::Task<> AllActivitiesPage::_announceActivity(QJsonObject entry) {
    QPointer<AllActivitiesPage> self(this);
    const QString id = textOf(entry, "id");
    m_announcing.insert(id);
    sync();
    std::optional<QString> failure;
    try {
        core::BackendClient &backend = core::BackendClient::instance();
        QJsonObject announcement;
        for (const char *key :
             {"association_id", "user_id", "user_name", "user_avatar", "action", "entity_type",
              "entity_name", "description", "metadata", "icon_type", "severity"})
            announcement.insert(QLatin1String(key), entry.value(QLatin1String(key)));
        // The announcement's entity_id is the activity's own id, not the entity_id of the activity
        // row, which is why the key list above leaves that field out. _loadAnnouncedIds reads this
        // column back and entryCard compares it with activity ids.
        announcement.insert("entity_id", id);
        announcement.insert("created_at", nowTimestampText());
        const core::PostgrestQuery insert = backend.from("announcements").insert(announcement);
        co_await insert.execute();
        const QString association = textOf(entry, "association_id");
        const core::PostgrestQuery usersQuery =
            backend.from("users").select("id").eq("association_id", association);
        const QJsonArray users = co_await usersQuery.rows();
        const QString description = textOf(entry, "description");
        for (const QJsonValue &user : users) {
            const QJsonObject notification{
                {"user_id", user.toObject().value("id")},
                {"association_id", association},
                {"type", "announcement_posted"},
                {"title", "New Announcement"},
                {"message", description.isEmpty()
                                ? QStringLiteral("A new announcement has been posted")
                                : description},
                {"data", QJsonObject{{"activity_id", id},
                                     {"entity_type", entry.value("entity_type")},
                                     {"entity_id", id}}},
                {"action_url", "/activities"},
                {"action_type", "view"},
                {"created_at", nowTimestampText()}};
            const core::PostgrestQuery notify = backend.from("notifications").insert(notification);
            co_await notify.execute();
        }
        // Reached once the announcement and the notifications have gone through without an
        // exception. From here on sync builds this card without a button.
        if (self)
            m_announced.insert(id);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure)
        membership_ui::showColoredSnackBar(this, QStringLiteral("Failed to publish: ") + *failure,
                                           membership_ui::kRed, std::chrono::milliseconds(2000),
                                           QStringLiteral("announceErrorSnack"));
    // Removed after success and failure alike. After a failure the id is in neither set, so the
    // card gets its Announce button back for another try.
    m_announcing.remove(id);
    sync();
}

QWidget *AllActivitiesPage::entryCard(const QJsonObject &entry) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("activityCard"));
    card->setProperty("activityId", textOf(entry, "id"));
    card->setStyleSheet(QStringLiteral("QFrame#activityCard{border:1px solid palette(mid);"
                                       "border-radius:14px;}"));
    auto *h = new QHBoxLayout(card);
    const QString iconType = textOf(entry, "icon_type");
    const ActivityIcon icon = ActivityLogService::getActivityIcon(
        iconType.isEmpty() ? QStringLiteral("default") : iconType);
    auto *tile = new QLabel;
    tile->setObjectName(QStringLiteral("activityIcon"));
    tile->setProperty("icon", icon.icon);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(core::MaterialIcons::pixmap(icon.icon, 22, icon.color));
    QColor tint = icon.color;
    // An alpha of 30 out of 255 gives a faint wash of the icon's colour. HexArgb puts the alpha
    // first, so #7C3AED becomes #1e7c3aed; the default name format would drop it.
    tint.setAlpha(30);
    tile->setStyleSheet(
        QStringLiteral("background:%1;border-radius:12px;").arg(tint.name(QColor::HexArgb)));
    h->addWidget(tile);
    auto *text = new QVBoxLayout;
    const QString description = textOf(entry, "description");
    auto *title = new QLabel(description.isEmpty() ? QStringLiteral("Activity") : description);
    title->setObjectName(QStringLiteral("activityTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    text->addWidget(title);
    auto *by = new QLabel(QStringLiteral("By ") + textOf(entry, "user_name"));
    by->setStyleSheet(QStringLiteral("color:#6B7280;"));
    text->addWidget(by);
    auto *when = new QLabel;
    core::keepRelativeTime(when, [created = textOf(entry, "created_at")] {
        return QStringLiteral("🕒 ") + ActivityLogService::formatTimeAgo(created);
    });
    when->setObjectName(QStringLiteral("activityTime"));
    when->setStyleSheet(QStringLiteral("color:#9CA3AF;font-size:12px;"));
    text->addWidget(when);
    h->addLayout(text, 1);
    const QString id = textOf(entry, "id");
    // The right-hand end has three forms: a "…" while publishing, nothing once announced, and the
    // Announce button otherwise. The publishing test comes first, so a second click cannot start
    // while one is under way.
    if (m_announcing.contains(id)) {
        auto *busy = new QLabel(QStringLiteral("…"));
        busy->setObjectName(QStringLiteral("announcing"));
        h->addWidget(busy);
    } else if (!m_announced.contains(id)) {
        auto *announce =
            new QPushButton(core::MaterialIcons::icon(QStringLiteral("campaign"), Qt::white),
                            QStringLiteral("Announce"));
        announce->setObjectName(QStringLiteral("announceButton"));
        announce->setStyleSheet(
            QStringLiteral("QPushButton{background:#7C3AED;color:white;"
                           "border:none;border-radius:10px;padding:8px 12px;}"));
        connect(announce, &QPushButton::clicked, this, [this, entry] { _announceActivity(entry); });
        h->addWidget(announce);
    }
    return card;
}

// Loading wins over the entries, and an empty list wins over the scroll page. The two early
// returns leave the old cards in the hidden list, to be cleared by the next full rebuild.
void AllActivitiesPage::sync() {
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_entries.isEmpty()) {
        m_body->setCurrentIndex(1);
        return;
    }
    // Read before the cards are taken out, so that the position can be set again after the rebuild
    // and the reader is not thrown back to the top.
    const int scroll = m_scroll->verticalScrollBar()->value();
    // A click on Announce leads here while that button is still emitting its signal, so the cards
    // go through deleteLater; a direct delete would destroy the sender in the middle of its own
    // call. The stretch at the end has no widget and only its item is deleted.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const QJsonObject &entry : std::as_const(m_entries))
        m_list->addWidget(entryCard(entry));
    if (m_loadingMore) {
        auto *more = new QLabel(QStringLiteral("Loading..."));
        more->setObjectName(QStringLiteral("activitiesLoadingMore"));
        more->setAlignment(Qt::AlignCenter);
        m_list->addWidget(more);
    }
    m_list->addStretch(1);
    m_body->setCurrentIndex(2);
    m_scroll->verticalScrollBar()->setValue(scroll);
}

} // namespace kelmar::members
