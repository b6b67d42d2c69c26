// Every announcement of the signed-in user's association, newest first, from the announcements
// state: the next page is asked for as the list nears its end, and a pull refreshes the first.
//
// Object names: "AllAnnouncementsPage", "announcementsLoading", "announcementsEmpty",
// "announcementsList", "announcementsLoadingMore", and the tiles of announcement_tile.h.
#pragma once

#include "core/providers/subscription.h"
#include "features/messaging/notifications/paged_list_page.h"

#include <QList>

namespace kelmar::messaging {

class AnnouncementsController;

class AllAnnouncementsPage final : public PagedListPage {
    Q_OBJECT
public:
    explicit AllAnnouncementsPage(QWidget *parent = nullptr);
    ~AllAnnouncementsPage() override;

protected:
    QCoro::Task<> refreshManually() override;
    void openState() override;
    void nearEnd() override;

private:
    AnnouncementsController &controller() const;
    void sync();

    QList<QWidget *> m_tiles;
    core::Subscription m_watch;
};

} // namespace kelmar::messaging
