/*
 * Supplies the widgets that the sign-in and onboarding pages move on to. Three function-local
 * static slots hold replaceable factories: a filled slot answers the request, while an empty one
 * falls back to the destination resolution in core or to a titled placeholder page. The replace
 * functions swap a slot's content and return the old one, so a caller can put it back later. The
 * slots are shared by the whole process, so a replacement stays in force until the next one.
 */
#include "features/auth/onboarding_routes.h"

#include "core/backend/backend_client.h"
#include "core/navigation/auth_destination.h"
#include "core/navigation/auth_destination_resolver.h"
#include "core/theme/app_typography.h"
#include "features/auth/timeout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::auth {

namespace {

FirstScreenResolver &resolverSlot() {
    static FirstScreenResolver resolver;
    return resolver;
}
PageFactory &joinSlot() {
    static PageFactory factory;
    return factory;
}
PageFactory &importSlot() {
    static PageFactory factory;
    return factory;
}

// A plain page with a title, standing in for a screen whose subsystem is not plugged in.
QWidget *placeholderPage(const QString &objectName, const QString &title) {
    auto *page = new QWidget;
    page->setObjectName(objectName);
    page->setProperty("page", true);
    auto *column = new QVBoxLayout(page);
    auto *label = new QLabel(title, page);
    label->setObjectName(objectName + QStringLiteral("Title"));
    label->setFont(core::AppTypography::headlineSmall());
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return page;
}

} // namespace

QCoro::Task<QWidget *> resolveFirstScreen(core::BackendClient *client, bool allowAssocAdminSurvey,
                                          std::chrono::milliseconds limit) {
    // Copied into the coroutine frame because the slot may be replaced while this coroutine is
    // suspended. A lambda coroutine reads its captures from the function object, which must
    // therefore outlive the await.
    const FirstScreenResolver resolver = resolverSlot();
    if (resolver) {
        auto task = resolver(client, allowAssocAdminSurvey);
        // Zero, the default, means no bound, and so does a negative value; only a positive limit
        // goes through withTimeout.
        if (limit.count() <= 0)
            co_return co_await task;
        auto bounded = withTimeout(std::move(task), limit);
        co_return co_await bounded;
    }
    if (limit.count() <= 0) {
        core::ResolutionOptions options;
        options.allowAssocAdminSurvey = allowAssocAdminSurvey;
        auto task = core::resolveAuthenticatedDestination(client, options);
        const core::AuthDestination destination = co_await task;
        co_return core::buildAuthDestination(destination);
    }
    auto task = core::resolveAuthenticatedDestinationWithin(limit, client, allowAssocAdminSurvey);
    const std::optional<core::AuthDestination> destination = co_await task;
    // An empty optional means the limit ran out, which callers learn of as an exception rather
    // than a null page.
    if (!destination)
        throw TimeoutException(limit);
    co_return core::buildAuthDestination(*destination);
}

FirstScreenResolver replaceFirstScreenResolver(FirstScreenResolver resolver) {
    return std::exchange(resolverSlot(), std::move(resolver));
}

QWidget *buildJoinCommunitiesPage() {
    if (joinSlot())
        return joinSlot()();
    return placeholderPage(QStringLiteral("joinCommunitiesPage"),
                           QStringLiteral("Join Communities"));
}

PageFactory replaceJoinCommunitiesPageFactory(PageFactory factory) {
    return std::exchange(joinSlot(), std::move(factory));
}

QWidget *buildImportMemberPage() {
    if (importSlot())
        return importSlot()();
    return placeholderPage(QStringLiteral("importMemberPage"), QStringLiteral("Import Members"));
}

PageFactory replaceImportMemberPageFactory(PageFactory factory) {
    return std::exchange(importSlot(), std::move(factory));
}

} // namespace kelmar::auth
