#include "features/auth/onboarding_routes.h"

#include "core/backend/backend_client.h"
#include "core/theme/app_typography.h"
#include "features/auth/welcome/welcome_survey_page.h"
#include "features/welcome/welcome_landing_page.h"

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

bool isAssocAdmin(const QString &role) {
    const QString r = role.trimmed().toLower();
    return r == QLatin1String("assoc_admin") || r == QLatin1String("association administrator") ||
           r == QLatin1String("association administration");
}

} // namespace

QCoro::Task<QWidget *> resolveFirstScreen(core::BackendClient *client, bool allowAssocAdminSurvey) {
    const FirstScreenResolver resolver = resolverSlot();
    if (resolver) {
        auto task = resolver(client, allowAssocAdminSurvey);
        co_return co_await task;
    }
    auto task = defaultFirstScreen(client, allowAssocAdminSurvey);
    co_return co_await task;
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

QCoro::Task<QWidget *> defaultFirstScreen(core::BackendClient *client, bool allowAssocAdminSurvey) {
    if (!client || !client->auth().currentSession())
        co_return new WelcomeLandingPage;
    const QString userId = client->auth().currentSession()->user.id;
    auto query = client->from(QStringLiteral("users"))
                     .select(QStringLiteral("role_slug, association_id, survey_completed"))
                     .eq(QStringLiteral("id"), userId);
    auto read = query.maybeSingle();
    const std::optional<QJsonObject> row = co_await read;
    if (!row)
        co_return new WelcomeLandingPage;
    const QString role = row->value(QStringLiteral("role_slug")).toString();
    const bool surveyDone = row->value(QStringLiteral("survey_completed")).toBool(false);
    if (isAssocAdmin(role) && allowAssocAdminSurvey && !surveyDone) {
        QString name;
        const QString associationId = row->value(QStringLiteral("association_id")).toString();
        if (!associationId.isEmpty()) {
            auto assoc = client->from(QStringLiteral("associations"))
                             .select(QStringLiteral("name"))
                             .eq(QStringLiteral("id"), associationId);
            auto readAssoc = assoc.maybeSingle();
            const std::optional<QJsonObject> a = co_await readAssoc;
            if (a)
                name = a->value(QStringLiteral("name")).toString();
        }
        co_return new WelcomeSurveyPage(name);
    }
    auto *page = placeholderPage(QStringLiteral("signedInHome"), role.trimmed().toLower());
    page->setProperty("roleSlug", role.trimmed().toLower());
    co_return page;
}

} // namespace kelmar::auth
