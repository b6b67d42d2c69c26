/*
 * Builds a scrolling activity list and feeds it page by page from the activity_logs table. The
 * constructor lays out three stacked views, takes over cached rows if there are any, and starts
 * _loadInitial, silently in that case. Scroll bar signals then lead through _onScroll to
 * _loadMore. sync() picks the view to show and rebuilds the rows from m_rows minus m_hidden, so a
 * change to either has to be followed by it. The two loaders are coroutines that may still be
 * waiting when the page closes, so each holds a QPointer and checks it before touching a member
 * again.
 */
#include "features/secretary/pages/secretary_activities_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/dashboards/activity_rows.h"
#include "features/dashboards/card_first_load.h"
#include "features/dashboards/card_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::secretary {

namespace {

// Process-wide for the whole run; sign-out leaves them, and they are kept per association.
struct Caches {
    // Leads from the signed-in user to an association, so the constructor can reach the other
    // three maps before any request has been answered.
    QHash<QString, QString> associationByUserId;
    QHash<QString, QList<QJsonObject>> activitiesByAssociation;
    QHash<QString, QSet<QString>> hiddenIdsByAssociation;
    QHash<QString, bool> hasMoreByAssociation;
};

// A function-local static is built on first use and then shared by every page opened in this run.
Caches &caches() {
    static Caches c;
    return c;
}

// Gives the id as text whichever way the row carries it: "a1" stays "a1" and the number 42 becomes
// "42". A missing, null or otherwise typed id gives an empty string.
QString idOf(const QJsonObject &row) {
    const QJsonValue id = row.value("id");
    return id.isString()   ? id.toString()
           : id.isDouble() ? QString::number(id.toDouble())
                           : QString();
}

} // namespace

SecretaryActivitiesPage::SecretaryActivitiesPage(core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client) {
    setObjectName(QStringLiteral("SecretaryActivitiesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 12, 16, 12);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("activitiesBack"));
    back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), QColor("#374151")));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->maybePop();
    });
    barRow->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Activity Log"), bar);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    barRow->addWidget(title, 1);
    auto *menuButton = new QToolButton(bar);
    menuButton->setObjectName(QStringLiteral("activitiesMenu"));
    menuButton->setIcon(core::MaterialIcons::icon(QStringLiteral("more_vert"), QColor("#374151")));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    QAction *clear = menu->addAction(QStringLiteral("Clear all activities"));
    clear->setData(QStringLiteral("clear_all"));
    connect(clear, &QAction::triggered, this, [this] { clearAll(); });
    menuButton->setMenu(menu);
    barRow->addWidget(menuButton);
    outer->addWidget(bar);

    // The order of the addWidget calls matters, because sync() selects by index: 0 is the loading
    // view, 1 the empty view, 2 the list.
    m_body = new QStackedWidget(this);
    auto *loading = new BillingLoadingState;
    loading->setObjectName(QStringLiteral("activitiesLoading"));
    m_body->addWidget(loading);
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("activitiesEmpty"));
    auto *ev = new QVBoxLayout(empty);
    ev->addStretch(1);
    auto *inbox = new QLabel(empty);
    inbox->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("inbox"), 40, QColor("#9CA3AF")));
    ev->addWidget(inbox, 0, Qt::AlignHCenter);
    ev->addWidget(new QLabel(QStringLiteral("No activities to show"), empty), 0, Qt::AlignHCenter);
    ev->addStretch(1);
    m_body->addWidget(empty);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("activitiesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(24, 8, 24, 24);
    m_list->setSpacing(8);
    m_scroll->setWidget(list);
    m_body->addWidget(m_scroll);
    outer->addWidget(m_body, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _onScroll(); });
    // A list shorter than the viewport has nothing to scroll, so its value never changes.
    // Listening to the range as well lets _onScroll run once the rows are laid out and fetch more
    // until the view is filled.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { _onScroll(); });

    m_userId = service_support::signedInUserId(m_client);
    const Caches &c = caches();
    // Without a signed-in user the lookup yields the end iterator, which the next test treats as
    // nothing cached.
    const auto association =
        m_userId ? c.associationByUserId.constFind(*m_userId) : c.associationByUserId.constEnd();
    // Both maps must have an entry, since _loadInitial records the association before its rows
    // arrive. An association known without rows still takes the path with the loading view.
    if (association != c.associationByUserId.constEnd() &&
        c.activitiesByAssociation.contains(*association)) {
        m_associationId = *association;
        m_rows = c.activitiesByAssociation.value(*association);
        m_hidden = c.hiddenIdsByAssociation.value(*association);
        m_hasMore = c.hasMoreByAssociation.value(*association, true);
        m_loading = false;
        sync();
        // The silent form leaves m_loading false, so the cached rows stay on screen while the
        // first page is read again.
        _loadInitial(true);
    } else {
        sync();
        _loadInitial();
    }
}

