/*
 * Draws the administrator's quick action buttons and opens the page behind each one. The
 * constructor sets the buttons at once from the non-premium default, then starts a read of the
 * signed-in user's association and that association's subscription. When the subscription row
 * arrives, its plan text sets the premium flag and the buttons are set again. Pages are chosen by
 * the button's label, so a label changed in actions() must be changed in dispatch() too.
 */
#include "features/assoc_admin/widgets/quick_actions.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "features/documents/pages/documents_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/members/pages/member_directory_pages.h"

#include <QJsonObject>
#include <QPointer>

namespace kelmar::assoc_admin {

QuickActions::QuickActions(QWidget *parent)
    : QuickActionsCard(ClientSidebarRole::assocAdmin, {}, true, parent) {
    setActions(actions());
    // QCoro starts a task when it is called and lets it run on after its handle goes, so dropping
    // the handle does not cancel the read.
    auto plan = _loadPlanState();
    Q_UNUSED(plan);
}

QList<dashboards::QuickAction> QuickActions::actions() const {
    return {
        {QStringLiteral("person_add"), QStringLiteral("Add Member"), QColor("#7C3AED")},
        {QStringLiteral("event"), QStringLiteral("Create Event"), QColor("#10B981")},
        {QStringLiteral("upload_file"), QStringLiteral("Upload Document"), QColor("#8B5CF6")},
        {QStringLiteral("workspace_premium"),
         m_premium ? QStringLiteral("Manage Plan") : QStringLiteral("Upgrade Plan"),
         QColor("#F59E0B")},
    };
}

QString QuickActions::planText(const QJsonObject &subscription) {
    const QJsonValue details = subscription.value(QLatin1String("plan_details"));
    // The joined plan record wins over the plain `plan` column. With display_name "" and name
    // "Premium" the result is "Premium".
    if (details.isObject()) {
        const QJsonObject d = details.toObject();
        for (const char *key : {"display_name", "name"}) {
            const QJsonValue v = d.value(QLatin1String(key));
            if (v.isString() && !v.toString().isEmpty())
                return v.toString();
        }
        // A plan record without a usable name gives an empty text; the `plan` column is not
        // consulted then.
        return {};
    }
    const QJsonValue plan = subscription.value(QLatin1String("plan"));
    return plan.isString() ? plan.toString() : QString();
}

QCoro::Task<> QuickActions::_loadPlanState() {
    QPointer<QuickActions> self(this);
    try {
        const auto me = service_support::signedInUserId(nullptr);
        if (!me)
            co_return;
        auto &client = core::BackendClient::instance();
        auto readOwnUserRowTask =
            core::readOwnUserRow(client, *me, QStringLiteral("association_id"));
        const std::optional<QJsonObject> user = co_await readOwnUserRowTask;
        // No row, a null and a value that is not a string all become an empty id, which ends the
        // load with the flag unchanged.
        const QString associationId =
            user ? user->value(QLatin1String("association_id")).toString() : QString();
        if (associationId.isEmpty())
            co_return;
        auto subscriptionQuery =
            client.from(QStringLiteral("subscriptions"))
                .select(QStringLiteral("plan, plan_id, plan_details:plan_id(display_name, name)"))
                .eq(QStringLiteral("association_id"), associationId);
        const std::optional<QJsonObject> row = co_await subscriptionQuery.maybeSingle();
        // The card may be closed during either read, so members are touched only through the
        // guarded pointer.
        if (!row || !self)
            co_return;
        // A case-blind substring test: "Premium Plus" and "PREMIUM" both count as premium.
        self->m_premium = planText(*row).toLower().contains(QLatin1String("premium"));
        // actions() picks its last label from the flag, so the flag has to be set first.
        self->setActions(self->actions());
    } catch (...) {
    }
}

QCoro::Task<> QuickActions::dispatch(QString label) {
    // Labels are compared exactly, and one that matches no branch opens nothing. Both wordings of
    // the plan button lead to the same page.
    if (label == QLatin1String("Add Member"))
        pushPage(new members::AddMemberPage);
    else if (label == QLatin1String("Create Event"))
        pushPage(new meetings::CreateMeetingPage(meetings::MeetingsRole::assocAdmin, false,
                                                 std::nullopt));
    else if (label == QLatin1String("Upload Document"))
        pushPage(new documents::UploadDocumentPage);
    else if (label == QLatin1String("Manage Plan") || label == QLatin1String("Upgrade Plan"))
        pushPage(dashboards::PlanGate::shared().buildSubscriptionBillingPage());
    co_return;
}

} // namespace kelmar::assoc_admin
