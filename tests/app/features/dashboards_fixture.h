// Shared by the dashboard tests: a plan gate whose tier the test sets (the real requirement
// maps and plan dialog), a navigator to host the parts in, and a description of a pushed page
// with the arguments it was built with.
#pragma once

#include "app/backend/fault_http_server.h"
#include "app/core/shell_session_fixture.h"

#include "core/navigation/app_navigator.h"
#include "features/billing/services/plan_entitlement_service.h"
#include "features/billing/widgets/plan_access_dialog.h"
#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/plan_gate.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/voting/pages/voting_hub_page.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>

namespace kelmar::test {

// Lets a dashboard test fix the plan tier, drive the real widgets and read the result back as
// text. The gate registers itself as the shared one while it lives, so create it before the code
// that asks for it and keep only one alive. Its lock checks answer at once from the tier held so
// far, while its awaited checks suspend until loading is over, so the event loop has to run for
// them to finish. The navigator hosts the part under test, and the page that ends up on top can be
// turned into a short string to compare. The failing backend serves tests that need a signed-in
// session whose requests go wrong.
class FakeGate final : public dashboards::PlanGate {
public:
    FakeGate() { setShared(this); }
    ~FakeGate() override { setShared(nullptr); }

    // Writing this field directly notifies nobody; setTier() changes it and emits
    // entitlementChanged() too.
    AssociationPlanTier tier = AssociationPlanTier::free;
    // While false, the awaited checks wait (the entitlement is still loading).
    bool loaded = true;
    // Counts calls to canAccess() and canUseQuickAction() together. Lock checks and requirement
    // lookups leave it alone.
    int checks = 0;

    // While loaded is false the new tier stays hidden from the locks, which go on seeing free,
    // even though the signal is emitted.
    void setTier(AssociationPlanTier t) {
        tier = t;
        emit entitlementChanged();
    }
    // The signal reaches the widgets that listen for it, but a suspended check does not wake on
    // it: it sees the flag at its next timer tick, up to about 5 ms later.
    void finishLoading() {
        loaded = true;
        emit entitlementChanged();
    }

    // Does nothing, so the tier and the loaded flag stay as the test set them.
    void load() override {}
    SidebarPlanRequirement requirementFor(ClientSidebarRole role,
                                          const QString &label) const override {
        return PlanEntitlementService::requirementFor(role, label);
    }
    SidebarPlanRequirement quickActionRequirementFor(ClientSidebarRole role,
                                                     const QString &label) const override {
        return PlanEntitlementService::quickActionRequirementFor(role, label);
    }
    // Locked means strictly below the requirement: a tier equal to the required one is open. This
    // relies on the tier enumerators being declared from lowest to highest.
    bool isLocked(ClientSidebarRole role, const QString &label) const override {
        return heldTier() < requirementFor(role, label).tier;
    }
    bool isQuickActionLocked(ClientSidebarRole role, const QString &label) const override {
        return heldTier() < quickActionRequirementFor(role, label).tier;
    }
    // A QCoro task starts running when it is called, so the count goes up before any wait and a
    // test can see that a check began while loading is still held back.
    QCoro::Task<bool> canAccess(ClientSidebarRole role, QString label) override {
        ++checks;
        QCoro::Task<> waiting = waitLoaded();
        co_await waiting;
        // The tier is read after the wait, so one set during loading decides the answer. It reads
        // the field itself, as loading is over by then.
        co_return tier >= requirementFor(role, label).tier;
    }
    QCoro::Task<bool> canUseQuickAction(ClientSidebarRole role, QString label) override {
        ++checks;
        QCoro::Task<> waiting = waitLoaded();
        co_await waiting;
        co_return tier >= quickActionRequirementFor(role, label).tier;
    }
    QCoro::Task<bool> showPlanAccessDialog(QPointer<QWidget> context, bool mayUpgrade,
                                           QString label, AssociationPlanTier t) override {
        // The kelmar:: prefix is needed: inside the class the plain name finds this method, not
        // the free function that opens the dialog. The context is a QPointer, so it arrives as
        // null if its widget has been destroyed.
        return kelmar::showPlanAccessDialog(context.data(), mayUpgrade, std::move(label), t);
    }
    // A bare QWidget carries no class name of its own, so describePage() identifies this page by
    // its object name. It has no parent here; the receiver has to take it over.
    QWidget *buildSubscriptionBillingPage() override {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("SubscriptionBillingPage"));
        return page;
    }

private:
    // What the locks see: the free tier until the entitlement has loaded.
    AssociationPlanTier heldTier() const { return loaded ? tier : AssociationPlanTier::free; }
    // Polls the flag every 5 ms, returning to the event loop between looks. When loading is
    // already done the loop is skipped and the caller goes on without suspending.
    QCoro::Task<> waitLoaded() {
        while (!loaded) {
            QTimer t;
            t.setSingleShot(true);
            t.start(5);
            co_await t;
        }
    }
};

