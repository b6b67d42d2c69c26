// The announcements state: the signed-in user's association's announcements, newest first, in
// pages of 20, kept between openings of the announcements page. The association is resolved once,
// by the first load. Like the notification center's state it belongs to the signed-in user: back
// to its initial value at sign-out, and an answer for a user no longer signed in is dropped.
#pragma once

#include "core/providers/notifier_provider.h"
#include "features/messaging/notifications/announcements_source.h"
#include "features/messaging/notifications/paged_list_controller.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::messaging {

struct AnnouncementsState {
    QList<QJsonObject> items;
    bool isInitialLoading = false;
    bool isRefreshing = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    int currentPage = 0;
    std::optional<QString> associationId;
    bool initialized = false;

    struct Changes {
        std::optional<QList<QJsonObject>> items{};
        std::optional<bool> isInitialLoading{};
        std::optional<bool> isRefreshing{};
        std::optional<bool> isLoadingMore{};
        std::optional<bool> hasMore{};
        std::optional<int> currentPage{};
        std::optional<std::optional<QString>> associationId{};
        std::optional<bool> initialized{};
    };
    AnnouncementsState copyWith(const Changes &changes) const;
    bool operator==(const AnnouncementsState &) const = default;
};

class AnnouncementsController final : public PagedListController<AnnouncementsState> {
    Q_OBJECT
public:
    // Over the process-wide announcements source and the signed-in user when not given.
    explicit AnnouncementsController(std::optional<AnnouncementsSource> source = std::nullopt,
                                     CurrentUser currentUser = {}, QObject *parent = nullptr);

    QCoro::Task<> loadMore();

private:
    struct FirstPage {
        std::optional<QString> associationId;
        QList<QJsonObject> rows;
    };
    QCoro::Task<> _loadInitial() override;
    QCoro::Task<> _refreshFirstPage() override;
    QCoro::Task<FirstPage> resolveAndFetch();
    QCoro::Task<QList<QJsonObject>> fetchPage(QString associationId, int offset);
    const AnnouncementsSource &source() const;

    std::optional<AnnouncementsSource> m_source;
};

extern const core::NotifierProvider<AnnouncementsController> announcementsProvider;

} // namespace kelmar::messaging
