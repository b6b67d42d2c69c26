// The deletion page's two roads out on the local backend: a pause ends signed out on the landing
// page with the association paused; a deletion with the exact name removes the association and
// leaves the landing page as the only route; a refused deletion shows the server's message.
#include "app/core/shell_session_fixture.h"

#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "features/associations/pages/association_deletion_page.h"
#include "features/welcome/welcome_landing_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::test;

namespace {

// Signs an account of a fresh tenant in, presses the page's own buttons and then compares the
// route stack, the session and the row in public.associations. DeletionView owns the navigator and
// pushes the page over a blank first route. Its lookups give a result for the present moment, so
// the tests poll them with qWaitFor while dialogs, replies and route changes arrive. Each test
// signs in before it builds the view, so the page opens with a session in place.
struct DeletionView {
    std::unique_ptr<AppNavigator> navigator{new AppNavigator(nullptr, &appNavigatorKey)};
    // Reads as null once the page is deleted, instead of dangling, since the navigator may drop
    // the page's route during a test.
    QPointer<AssociationDeletionPage> page;

    explicit DeletionView(const QString &name) {
        navigator->resize(1200, 900);
        navigator->show();
        // The blank route makes the stack start at two routes, so onlyLandingPage() cannot hold
        // before the page has cleared them.
        navigator->setInitialRoute(new QWidget);
        page = new AssociationDeletionPage(name);
        navigator->push(page);
    }
    // Hidden buttons are skipped, so null means missing or not shown yet. With two visible matches
    // the first one found wins.
    QPushButton *button(const QString &text) const {
        for (QPushButton *b : navigator->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    // Both conditions are needed: a landing page pushed over the old routes fails the count, and a
    // lone route of another type fails the cast.
    bool onlyLandingPage() const {
        return navigator->routes().size() == 1 &&
               qobject_cast<WelcomeLandingPage *>(navigator->currentPage());
    }
};

// The statement must take the id as $1 and cast its result to text, so that a boolean compares as
// "true" and a count as "0".
QString sqlValue(const QByteArray &sql, const QString &id) {
    return adminSql(sql, {id.toUtf8()}).value();
}

TEST(LifecycleBackend, PauseSignsOutToTheLandingPage) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.admin);
    DeletionView view(tenant.name);
    view.button("Pause association")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.button("Keep active") != nullptr; }, 2000));
    QWidget *dialog = view.navigator->findChild<QWidget *>("confirmPauseDialog");
    ASSERT_TRUE(dialog);
    // The confirm button has the same text as the page's button behind it, so the search stays
    // inside the dialog.
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == "Pause association")
            b->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.button("Log out") != nullptr; }, 10000));
    const auto texts = view.navigator->findChildren<QLabel *>("pausedDialogText");
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last()->text().startsWith("Member access is now paused."));
    const QString reviewDate =
        AssociationDeletionPage::formatReviewDate(QDateTime::currentDateTime().addDays(365));
    EXPECT_TRUE(
        texts.last()->text().endsWith("Its 365-day retention review date is " + reviewDate + "."))
        << texts.last()->text().toStdString();
    // The pause is already stored at this point, before Log out is pressed.
    EXPECT_EQ(sqlValue("select is_paused::text from public.associations where id = $1",
                       tenant.associationId),
              "true");
    view.button("Log out")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.onlyLandingPage(); }, 5000));
    EXPECT_FALSE(session.signedIn());
}

TEST(LifecycleBackend, DeletionWithTheExactNameRemovesTheAssociation) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.admin);
    DeletionView view(tenant.name);
    view.page->selectReason("Other");
    view.page->goTo(AssociationDeletionPage::ClosureStage::confirmation);
    view.page->findChild<QLineEdit *>("confirmationField")->setText(tenant.name);
    QPushButton *remove = view.page->findChild<QPushButton *>("deleteButton");
    // A click on a disabled button does nothing, so a failed name check stops here instead of as a
    // timeout ten seconds later.
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.onlyLandingPage(); }, 10000));
    EXPECT_FALSE(session.signedIn());
    EXPECT_EQ(sqlValue("select count(*)::text from public.associations where id = $1",
                       tenant.associationId),
              "0");
}

TEST(LifecycleBackend, AMembersDeletionIsRefusedWithTheServersMessage) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.member);
    DeletionView view(tenant.name);
    view.page->selectReason("Too expensive");
    view.page->goTo(AssociationDeletionPage::ClosureStage::confirmation);
    view.page->findChild<QLineEdit *>("confirmationField")->setText(tenant.name);
    view.page->findChild<QPushButton *>("deleteButton")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.navigator->currentSnackBar() != nullptr; }, 10000));
    QWidget *snack = view.navigator->currentSnackBar();
    // The snack bar may be a label itself or a container with one inside; both are accepted.
    QLabel *label = qobject_cast<QLabel *>(snack);
    if (!label)
        label = snack->findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->text().isEmpty());
    // This is the fallback for a reply without a usable error text, so meeting it would mean the
    // server's reason was lost.
    EXPECT_NE(label->text(), "Unable to delete the association.") << "the server says why";
    EXPECT_TRUE(session.signedIn());
    EXPECT_EQ(sqlValue("select count(*)::text from public.associations where id = $1",
                       tenant.associationId),
              "1");
    // After a refusal the page must drop its busy state, or the user could not try again.
    EXPECT_FALSE(view.page->isDeleting());
}

} // namespace
