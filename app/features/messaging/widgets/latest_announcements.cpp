/*
 * Builds a dashboard card that loads a limited number of announcements and redraws its rows from
 * m_announcements and m_loading in sync(). With a cache entry for the user it draws that list at
 * once and reloads silently; otherwise it shows placeholders until rows arrive or the reveal timer
 * ends. A successful load stores the rows in the cache and opens the realtime channel, which needs
 * the association id. Changes on that channel lead through the debounce back to a silent load.
 * Coroutines and timers can outlive the card, so they check a QPointer before using it.
 */
#include "features/messaging/widgets/latest_announcements.h"

#include "core/backend/realtime_types.h"
#include "core/backend/table_channels.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/messaging/notifications/announcement_tile.h"
#include "features/messaging/notifications/announcements_source.h"
#include "features/messaging/notifications/notification_rules.h"
#include "features/messaging/notifications/signed_in_user.h"
#include "features/messaging/pages/all_announcements_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::messaging {

namespace {

// The association id is kept with the rows, so a card started from the cache can open its channel
// and reload without resolving the id again.
struct CacheEntry {
    QString associationId;
    QList<QJsonObject> announcements;
};

// A function-local static is built on first use, so the cache does not depend on the order in
// which global objects are initialized.
QHash<QString, CacheEntry> &_cacheByUserId() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

// Registration is a side effect of initializing this constant, so it does not wait for a card to
// be created.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::LatestAnnouncements,
                                          clearLatestAnnouncementsCache);
    return true;
}();

QWidget *placeholderRow(const QColor &tile) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("announcementPlaceholder"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedSize(40, 40);
    QColor tint = tile;
    // The tile colour is thinned to 15 percent. HexArgb writes the alpha first, so the style sheet
    // gets a value such as #26RRGGBB, where hex 26 is 38 of 255.
    tint.setAlphaF(0.15);
    icon->setStyleSheet(
        QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
    line->addWidget(icon);
    auto *bars = new QVBoxLayout;
    bars->setSpacing(6);
    for (const int width : {180, 240, 90}) {
        auto *bar = new QLabel;
        bar->setFixedSize(width, 10);
        bar->setStyleSheet(QStringLiteral("background:#E5E7EB;border-radius:5px;"));
        bars->addWidget(bar);
    }
    line->addLayout(bars);
    line->addStretch();
    return row;
}

} // namespace

void clearLatestAnnouncementsCache() {
    _cacheByUserId().clear();
}

LatestAnnouncements::LatestAnnouncements(int limit, bool showHeading, bool showViewAll,
                                         std::function<void()> onInitialLoadComplete,
                                         QWidget *parent)
    : QFrame(parent)
    , m_limit(limit)
    , m_onInitialLoadComplete(std::move(onInitialLoadComplete))
    , m_userId(signedInUser())
    , m_rows(new QVBoxLayout) {
    (void)registeredClear;
    installSignOutReset();
    setObjectName(QStringLiteral("LatestAnnouncements"));
    const auto &palette = core::AppTheme::current().palette();
    const bool dark = palette.isDark();
    setStyleSheet(QStringLiteral(
                      "#LatestAnnouncements{background:%1;border:1px solid %2;border-radius:16px;}")
                      .arg(dark ? QStringLiteral("#121417") : QStringLiteral("white"),
                           palette.divider.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto *heading = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Announcements"));
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;color:%1;border:none;")
                             .arg(dark ? QStringLiteral("#F5F7FA") : QStringLiteral("#35134A")));
    heading->addWidget(title);
    heading->addStretch();
    auto *viewAll = new QPushButton(QStringLiteral("View All >"));
    viewAll->setObjectName(QStringLiteral("viewAllAnnouncements"));
    viewAll->setFlat(true);
    viewAll->setCursor(Qt::PointingHandCursor);
    viewAll->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#7C3AED;"
                                          "font-size:13px;font-weight:600;border:none;}"));
    connect(viewAll, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this)) {
            auto pushed = nav->push(new AllAnnouncementsPage);
            Q_UNUSED(pushed);
        }
    });
    heading->addWidget(viewAll);
    title->setVisible(showHeading);
    viewAll->setVisible(showViewAll);
    column->addLayout(heading);
    column->addLayout(m_rows);

    // With no signed-in user there is no key to look up, and the end iterator makes this count as
    // a cache miss.
    const auto cached =
        m_userId ? _cacheByUserId().constFind(*m_userId) : _cacheByUserId().constEnd();
    if (cached != _cacheByUserId().constEnd()) {
        // The entry is copied into the members before the load starts, because a load that
        // finishes inserts into the same hash and can invalidate this iterator.
        m_associationId = cached->associationId;
        m_announcements = cached->announcements;
        m_loading = false;
        sync();
        _setupRealtimeSubscriptions();
        auto load = _loadAnnouncements(true);
        Q_UNUSED(load);
        QPointer<LatestAnnouncements> self(this);
        // The report waits for the event loop, so the owner's callback does not run while this
        // constructor is still in progress.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->_notifyInitialLoadComplete();
        });
        return;
    }
    // Draws the placeholders first, since m_loading is still true and the list is empty.
    sync();
    auto load = _loadAnnouncements();
    Q_UNUSED(load);
}

core::RealtimeChannel *LatestAnnouncements::channel() const {
    return m_channel;
}

LatestAnnouncements::~LatestAnnouncements() {
    core::closeChannel(m_channel);
}