// A shown navigator at `width` x 900 holding `home` as its first page.
struct HostedNavigator {
    std::unique_ptr<core::AppNavigator> navigator = std::make_unique<core::AppNavigator>();
    // The size is set before the page is placed and shown, so the first layout already has the
    // requested width. Pending events are then run so that a test starts from a settled window.
    explicit HostedNavigator(QWidget *home, int width = 1440) {
        navigator->resize(width, 900);
        navigator->setInitialRoute(home);
        navigator->show();
        QCoreApplication::processEvents();
    }
    QWidget *top() const { return navigator->currentPage(); }
    // Null while no plan dialog is open, so it also serves to check that none appeared.
    QWidget *dialog() const {
        return navigator->findChild<QWidget *>(QStringLiteral("planAccessDialog"));
    }
    // Presses a button of the open plan dialog.
    void answerDialog(const char *button) const {
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        auto *b = navigator->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        b->click();
    }
};

// A signed-in session on a local server that answers every request with `status`, until a test
// scripts other answers.
struct FailingBackend {
    // Declared before the session so that it is destroyed after it: the server outlives the client
    // that talks to it.
    FaultHttpServer server;
    std::unique_ptr<ShellSession> session;
    explicit FailingBackend(int status = 503) {
        // EXPECT is used since ASSERT needs a plain return, which a constructor does not allow.
        // Listening comes before server.url() is read for the session.
        EXPECT_TRUE(server.listen());
        failAll(status);
        session = std::make_unique<ShellSession>(server.url());
        core::Session s;
        s.accessToken = QStringLiteral("token");
        s.refreshToken = QStringLiteral("refresh");
        // Seconds since the epoch, one hour ahead, so the session is not expired during a test.
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user.id = QStringLiteral("00000000-0000-4000-8000-000000000003");
        session->client().auth().setSessionForTesting(s);
    }
    void answer(QList<FaultHttpServer::Action> actions) { server.script(std::move(actions)); }
    // Queues 200 identical replies; the script is finite, which matters to a test that sends very
    // many requests.
    void failAll(int status) {
        QList<FaultHttpServer::Action> actions;
        for (int i = 0; i < 200; ++i)
            actions << FaultHttpServer::Action::respond(status, R"({"message":"down"})");
        server.script(actions);
    }
};

// The second pass runs what the wait left in the queue. With 0 there is no wait, only the two
// passes.
inline void settle(int ms = 0) {
    QCoreApplication::processEvents();
    if (ms)
        QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// The switch has no default, so a compiler can warn when a role is added without a name. The final
// return covers values outside the enumerators.
inline const char *roleName(meetings::MeetingsRole r) {
    switch (r) {
    case meetings::MeetingsRole::assocAdmin:
        return "assocAdmin";
    case meetings::MeetingsRole::treasurer:
        return "treasurer";
    case meetings::MeetingsRole::secretary:
        return "secretary";
    case meetings::MeetingsRole::member:
        return "member";
    case meetings::MeetingsRole::superAdmin:
        return "superAdmin";
    }
    return "";
}

// "MeetingsHubPage(secretary, past)", "FinanceCenterPage(3)", or the class name alone.
inline QString describePage(QWidget *page) {
    if (!page)
        return QStringLiteral("(none)");
    // Keeps the part after the last "::", so a class such as kelmar::finance::FinanceCenterPage
    // gives "FinanceCenterPage".
    QString name =
        QString::fromLatin1(page->metaObject()->className()).section(QLatin1String("::"), -1);
    if (name == QLatin1String("QWidget"))
        name = page->objectName();
    // Captures the name by reference and is called only after the object-name fallback above has
    // been applied.
    auto args = [&](const QStringList &list) {
        return name + "(" + list.join(", ") + ")";
    };
    using namespace meetings;
    // Any tab other than past is printed as "upcoming", so a further tab would need its own text
    // here to be told apart.
    if (auto *p = qobject_cast<MeetingsHubPage *>(page))
        return args({roleName(p->role()), p->initialTab() == MeetingsTab::past
                                              ? QStringLiteral("past")
                                              : QStringLiteral("upcoming")});
    if (auto *p = qobject_cast<MeetingsCalendarPage *>(page))
        return args({roleName(p->role())});
    if (auto *p = qobject_cast<MyRsvpsPage *>(page))
        return args({roleName(p->role()), p->mode() == MyRsvpPageMode::responded
                                              ? QStringLiteral("responded")
                                              : QStringLiteral("pending")});
    if (auto *p = qobject_cast<MeetingRsvpPage *>(page))
        return args({roleName(p->role())});
    // Gives for example "CreateMeetingPage(secretary, new, no meeting)"; the last part tells only
    // whether a meeting was passed, not which.
    if (auto *p = qobject_cast<CreateMeetingPage *>(page))
        return args({roleName(p->role()), p->isDuplicate() ? "duplicate" : "new",
                     p->meeting() ? "meeting" : "no meeting"});
    if (auto *p = qobject_cast<voting::VotingHubPage *>(page))
        return args({roleName(p->role()), p->initialTab() == voting::VoteTab::all
                                              ? QStringLiteral("all")
                                              : QStringLiteral("other")});
    if (auto *p = qobject_cast<finance::FinanceCenterPage *>(page))
        return args({QString::number(p->initialTab())});
    if (auto *p = qobject_cast<expenses::ExpensesCenterPage *>(page))
        return args({QString::number(p->initialTab())});
    // Pages without a case above are described by name alone, so their arguments go unchecked
    // until a case is added.
    return name;
}

} // namespace kelmar::test
