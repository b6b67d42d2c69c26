/*
 * Loads the signed-in user's notices page by page and applies read and delete changes to the held
 * list. The three loads go through fetchWhile, which yields no page when the user changed, the
 * state was reset or the controller is gone; they touch the controller after the wait only when a
 * page came back. Changes are made on a copy of the state and stored with setState, which notifies
 * the listeners.
 */
#include "features/messaging/notifications/notifications_state.h"

#include "core/services/notification_service.h"
#include "features/messaging/notifications/signed_in_user.h"

namespace kelmar::messaging {

// An unset change keeps the field, whereas an empty list that is set replaces the rows;
// clearAllLocal relies on that difference.
NotificationsState NotificationsState::copyWith(const Changes &changes) const {
    NotificationsState next = *this;
    takeChange(next.items, changes.items);
    takeChange(next.isInitialLoading, changes.isInitialLoading);
    takeChange(next.isLoadingMore, changes.isLoadingMore);
    takeChange(next.hasMore, changes.hasMore);
    takeChange(next.initialized, changes.initialized);
    return next;
}

// The base constructor calls the user function at once to note the owner, so an empty one must be
// replaced before it is passed on.
NotificationsController::NotificationsController(Fetch fetch, CurrentUser currentUser,
                                                 QObject *parent)
    : PagedListController(currentUser ? std::move(currentUser) : CurrentUser(&signedInUser), parent)
    , m_fetch(std::move(fetch)) {
    if (!m_fetch)
        m_fetch = [](int offset) {
            return NotificationService::instance().fetchNotifications(offset);
        };
}

QCoro::Task<> NotificationsController::_loadInitial() {
    QCoro::Task<std::optional<QList<QJsonObject>>> fetching = fetchWhile<QList<QJsonObject>>(
        &NotificationsState::isInitialLoading, [this] { return m_fetch(0); });
    const std::optional<QList<QJsonObject>> page = co_await fetching;
    // A full page of 20 suggests more; 7 rows end the paging. With exactly 20 notices in total,
    // one further fetch returns nothing and ends it. A failed fetch throws before this point, so
    // `initialized` stays false and ensureLoaded tries again.
    if (page)
        setState(state().copyWith(
            {.items = *page, .hasMore = page->size() == pageSize, .initialized = true}));
}

QCoro::Task<> NotificationsController::_refreshFirstPage() {
    // No flag: the page keeps showing the old list until the new one arrives.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetching =
        fetchWhile<QList<QJsonObject>>(nullptr, [this] { return m_fetch(0); });
    const std::optional<QList<QJsonObject>> page = co_await fetching;
    // The whole list is replaced: 60 held rows shrink to the first 20, and loadMore continues from
    // there.
    if (page)
        setState(state().copyWith(
            {.items = *page, .hasMore = page->size() == pageSize, .initialized = true}));
}

QCoro::Task<> NotificationsController::loadMore() {
    // Has to run before the checks, since it may reset the state they read.
    followSignedInUser();
    if (!state().hasMore || state().isInitialLoading || state().isLoadingMore)
        co_return;
    // The number of held rows is the offset, read before the fetch starts: with 40 rows it asks
    // from 40.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetching = fetchWhile<QList<QJsonObject>>(
        &NotificationsState::isLoadingMore,
        [this, offset = int(state().items.size())] { return m_fetch(offset); });
    const std::optional<QList<QJsonObject>> page = co_await fetching;
    // Behind the rows held now: a first-page refresh may have replaced them meanwhile.
    if (page)
        setState(state().copyWith(
            {.items = state().items + *page, .hasMore = page->size() == pageSize}));
}

namespace {

QList<QJsonObject> withRead(QList<QJsonObject> items,
                            const std::function<bool(const QJsonObject &)> &pick) {
    for (QJsonObject &row : items)
        if (pick(row)) {
            QJsonObject copy = row;
            copy.insert(QStringLiteral("is_read"), true);
            row = copy;
        }
    return items;
}

// toString gives an empty string for other JSON types, so an id must be stored as a string to
// match.
bool hasId(const QJsonObject &row, const QString &id) {
    return row.value(QStringLiteral("id")).toString() == id;
}

} // namespace

void NotificationsController::markAsReadLocal(const QString &id) {
    setState(state().copyWith({.items = withRead(state().items, [&](const QJsonObject &row) {
                                   return hasId(row, id);
                               })}));
}

void NotificationsController::markAllReadLocal() {
    setState(state().copyWith(
        {.items = withRead(state().items, [](const QJsonObject &) { return true; })}));
}

void NotificationsController::removeById(const QString &id) {
    QList<QJsonObject> items = state().items;
    items.removeIf([&](const QJsonObject &row) { return hasId(row, id); });
    setState(state().copyWith({.items = items}));
}

void NotificationsController::clearAllLocal() {
    // Clearing `hasMore` keeps loadMore from fetching again; `initialized` is left as it was.
    setState(state().copyWith({.items = QList<QJsonObject>{}, .hasMore = false}));
}

const core::NotifierProvider<NotificationsController> notificationsProvider{
    [](core::Ref) {
        installSignOutReset();
        return std::make_unique<NotificationsController>();
    },
    core::ProviderOptions{false, QStringLiteral("notificationsProvider")}};

} // namespace kelmar::messaging