core::BackendClient &SecretaryActivitiesPage::backend() const {
    return service_support::resolveClient(m_client);
}

// Keeps the order of m_rows and leaves that list untouched. Hiding is a filter applied at display
// time.
QList<QJsonObject> SecretaryActivitiesPage::visibleRows() const {
    QList<QJsonObject> shown;
    for (const QJsonObject &row : m_rows)
        if (!m_hidden.contains(idOf(row)))
            shown.append(row);
    return shown;
}

// The id is saved with the other caches, so a page opened later in the same run starts with the
// row still hidden.
void SecretaryActivitiesPage::hideRow(const QString &id) {
    m_hidden.insert(id);
    sync();
    _saveCache();
}

// Marks rows as hidden instead of removing them, because _loadMore uses the length of m_rows as
// its offset. Ids that were hidden already go into the set again without effect.
void SecretaryActivitiesPage::clearAll() {
    // Not saved: the rows come back on the next opening unless a later load saves the caches.
    for (const QJsonObject &row : std::as_const(m_rows))
        m_hidden.insert(idOf(row));
    sync();
}

// Finds the association, then replaces m_rows with the first page. If there is no user or
// association, or a read fails, the rows stay as they were. The final sync() then shows those
// rows, or the empty view when there are none.
QCoro::Task<> SecretaryActivitiesPage::_loadInitial(bool silent) {
    QPointer<SecretaryActivitiesPage> self(this);
    if (!silent) {
        m_loading = true;
        sync();
    }
    try {
        std::optional<QString> associationId;
        if (m_userId) {
            auto readAssociationIdTask = dashboards::readAssociationId(backend(), *m_userId);
            associationId = co_await readAssociationIdTask;
        }
        if (self && associationId) {
            // Set before the fetch, which returns an empty page while m_associationId is unset.
            m_associationId = associationId;
            caches().associationByUserId.insert(*m_userId, *associationId);
            const QList<QJsonObject> page = co_await _fetchSecretaryActivities(0);
            if (self) {
                m_rows = page;
                // A full page means there may be more. With exactly 40 entries the first two
                // fetches return 20 each and keep this true; the third returns none and ends the
                // paging.
                m_hasMore = page.size() == pageSize;
                _saveCache();
            }
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading activities: "),
                                      std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after a failure too, so the loading view does not stay up when a request throws.
    if (!silent)
        m_loading = false;
    sync();
}

// Reads one page of meeting and election entries starting at offset. After the await it uses only
// its own locals, so it needs no QPointer; the callers check theirs before they store the result.
QCoro::Task<QList<QJsonObject>> SecretaryActivitiesPage::_fetchSecretaryActivities(int offset) {
    QList<QJsonObject> page;
    if (!m_associationId)
        co_return page;
    // Both ends of the range are included, hence the minus one: offset 20 asks for rows 20 to 39.
    const core::PostgrestQuery query = backend()
                                           .from("activity_logs")
                                           .select("*")
                                           .eq("association_id", *m_associationId)
                                           .in("entity_type", QStringList{"meeting", "election"})
                                           .order("created_at", false)
                                           .range(offset, offset + pageSize - 1);
    const QJsonArray rows = co_await query.rows();
    for (const QJsonValue &row : rows)
        page.append(row.toObject());
    co_return page;
}

// Fetches once the bar is within loadMoreWithin of its end: with a maximum of 1000 that starts at
// 760. A maximum of 0 also qualifies, which covers a list that does not fill the view. Signals
// that arrive while the loading or empty view is showing are ignored.
void SecretaryActivitiesPage::_onScroll() {
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (m_body->currentWidget() == m_scroll && bar->value() >= bar->maximum() - loadMoreWithin)
        _loadMore();
}

QCoro::Task<> SecretaryActivitiesPage::_loadMore() {
    // Scroll signals come in bursts, so all but the first must stop here; otherwise the same
    // offset would be requested twice and its rows appended twice.
    if (m_loading || m_loadingMore || !m_hasMore || !m_associationId)
        co_return;
    QPointer<SecretaryActivitiesPage> self(this);
    // Raised before sync(), whose rebuild can move the scroll bar and so call back into this
    // method. The same sync() adds the progress bar below the rows.
    m_loadingMore = true;
    sync();
    try {
        // After every row fetched so far, hidden ones included.
        auto fetchSecretaryActivitiesTask = _fetchSecretaryActivities(int(m_rows.size()));
        const QList<QJsonObject> page = co_await fetchSecretaryActivitiesTask;
        if (self) {
            m_rows.append(page);
            m_hasMore = page.size() == pageSize;
            _saveCache();
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading more activities: "),
                                      std::current_exception());
    }
    if (!self)
        co_return;
    m_loadingMore = false;
    sync();
}

// Writes all four maps together, so rows, hidden ids and paging state describe the same moment
// when the next page takes them over. Does nothing until both the user and the association are
// known.
void SecretaryActivitiesPage::_saveCache() {
    if (!m_userId || !m_associationId)
        return;
    Caches &c = caches();
    c.associationByUserId.insert(*m_userId, *m_associationId);
    c.activitiesByAssociation.insert(*m_associationId, m_rows);
    c.hiddenIdsByAssociation.insert(*m_associationId, m_hidden);
    c.hasMoreByAssociation.insert(*m_associationId, m_hasMore);
}

// Turns press, move and release on a row into a left swipe. m_swipeStartX holds the pressed x in
// the row's own coordinates, and -1 when no swipe is under way. One field serves all rows, as only
// one is dragged at a time.
bool SecretaryActivitiesPage::eventFilter(QObject *watched, QEvent *event) {
    auto *row = qobject_cast<QWidget *>(watched);
    // Rows are recognised by the activityId property that sync() sets; anything else goes to the
    // base class.
    if (!row || !row->property("activityId").isValid())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_swipeStartX = int(static_cast<QMouseEvent *>(event)->position().x());
        break;
    case QEvent::MouseMove:
        if (m_swipeStartX >= 0) {
            const int dx = int(static_cast<QMouseEvent *>(event)->position().x()) - m_swipeStartX;
            // The red panel behind shows through as the row slides left.
            row->setStyleSheet(dx < 0 ? QStringLiteral("QWidget#activityRow{background:#FEE2E2;"
                                                       "border-radius:12px;}")
                                      : QString());
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_swipeStartX >= 0) {
            const int dx = int(static_cast<QMouseEvent *>(event)->position().x()) - m_swipeStartX;
            m_swipeStartX = -1;
            // Cleared before the distance is judged, so a row that was not dragged far enough gets
            // its plain look back.
            row->setStyleSheet(QString());
            // The drag must pass 40 percent of the row's width: on a row 500 wide, -201 hides it
            // and -200 does not.
            if (dx < -row->width() * 0.4) {
                hideRow(row->property("activityId").toString());
                // hideRow() has just rebuilt the list this row belonged to, so the row is not used
                // again and the release is not passed on.
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SecretaryActivitiesPage::sync() {
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    const QList<QJsonObject> shown = visibleRows();
    if (shown.isEmpty()) {
        m_body->setCurrentIndex(1);
        return;
    }
    // Read before the rows are cleared and set again at the end, so that a rebuild for one hidden
    // row or a new page aims to keep the reader's place.
    const int scroll = m_scroll->verticalScrollBar()->value();
    dashboards::clearLayout(m_list);
    for (int i = 0; i < shown.size(); ++i) {
        const QJsonObject &row = shown.at(i);
        const QString iconType = dashboards::rowText(row, "icon_type");
        const ActivityIcon icon = ActivityLogService::getActivityIcon(
            iconType.isEmpty() ? QStringLiteral("default") : iconType);
        const QString description = dashboards::rowText(row, "description");
        QWidget *line = dashboards::activityRow(
            icon.color, icon.icon,
            {description.isEmpty() ? QStringLiteral("Activity") : description,
             dashboards::byLine(row), QStringLiteral("🕒 ") + dashboards::timeAgoOf(row)},
            2);
        // The lambda keeps its own copy of the row, because the list it comes from ends with this
        // call.
        dashboards::keepLastLineMoving(
            line, [row] { return QStringLiteral("🕒 ") + dashboards::timeAgoOf(row); });
        const QString id = idOf(row);
        line->setProperty("activityId", id.isEmpty() ? QString::number(i) : id);
        line->installEventFilter(this);
        m_list->addWidget(line);
    }
    if (m_loadingMore) {
        auto *more = new QProgressBar;
        more->setObjectName(QStringLiteral("activitiesLoadingMore"));
        // An equal minimum and maximum of 0 turns a QProgressBar into a busy indicator without a
        // percentage.
        more->setRange(0, 0);
        more->setFixedSize(24, 24);
        more->setTextVisible(false);
        m_list->addWidget(more, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so a few rows sit at the top instead of spreading out.
    m_list->addStretch(1);
    m_body->setCurrentIndex(2);
    m_scroll->verticalScrollBar()->setValue(scroll);
}

} // namespace kelmar::secretary
