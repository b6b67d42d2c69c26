/*
 * Holds the factory for home pages and the coroutine that swaps a page's route for the home of the
 * signed-in role. The coroutine reads the role first, then finds the navigator and route, and only
 * then builds the home through the slot.
 */
#include "core/navigation/role_home.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/services/own_user_row.h"

#include <QDebug>
#include <QJsonValue>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

namespace kelmar::core {

namespace {

RoleHomeFactory &factorySlot() {
    static RoleHomeFactory factory;
    return factory;
}

} // namespace

void registerRoleHome(RoleHomeFactory factory) {
    factorySlot() = std::move(factory);
}

QWidget *buildRoleHome(const QString &roleSlug) {
    if (const RoleHomeFactory &factory = factorySlot())
        return factory(roleSlug);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("RoleHome"));
    return page;
}

QCoro::Task<> goToRoleHome(QWidget *page) {
    QPointer<QWidget> self(page);
    try {
        const QString columns = QStringLiteral("role_slug");
        const std::optional<QJsonObject> row = co_await readSignedInUserRow(columns);
        // The page can be deleted while the read is suspended, so the guarded pointer is tested
        // before any further use.
        if (!self || !row)
            co_return;
        const QJsonValue slug = row->value("role_slug");
        // A missing or null slug becomes "member"; an empty string is still a string and reaches
        // the factory as it is.
        const QString role = slug.isString() ? slug.toString() : QStringLiteral("member");
        AppNavigator *nav = AppNavigator::of(self);
        Route *route = Route::of(self);
        // Checked before the home is built, so no ownerless widget is left behind on this exit.
        if (!nav || !route)
            co_return;
        QWidget *home = buildRoleHome(role);
        nav->replace(route, home);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error navigating to dashboard: " + QString::fromUtf8(e.what());
    }
}

} // namespace kelmar::core
