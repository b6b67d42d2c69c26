// The notification center's state: the signed-in user's notices, newest first, in pages of 20,
// kept between openings of the notifications page so that it shows the held list at once and
// refreshes it quietly. The page makes its own backend calls for read and delete actions and
// then applies them here with the local updates.
//
// The state belongs to the signed-in user: it goes back to its initial value at sign-out, and an
// answer that arrives for a user who is no longer signed in is dropped.
#pragma once

#include "core/providers/notifier_provider.h"
#include "features/messaging/notifications/paged_list_controller.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::messaging {

struct NotificationsState {
    QList<QJsonObject> items;
    bool isInitialLoading = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    bool initialized = false;

    struct Changes {
        std::optional<QList<QJsonObject>> items{};
        std::optional<bool> isInitialLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<bool> hasMore{};
        std::optional<bool> initialized{};
    };
    NotificationsState copyWith(const Changes &changes) const;
    bool operator==(const NotificationsState &) const = default;
};

class NotificationsController final : public PagedListController<NotificationsState> {
    Q_OBJECT
public:
    // The rows from `offset`, at most `pageSize`, newest first.
    using Fetch = std::function<QCoro::Task<QList<QJsonObject>>(int offset)>;

    // Over the process-wide NotificationService and the signed-in user when not given.
    explicit NotificationsController(Fetch fetch = {}, CurrentUser currentUser = {},
                                     QObject *parent = nullptr);

    QCoro::Task<> loadMore();

    void markAsReadLocal(const QString &id);
    void markAllReadLocal();
    void removeById(const QString &id);
    void clearAllLocal();

private:
    QCoro::Task<> _loadInitial() override;
    QCoro::Task<> _refreshFirstPage() override;

    Fetch m_fetch;
};

// Lives for the rest of the process in the root scope; reset at sign-out.
extern const core::NotifierProvider<NotificationsController> notificationsProvider;

} // namespace kelmar::messaging