// Rebuilds the card's body from scratch. Rows take precedence over the loading flag, so a list
// that arrives during a first load is shown at once; placeholders appear only while the list is
// empty and loading, and the empty notice only after that.
void LatestAnnouncements::sync() {
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        // Deleting a layout item does not delete its widget, so the two are released separately.
        delete item;
    }
    if (!m_announcements.isEmpty()) {
        for (const QJsonObject &row : std::as_const(m_announcements))
            m_rows->addWidget(announcementTile(row, announcementCardTitle(row),
                                               {.withUser = false, .descriptionLines = 2}));
        return;
    }
    if (m_loading) {
        // The array takes its size from kPlaceholderRows, so that constant and the list of colours
        // have to be changed together.
        const QColor tiles[kPlaceholderRows] = {kNoticeViolet, kNoticeGreen};
        for (const QColor &tile : tiles)
            m_rows->addWidget(placeholderRow(tile));
        return;
    }
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("announcementsCardEmpty"));
    auto *line = new QVBoxLayout(empty);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(
        QStringLiteral("campaign"), 40, QColor(0x9A, 0xA3, 0xB4), core::IconStyle::Outlined));
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("No announcements yet"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:14px;color:#5A6B7C;border:none;"));
    line->addWidget(text);
    m_rows->addWidget(empty);
}

// Resolves the association if it is not yet known, fetches the rows and publishes them. A silent
// load neither waits for the reveal nor reports completion; a non-silent one ends in
// _finishLoading() even when it failed or had no association, so the placeholders do not stay for
// good. An error is only logged, and the rows already shown are kept.
QCoro::Task<> LatestAnnouncements::_loadAnnouncements(bool silent) {
    QPointer<LatestAnnouncements> self(this);
    // The user and the association id are copied into the coroutine, so they can be used after an
    // await without reading a card that may be gone.
    const std::optional<QString> userId = m_userId;
    try {
        std::optional<QString> associationId = m_associationId;
        if (!associationId && userId) {
            QCoro::Task<std::optional<QString>> resolving =
                announcementsSource().resolveAssociationId();
            associationId = co_await resolving;
            if (self && associationId)
                m_associationId = associationId;
        }
        if (self && associationId) {
            QCoro::Task<QList<QJsonObject>> fetching =
                announcementsSource().fetch(*associationId, 0, m_limit);
            const QList<QJsonObject> rows = co_await fetching;
            // A card of the user who has since signed out keeps its rows out of the next one's.
            if (self && signedInUser() == userId) {
                m_announcements = rows;
                // A non-silent load leaves the flag for _finishLoading() to clear, so an empty
                // result keeps the placeholders until the reveal.
                if (silent)
                    m_loading = false;
                if (userId)
                    _cacheByUserId().insert(*userId, {*associationId, rows});
                sync();
                _setupRealtimeSubscriptions();
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error loading announcements: ") +
                                  QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error loading announcements: unknown error");
    }
    if (self && !silent)
        _finishLoading();
}

// The reveal time is added after the load has ended: a load of 300 ms reports completion at about
// 800 ms.
void LatestAnnouncements::_finishLoading() {
    QPointer<LatestAnnouncements> self(this);
    platform::clock().singleShot(kRevealDuration, this, [self] {
        if (!self)
            return;
        self->m_loading = false;
        self->sync();
        self->_notifyInitialLoadComplete();
    });
}

// Both the cached start and the end of a first load come here, and m_reported lets the callback
// run once at most.
void LatestAnnouncements::_notifyInitialLoadComplete() {
    if (m_reported)
        return;
    m_reported = true;
    if (m_onInitialLoadComplete)
        m_onInitialLoadComplete();
}

void LatestAnnouncements::_setupRealtimeSubscriptions() {
    // The flag is tested, not the pointer: m_channel is a QPointer that can become null, and that
    // must not lead to a second channel on the next load.
    if (!m_associationId || m_channelSetUp)
        return;
    m_channelSetUp = true;
    // The name reads like a filter but is only a label: row security keeps other associations'
    // rows off the channel, and the handler compares the association again.
    QPointer<LatestAnnouncements> self(this);
    m_channel = core::openTableChannel(
        QStringLiteral("public:announcements:association_id=eq.") + *m_associationId,
        QStringLiteral("announcements"), [self](const core::PostgresChangePayload &change) {
            if (self)
                self->_onAnnouncementChange(change);
        });
}

void LatestAnnouncements::_onAnnouncementChange(const core::PostgresChangePayload &change) {
    // A deletion carries no new row: the card keeps it until the next load.
    const QJsonValue association = change.newRecord.value(QStringLiteral("association_id"));
    if (!m_associationId || association.toString() != *m_associationId)
        return;
    qCDebug(service_support::debugConsole).noquote()
        << QStringLiteral("🔄 Announcements changed for association ") + *m_associationId;
    _debouncedRefreshAnnouncements();
}

// The first change starts the timer and later ones do not restart it, so changes at 0, 100 and 400
// ms lead to one reload at 500 ms.
void LatestAnnouncements::_debouncedRefreshAnnouncements() {
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QPointer<LatestAnnouncements> self(this);
    platform::clock().singleShot(kRefreshDebounce, this, [self] {
        if (!self)
            return;
        auto refresh = self->refreshNow();
        Q_UNUSED(refresh);
    });
}

QCoro::Task<> LatestAnnouncements::refreshNow() {
    QPointer<LatestAnnouncements> self(this);
    if (m_associationId) {
        QCoro::Task<> loading = _loadAnnouncements(true);
        co_await loading;
    }
    // Cleared only after the reload has ended, which lets the next change schedule a new one.
    if (self)
        m_refreshScheduled = false;
}

} // namespace kelmar::messaging
