/*
 * Shows the announcements state as a column of tiles inside the shared page frame. The constructor
 * watches the provider, and each change runs sync, which picks the panel and brings m_tiles in
 * line with the items. Opening, pulling and nearing the end pass requests to the controller, whose
 * results come back through the same watch.
 */
#include "features/messaging/pages/all_announcements_page.h"

#include "core/providers/provider_scope.h"
#include "features/messaging/notifications/announcement_tile.h"
#include "features/messaging/notifications/announcements_state.h"
#include "features/messaging/notifications/list_parts.h"
#include "features/messaging/notifications/notification_rules.h"

#include <QVBoxLayout>

namespace kelmar::messaging {

AllAnnouncementsPage::AllAnnouncementsPage(QWidget *parent)
    : PagedListPage(QStringLiteral("AllAnnouncementsPage"), QStringLiteral("All Announcements"),
                    QStringLiteral("announcements"),
                    emptyListView(QStringLiteral("campaign"),
                                  QStringLiteral("No announcements yet"),
                                  QStringLiteral("When admins announce activities, they will "
                                                 "appear here.")),
                    parent) {
    listLayout()->setContentsMargins(16, 8, 16, 8);
    listLayout()->setSpacing(8);
    m_watch = core::ProviderScope::root().watch(announcementsProvider, this, [this] { sync(); });
    sync();
}

AllAnnouncementsPage::~AllAnnouncementsPage() = default;

AnnouncementsController &AllAnnouncementsPage::controller() const {
    return core::ProviderScope::root().read(announcementsProvider);
}

QCoro::Task<> AllAnnouncementsPage::refreshManually() {
    return controller().refreshManually();
}

void AllAnnouncementsPage::openState() {
    AnnouncementsController &c = controller();
    runQuietly(c.state().initialized ? c.refreshInBackground() : c.ensureLoaded());
}

void AllAnnouncementsPage::nearEnd() {
    // The guards of loadMore decide whether a page is fetched.
    runQuietly(controller().loadMore());
}

void AllAnnouncementsPage::sync() {
    const AnnouncementsState &state = controller().state();
    showBody(state.items.isEmpty(), state.isInitialLoading, state.isLoadingMore);

    // Tiles are rebuilt from the first row that changed: an appended page only adds tiles.
    const QList<QJsonObject> &items = state.items;
    // Counts the leading rows that still match, using the row kept in each tile's property. Items
    // A, B, C over tiles A, X give same = 1: X goes, then B and C are built. A new first row gives
    // 0, so every tile is rebuilt.
    int same = 0;
    while (same < m_tiles.size() && same < items.size() &&
           m_tiles[same]->property("row").toJsonObject() == items[same])
        ++same;
    // From the back, so that the indexes still to visit stay valid.
    for (int i = int(m_tiles.size()) - 1; i >= same; --i)
        m_tiles.takeAt(i)->deleteLater();
    for (int i = same; i < items.size(); ++i) {
        QWidget *tile = announcementTile(items[i], announcementPageTitle(items[i]),
                                         {.withUser = true, .descriptionLines = 0});
        tile->setProperty("row", items[i]);
        // Removed tiles stay in the layout until deleteLater runs; the new ones go in before them,
        // right after the kept tiles.
        listLayout()->insertWidget(i, tile);
        m_tiles << tile;
    }
}

} // namespace kelmar::messaging
