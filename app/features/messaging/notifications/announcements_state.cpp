/*
 * Turns the source's answers into successive states of the announcements list. The first load
 * finds the association and stores its id in the state; refreshing and loading more reuse that id
 * and do nothing without it. Each load runs through fetchWhile with the flag of its own kind, and
 * a result without a value leaves the list as it was. Whether more pages exist is judged from the
 * size of the last page alone.
 */
#include "features/messaging/notifications/announcements_state.h"

#include "features/messaging/notifications/signed_in_user.h"

namespace kelmar::messaging {

// `associationId` is doubly optional: the outer level says whether to change it, the inner one is
// the new value, which may itself be none.
AnnouncementsState AnnouncementsState::copyWith(const Changes &changes) const {
    AnnouncementsState next = *this;
    takeChange(next.items, changes.items);
    takeChange(next.isInitialLoading, changes.isInitialLoading);
    takeChange(next.isRefreshing, changes.isRefreshing);
    takeChange(next.isLoadingMore, changes.isLoadingMore);
    takeChange(next.hasMore, changes.hasMore);
    takeChange(next.currentPage, changes.currentPage);
    takeChange(next.associationId, changes.associationId);
    takeChange(next.initialized, changes.initialized);
    return next;
}

AnnouncementsController::AnnouncementsController(std::optional<AnnouncementsSource> source,
                                                 CurrentUser currentUser, QObject *parent)
    : PagedListController(currentUser ? std::move(currentUser) : CurrentUser(&signedInUser), parent)
    , m_source(std::move(source)) {}

// Looked up at each call and not stored, so a replaced process-wide source also reaches a
// controller that was built without its own.
const AnnouncementsSource &AnnouncementsController::source() const {
    return m_source ? *m_source : announcementsSource();
}

QCoro::Task<QList<QJsonObject>> AnnouncementsController::fetchPage(QString associationId,
                                                                   int offset) {
    QCoro::Task<QList<QJsonObject>> fetching =
        source().fetch(std::move(associationId), offset, pageSize);
    co_return co_await fetching;
}

// Without a signed-in user the source is not called at all, and the result has neither an id nor
// rows.
QCoro::Task<AnnouncementsController::FirstPage> AnnouncementsController::resolveAndFetch() {
    FirstPage first;
    if (currentUser()) {
        QCoro::Task<std::optional<QString>> resolving = source().resolveAssociationId();
        first.associationId = co_await resolving;
    }
    // Without an association no announcements are asked for.
    if (first.associationId) {
        QCoro::Task<QList<QJsonObject>> fetching = fetchPage(*first.associationId, 0);
        first.rows = co_await fetching;
    }
    co_return first;
}

QCoro::Task<> AnnouncementsController::_loadInitial() {
    QCoro::Task<std::optional<FirstPage>> fetching = fetchWhile<FirstPage>(
        &AnnouncementsState::isInitialLoading, [this] { return resolveAndFetch(); });
    const std::optional<FirstPage> first = co_await fetching;
    if (!first)
        co_return;
    // No association is a finished load, not a failure: the list is emptied, and `hasMore` set to
    // false keeps loadMore() from asking.
    if (!first->associationId) {
        setState(state().copyWith(
            {.items = QList<QJsonObject>{}, .hasMore = false, .initialized = true}));
        co_return;
    }
    // A full page is taken to mean that more may follow. With pages of 20, 7 rows end the list,
    // while exactly 20 cost one further fetch that returns nothing.
    setState(state().copyWith({.items = first->rows,
                               .hasMore = first->rows.size() == pageSize,
                               .currentPage = 0,
                               .associationId = first->associationId,
                               .initialized = true}));
}

QCoro::Task<> AnnouncementsController::_refreshFirstPage() {
    // The association is not resolved again.
    if (!state().associationId)
        co_return;
    // The id is copied into the function, so the fetch does not depend on the state staying
    // unchanged. The answer replaces the whole list: after three pages, 60 items become the newest
    // 20 and the page count returns to 0.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetching = fetchWhile<QList<QJsonObject>>(
        &AnnouncementsState::isRefreshing,
        [this, id = *state().associationId] { return fetchPage(id, 0); });
    const std::optional<QList<QJsonObject>> page = co_await fetching;
    if (page)
        setState(state().copyWith(
            {.items = *page, .hasMore = page->size() == pageSize, .currentPage = 0}));
}

QCoro::Task<> AnnouncementsController::loadMore() {
    // Has to come before the checks, so that they judge the state it leaves behind.
    followSignedInUser();
    if (!state().hasMore || state().isInitialLoading || state().isLoadingMore ||
        !state().associationId)
        co_return;
    // The offset is the number of items held, not a product of the page number: with 40 items the
    // next fetch starts at row 40.
    QCoro::Task<std::optional<QList<QJsonObject>>> fetching = fetchWhile<QList<QJsonObject>>(
        &AnnouncementsState::isLoadingMore,
        [this, id = *state().associationId, offset = int(state().items.size())] {
            return fetchPage(id, offset);
        });
    const std::optional<QList<QJsonObject>> page = co_await fetching;
    // Appends to the list: 5 rows after 40 make 45 items, and the short page ends the paging.
    if (page)
        setState(state().copyWith({.items = state().items + *page,
                                   .hasMore = page->size() == pageSize,
                                   .currentPage = state().currentPage + 1}));
}

const core::NotifierProvider<AnnouncementsController> announcementsProvider{
    [](core::Ref) {
        // Runs before the controller is made, so the provider hands out none without the reset in
        // place.
        installSignOutReset();
        return std::make_unique<AnnouncementsController>();
    },
    core::ProviderOptions{false, QStringLiteral("announcementsProvider")}};

} // namespace kelmar::messaging
