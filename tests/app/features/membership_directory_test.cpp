// The member directory, the members list, the member editor and the activity log on the shared
// backend: search with filter characters, paging, the filter tables, the caches per user, the
// plan guard; the list's search; the editor's capacity check, date and form; the log's relative
// times, paging and announcing.
#include "app/backend/coro_test_util.h"
#include "app/backend/fault_http_server.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"
#include "app/support/page_names.h"

#include "core/navigation/role_home.h"
#include "core/platform/manual_clock.h"
#include "core/services/activity_log_service.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/billing/services/plan_entitlement_service.h"
#include "features/billing/widgets/plan_access_dialog.h"
#include "features/members/pages/edit_member_page.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/messaging/pages/chat_page.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::members;

namespace {

// `n` more users of the association made in one statement; returns their ids in order.
QStringList seedMembers(const QString &associationId, int n, const QString &prefix,
                        const QString &lastName = QStringLiteral("Member"), bool active = true) {
    // All rows come from one statement, so they share one created_at, a day back. The first name
    // is the prefix plus a row number taken in text order of the addresses: prefix "Plain" with n
    // = 2 gives Plain1 and Plain2. The random part of the address lets the same prefix be used
    // again by another test.
    const SqlResult r = adminSql(
        "with made as (insert into auth.users (id, email, encrypted_password, email_confirmed_at) "
        "  select gen_random_uuid(), $2 || g || '.' || gen_random_uuid() || '@example.test', 'x', "
        "  now() from generate_series(1, $3::int) g returning id, email) "
        "insert into public.users (id, association_id, email, first_name, last_name, role_slug, "
        "  is_active, status, created_at) "
        "select id, $1, email, $2 || row_number() over (order by email), $4, 'member', $5, "
        "  case when $5 then 'active' else 'inactive' end, now() - interval '1 day' "
        "from made returning id",
        {associationId.toUtf8(), prefix.toUtf8(), QByteArray::number(n), lastName.toUtf8(),
         active ? "true" : "false"});
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in a
    // function returning void.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    QStringList ids;
    for (const QStringList &row : r.rows)
        ids.append(row.first());
    return ids;
}

// The limit is pasted into the SQL text instead of being bound, so a caller can pass "null" and
// store a real NULL as well as a number. The plan is looked up by its name: a name with no plan
// selects no row, so nothing is inserted and the statement still succeeds.
void subscribe(const QString &associationId, const QString &plan, const QString &limit) {
    const SqlResult r =
        adminSql("insert into public.subscriptions (association_id, plan_id, status, member_limit) "
                 "select $1, id, 'active', " +
                     limit.toUtf8() + " from public.plans where name = $2",
                 {associationId.toUtf8(), plan.toUtf8()});
    // A failure here leaves only this helper. The calling test runs on, though it is already
    // marked as failed.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// A View whose page is a directory, with the page kept under its own type so that tests can read
// its rows, total and filters directly. The width decides the layout under test: the default 1440
// shows the search field and filter boxes in the page, while narrower views use the bottom bar and
// the filter sheet.
struct DirectoryView : View {
    MembersIndexPage *page;
    explicit DirectoryView(MembersIndexPage *p = new MembersIndexPage, int width = 1440)
        : View(p, width)
        , page(p) {}
    // Waits up to ten seconds and returns false on a timeout. It passes at once when no load is
    // running, so it says something about new rows only after a step that has already started the
    // load.
    bool settled() const {
        return QTest::qWaitFor([&] { return !page->isLoading(); }, 10000);
    }
    void choose(const QString &box, const QVariant &value) const {
        auto *combo = visible<QComboBox>(box);
        ASSERT_NE(combo, nullptr) << box.toStdString();
        // A value the box doesn't hold gives index -1, which clears the selection instead of
        // failing here.
        const int i = combo->findData(value);
        combo->setCurrentIndex(i);
        // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so it is
        // sent by hand. It comes after the index is set, so a handler reading the box finds the
        // new value.
        Q_EMIT combo->activated(i);
    }
    // The names in the order the page holds its rows, as "First Last", so that a test can compare
    // sorting as well as content.
    QStringList names() const {
        QStringList out;
        for (const QJsonObject &row : page->rows())
            out.append(row.value("first_name").toString() + ' ' +
                       row.value("last_name").toString());
        return out;
    }
};

} // namespace

// Directory -----------------------------------------------------------------------------------

TEST(MembersIndexPageTest, SearchTextWithFilterCharactersMatchesLiterally) {
    const TestTenant t = createTenant();
    // One last name carries the characters that could break a filter expression: apostrophe,
    // comma, double quotes, dot, parentheses and a backslash. The search terms below are pieces of
    // it, some in the other letter case, so matching must also ignore case.
    const QString tricky = QStringLiteral("O'Neil, \"Jr.\" (II) \\ x");
    const QString id = seedMembers(t.associationId, 1, "Quoted", tricky).first();
    // Two members that no tricky term may find. They also give the last search of this test its
    // two rows.
    seedMembers(t.associationId, 2, "Plain");
    ShellSession session;
    session.signIn(t.admin);
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    for (const QString &term :
         {QStringLiteral(", \"jr.\" (ii) \\"), QStringLiteral("o'neil,"), QStringLiteral(")"),
          QStringLiteral("\""), QStringLiteral("I) \\ X")}) {
        SCOPED_TRACE(term.toStdString());
        // setText sends textChanged just as typing does, so the page searches without a button
        // being pressed.
        view.visible<QLineEdit>("membersSearch")->setText(term);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !view.page->isLoading() && view.page->rows().size() == 1; }, 5000))
            << view.page->rows().size();
        EXPECT_EQ(view.page->rows().first().value("id").toString(), id);
        EXPECT_EQ(view.page->total(), 1);
    }
    // A wildcard typed in the search matches itself.
    view.visible<QLineEdit>("membersSearch")->setText("%");
    // In SQL pattern matching a bare percent sign matches any text, so unescaped it would list the
    // whole association. No name here contains one, so the right result is an empty list with its
    // hint.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view.page->isLoading() && view.page->rows().isEmpty(); }, 5000));
    EXPECT_EQ(view.text("emptyLine"), "Try adjusting your search");
    view.visible<QLineEdit>("membersSearch")->setText("plain");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page->rows().size() == 2; }, 5000));
}

TEST(MembersIndexPageTest, HomeOpensTheDashboardOfTheSignedInRole) {
    const TestTenant t = createTenant();
    {
        // The inner block ends the administrator's session and view before the loop below signs in
        // other users.
        ShellSession session;
        session.signIn(t.admin);
        // The bottom bar, whose Home leaves the page, shows between 600 and 900 wide.
        DirectoryView view(new MembersIndexPage, 720);
        ASSERT_TRUE(view.waitFor("bottomHome"));
        view.click("bottomHome");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget *top = view.navigator->currentPage();
                // The page is recognised by its object name. The null check covers a moment in
                // which the navigator has no current page.
                return top && top->objectName() == QLatin1String("AssocAdminDashboard");
            },
            10000));
    }

    // Every page going home lands on the signed-in user's own dashboard.
    const QList<std::pair<TestMember, QString>> roles{{t.treasurer, "TreasurerDashboard"},
                                                      {t.secretary, "SecretaryDashboard"},
                                                      {t.member, "MemberDashboard"}};
    for (const auto &[user, dashboard] : roles) {
        SCOPED_TRACE(dashboard.toStdString());
        ShellSession session;
        session.signIn(user);
        // A bare widget is enough, since goToRoleHome gets nothing but the page it starts from.
        // The page must be hosted in a View first, because the dashboard is looked for in that
        // view's navigator.
        auto *page = new QWidget;
        View host(page);
        core::goToRoleHome(page);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget *top = host.navigator->currentPage();
                return top && top->objectName() == dashboard;
            },
            10000));
    }
}

namespace {

// A small PNG for the picture servers.
QByteArray redPicture() {
    // QBuffer writes straight into this array, so the bytes are complete after save and can be
    // returned without closing the buffer.
    QByteArray png;
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

TEST(MembersIndexPageTest, CardsShowMembersPicturesAndAPullReadsTheFirstPageAgain) {
    const QByteArray png = redPicture();
    // Declared before the session and the view, so it is destroyed after them and can answer
    // picture requests for as long as the page lives.
    FaultHttpServer pictures;
    ASSERT_TRUE(pictures.listen());
    FaultHttpServer::Action served = FaultHttpServer::Action::respond(200, png);
    served.contentType = "image/png";
    pictures.script({served, served, served});
    const TestTenant t = createTenant();
    // The address is stored before anyone signs in, so the first load of the directory already
    // carries it.
    adminSql("update public.users set avatar_url = $2 where id = $1",
             {t.member.id.toUtf8(), pictures.url("/member.png").toString().toUtf8()});
    ShellSession session;
    session.signIn(t.admin);
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    // Counts the visible avatars whose picture has arrived. Labels still showing initials add 0,
    // so with one stored picture among the tenant's four members the count must settle at 1.
    const auto pictured = [&] {
        int n = 0;
        for (QLabel *avatar : view.navigator->findChildren<QLabel *>("avatar"))
            n += avatar->isVisible() && avatar->property("imageLoaded").toBool();
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictured() == 1; }, 10000))
        << "the member with a picture; the others keep their initials";

    // The tenant's four members are far below a page of 20, so the late member fits on the first
    // page and the row count must grow by exactly one.
    const qsizetype before = view.page->rows().size();
    seedMembers(t.associationId, 1, "Late");
    auto *pull = view.navigator->findChild<PullToRefresh *>("membersPull");
    ASSERT_NE(pull, nullptr);
    // The new row went straight into the database. A first page served from the cache would still
    // have the old count, so this passes only when the pull reads again.
    pull->refresh();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view.page->isLoading() && view.page->rows().size() == before + 1; }, 10000));
}

TEST(MembersIndexPageTest, FortyFiveMatchesLoadInPagesOfTwentyTwentyAndFive) {
    const TestTenant t = createTenant();
    // A tenant starts with four members: administrator, treasurer, secretary and member. With 41
    // more there are 45, which makes pages of 20, 20 and 5.
    seedMembers(t.associationId, 41, "Paged");
    ShellSession session;
    session.signIn(t.admin);
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    EXPECT_EQ(view.page->rows().size(), 20);
    // The total counts all matches on the server, not the rows loaded so far.
    EXPECT_EQ(view.page->total(), 45);
    QScrollBar *bar = view.visible<QScrollArea>("membersScroll")->verticalScrollBar();
    for (int expected : {40, 45}) {
        // The range stays 0 until the cards are laid out, and with a range of 0 moving to the end
        // would change nothing and load nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
        bar->setValue(bar->maximum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.page->rows().size() == expected; }, 5000))
            << view.page->rows().size();
    }
    EXPECT_EQ(view.page->filters().value("page").toInt(), 3);
    // Setting a scroll bar to the value it already has sends no signal. Going to the top first
    // makes the second move a real arrival at the end.
    bar->setValue(0);
    bar->setValue(bar->maximum());
    // Nothing should happen here, so there is no condition to wait for. The pause gives a wrong
    // request for a fourth page time to show up in the row count or the page number.
    QTest::qWait(300);
    EXPECT_EQ(view.page->rows().size(), 45);
    EXPECT_EQ(view.page->filters().value("page").toInt(), 3);
}

TEST(MembersIndexPageTest, SortRoleAndStatusFilters) {
    const TestTenant t = createTenant();
    // The names and last-seen times are chosen so that sorting by last name and sorting by last
    // seen give different orders. Tom, Ivo and Lab have never been seen.
    setUser(t.member.id, "first_name = 'Mia', last_name = 'Zed', last_seen = now()");
    setUser(t.treasurer.id, "first_name = 'Tom', last_name = 'Abe', last_seen = null");
    setUser(t.secretary.id,
            "first_name = 'Sue', last_name = 'Kim', last_seen = now() - interval '1 day'");
    setUser(t.admin.id, "first_name = 'Ada', last_name = 'Lee', last_seen = now() - interval "
                        "'2 days'");
    const TestMember inactive = addMember(t.associationId, "member", false);
    setUser(inactive.id, "first_name = 'Ivo', last_name = 'Ray', last_seen = null");
    // This role is stored as a label instead of a slug, to have such a row among the members when
    // the role filter is used.
    const TestMember labelled = addMember(t.associationId, "Association Administrator");
    setUser(labelled.id, "first_name = 'Lab', last_name = 'Bel', last_seen = null");
    ShellSession session;
    session.signIn(t.admin);
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    // One choice in one filter box and the names that must then head the list. An empty list of
    // names checks nothing: those steps only reset a filter.
    struct Step {
        const char *box;
        const char *value;
        QStringList names;
    };
    // The steps build on each other, because the page keeps earlier choices. Status and role are
    // reset before sorting, so Ivo, who is inactive, is in the sorted list. The order starts as
    // descending, hence Zed, Ray, Lee, Kim, Bel, Abe, and the last step turns the last-seen sort
    // round.
    const Step steps[] = {
        {"statusFilter", "inactive", {"Ivo Ray"}},
        {"statusFilter", "", {}},
        {"roleFilter", "assoc_admin", {"Ada Lee"}},
        {"roleFilter", "", {}},
        {"sortFilter",
         "last_name",
         {"Mia Zed", "Ivo Ray", "Ada Lee", "Sue Kim", "Lab Bel", "Tom Abe"}},
        {"sortFilter", "last_seen", {"Mia Zed", "Sue Kim", "Ada Lee"}},
        {"orderFilter", "asc", {"Ada Lee", "Sue Kim", "Mia Zed"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.box) + "=" + s.value);
        view.choose(s.box, QString::fromUtf8(s.value));
        ASSERT_TRUE(view.settled());
        if (!s.names.isEmpty()) {
            // Only the head of the list is compared. The three members never seen tie with each
            // other, so the last-seen steps name just the three whose place is certain.
            EXPECT_EQ(view.names().mid(0, s.names.size()), s.names);
        }
    }
    // Members never seen come last in both directions.
    EXPECT_TRUE(view.names().last().endsWith("Bel") || view.names().last().endsWith("Ray") ||
                view.names().last().endsWith("Abe"));
    // The signed-in administrator's own card has no buttons.
    for (QWidget *card : view.navigator->findChildren<QWidget *>("memberCard"))
        if (card->property("memberId").toString() == t.admin.id) {
            EXPECT_EQ(card->findChild<QToolButton *>("memberEdit"), nullptr);
        }
}

TEST(MembersIndexPageTest, TheFirstPageCacheServesTheSameUserUntilCleared) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    {
        ShellSession session;
        session.signIn(a.admin);
        {
            // This view exists only to fill the cache. It is destroyed before the next one is
            // built, so the rows found there can't come from a living page.
            DirectoryView first;
            ASSERT_TRUE(first.settled());
        }
        DirectoryView again;
        // Read straight after construction, with no event loop run in between: a cached page must
        // have its rows from the start and not start out loading.
        EXPECT_FALSE(again.page->isLoading());
        EXPECT_EQ(again.page->rows().size(), 4);
        MembersIndexPage::clearCache();
        DirectoryView cleared;
        // The opposite of the check above: with the cache empty, a new page starts in the loading
        // state. Its load also fills the cache again with this association's rows, which is what
        // the next user must not be given.
        EXPECT_TRUE(cleared.page->isLoading());
        ASSERT_TRUE(cleared.settled());
    }
    ShellSession session;
    session.signIn(b.admin);
    DirectoryView other;
    // The cache was last filled for the administrator of the first association. Another user must
    // start with a load of their own.
    EXPECT_TRUE(other.page->isLoading());
    ASSERT_TRUE(other.settled());
    for (const QJsonObject &row : other.page->rows())
        EXPECT_EQ(row.value("email").toString().contains(a.member.email), false);

    // A member is refused.
    ShellSession memberSession;
    memberSession.signIn(a.member);
    DirectoryView refused;
    // The refusal appears in the page as an error line, in place of the rows.
    ASSERT_TRUE(refused.waitFor("membersError"));
    EXPECT_EQ(refused.text("membersError"), "Error: Access denied. Admin only.");
}

TEST(MembersIndexPageTest, OnFreeTheGuardedActionsLeadToThePlansAndOnStandardOpen) {
    const TestTenant t = createTenant();
    subscribe(t.associationId, "free", "50");
    ShellSession session;
    session.signIn(t.admin);
    {
        DirectoryView view;
        ASSERT_TRUE(view.settled());
        // The lock depends on the plan, which arrives after the page is built, so it is waited
        // for. Once one action is locked, the other is read without waiting.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.visible("bulkMemberActionsAction")->property("locked").toBool(); },
            5000));
        EXPECT_TRUE(view.visible("assignRolesAction")->property("locked").toBool());
        view.click("bulkMemberActionsAction");
        ASSERT_TRUE(view.waitFor("planAccessDialog"));
        // The expected text is built by the same function the dialog's header offers, so this
        // checks that the right action name and required plan reach the dialog, not the wording.
        EXPECT_EQ(view.text("planAccessMessage"),
                  planAccessMessage(true, "Bulk Member Actions", AssociationPlanTier::standard));
        view.click("planAccessViewPlans");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Checked by class name through the meta object, so the billing page's header
                // isn't needed.
                return view.navigator->currentPage()->inherits("kelmar::SubscriptionBillingPage");
            },
            5000));
    }
    adminSql("update public.subscriptions set plan_id = (select id from public.plans where name "
             "= 'standard'), updated_at = now() where association_id = $1",
             {t.associationId.toUtf8()});
    // The plan was changed directly in the database and the service is shared beyond the first
    // view, so it is loaded again before the second view reads the locks.
    await(PlanEntitlementService::shared().load(true));
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    // The plan change also reaches the service live, which reloads once more meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view.visible("bulkMemberActionsAction")->property("locked").toBool(); },
        5000));
    view.click("bulkMemberActionsAction");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->currentPage()->objectName() == "BulkMembersActionsPage"; },
        5000));
}

// A member deleted on a page the directory opened (the bulk actions) is gone from the list once
// the directory is back.
TEST(MembersIndexPageTest, AMemberDeletedOnAPageItOpenedIsGoneWhenTheDirectoryIsBack) {
    const TestTenant t = createTenant();
    // The bulk actions open only with a plan that includes them. On the free plan the click would
    // end in the plan dialog.
    subscribe(t.associationId, "standard", "50");
    ShellSession session;
    session.signIn(t.admin);
    await(PlanEntitlementService::shared().load(true));
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view.visible("bulkMemberActionsAction")->property("locked").toBool(); },
        5000));
    // Looks the member up by id in the rows the page holds now. It is called before the deletion,
    // to prove the member was there, and again after the return.
    const auto listed = [&] {
        for (const QJsonObject &row : view.page->rows())
            if (row.value("id").toString() == t.member.id)
                return true;
        return false;
    };
    ASSERT_TRUE(listed());
    const int before = view.page->total();
    view.click("bulkMemberActionsAction");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->currentPage()->objectName() == "BulkMembersActionsPage"; },
        5000));
    // Waits out any load of the directory still running, so that the row's disappearance later
    // comes from the return to the page and not from an earlier request.
    ASSERT_TRUE(view.settled());

    ASSERT_TRUE(adminSql("delete from public.users where id = $1", {t.member.id.toUtf8()}).ok);
    // Nothing tells the directory about the deletion. Going back must be enough to make it read
    // the list again, and the total must drop with the row.
    view.navigator->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(); }, 10000));
    EXPECT_EQ(view.page->total(), before - 1);
}

TEST(MembersIndexPageTest, ACardOpensTheChatWithItsMemberAndTheirCommunityProfile) {
    const TestTenant t = createTenant();
    // Phone and city are filled in the database on purpose, so that their absence in the chat
    // below means they weren't passed on, not that they were missing.
    setUser(t.member.id, "first_name = 'Ada', last_name = 'Lee', phone = '+1 555 0100', "
                         "city = 'Lagos'");
    ShellSession session;
    session.signIn(t.admin);
    DirectoryView view;
    ASSERT_TRUE(view.settled());
    // Presses a button on this member's card. Hidden cards are skipped because findChildren
    // returns them too. A failure inside leaves only the lambda, not the test.
    const auto press = [&](const char *button) {
        for (QWidget *card : view.navigator->findChildren<QWidget *>("memberCard"))
            if (card->isVisible() && card->property("memberId").toString() == t.member.id) {
                auto *b = card->findChild<QToolButton *>(QString::fromLatin1(button));
                ASSERT_NE(b, nullptr) << button;
                b->click();
                return;
            }
        FAIL() << "no card of the member";
    };

    press("memberChat");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<messaging::ChatPage *>(view.navigator->currentPage()); }, 5000));
    // Kept as a value, because the chat page is popped while the test goes on.
    const MemberModel chattedWith =
        qobject_cast<messaging::ChatPage *>(view.navigator->currentPage())->activeMember();
    EXPECT_EQ(chattedWith.id(), t.member.id);
    EXPECT_EQ(chattedWith.fullName(), "Ada Lee");
    // The card opens the chat on the member's names and picture only.
    EXPECT_EQ(chattedWith.phone(), std::nullopt);
    EXPECT_EQ(chattedWith.city(), std::nullopt);
    view.navigator->pop();
    // The next press needs the directory in front again, so the return is waited for before the
    // card is looked up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigator->currentPage() == view.page; }, 5000));

    press("memberView");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pageClassName(view.navigator->currentPage()) == "CommunityProfilePage"; },
        5000));
}

TEST(MembersIndexPageTest, TheNarrowFilterSheetAppliesOrCancels) {
    const TestTenant t = createTenant();
    // These two make the filters tell apart. Inactive alone matches both of them, the
    // administrator role alone matches this one and the signed-in administrator, and only both
    // filters together leave a single row.
    addMember(t.associationId, "assoc_admin", false);
    addMember(t.associationId, "member", false);
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new MembersIndexPage;
    DirectoryView view(page, 800);
    ASSERT_TRUE(view.settled());
    // At this width the search field must not be in the page, and the filters are reached through
    // a button that opens the sheet.
    EXPECT_EQ(view.visible("membersSearch"), nullptr);
    ASSERT_NE(view.visible("membersBottomBar"), nullptr);
    view.click("membersFilterButton");
    ASSERT_TRUE(view.waitFor("memberFilterSheet"));
    // A choice made in the sheet has to stay in the sheet until it is applied. After Cancel the
    // page's own status filter must still be empty.
    view.visible<QComboBox>("sheetStatus")->setCurrentIndex(2);
    view.click("sheetCancel");
    // A pause instead of a condition, since the right outcome is that nothing changes.
    QTest::qWait(100);
    EXPECT_TRUE(page->filters().value("status").toString().isEmpty());
    view.click("membersFilterButton");
    ASSERT_TRUE(view.waitFor("memberFilterSheet"));
    // Index 2 is the inactive status here and, in the role box, the association administrator, as
    // the row found below shows. Adding or moving entries in either box changes what this step
    // selects.
    view.visible<QComboBox>("sheetStatus")->setCurrentIndex(2);
    view.visible<QComboBox>("sheetRole")->setCurrentIndex(2);
    view.click("sheetApply");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page->isLoading() && page->rows().size() == 1; }, 5000));
    EXPECT_EQ(page->rows().first().value("role_slug").toString(), "assoc_admin");
    EXPECT_FALSE(page->rows().first().value("is_active").toBool());
}

TEST(MembersIndexPageTest, RoleLabels) {
    EXPECT_EQ(MembersIndexPage::_getRoleDisplay("assoc_admin"), "Association Admin");
    // A role without a label of its own only gets a capital first letter and keeps its underscore,
    // unlike public_relations_officer below, which has a proper label. An empty role stays empty.
    EXPECT_EQ(MembersIndexPage::_getRoleDisplay("vice_president"), "Vice_president");
    EXPECT_EQ(MembersIndexPage::_getRoleDisplay(""), "");
    EXPECT_EQ(MembersIndexPage::_getRoleDisplay("public_relations_officer"),
              "Public Relations Officer");
}

// Members list ------------------------------------------------------------------------------

TEST(MembersPageTest, SearchesNamePhoneAndLocation) {
    // The three differ in what they lack: Ana has everything the search looks at, Bo has no last
    // name, phone or place, and Cy has a city without a country.
    const QList<MemberModel> members{
        MemberModel("1", "Ana", "Lima", QString("+1 555 0100"), std::nullopt, QString("Porto"),
                    QString("Portugal")),
        MemberModel("2", "Bo", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        MemberModel("3", "Cy", "Do", QString("+44 20"), std::nullopt, QString("Leeds"),
                    std::nullopt)};
    // filterMembers is static and works on a plain list, so the search is tested without a page or
    // a session. Ids are collected in list order, which filtering must keep.
    auto ids = [&](const QString &text) {
        QStringList out;
        for (const MemberModel &m : MembersPage::filterMembers(members, text))
            out.append(m.id());
        return out;
    };
    EXPECT_EQ(ids("555 01"), QStringList{"1"});
    EXPECT_EQ(ids("leeds"), QStringList{"3"});
    // Bo is found by the placeholder text of a missing location, so the search covers what the row
    // shows and not only what is stored. Cy has a city and isn't matched.
    EXPECT_EQ(ids("not set"), QStringList{"2"});
    // A space is in every two-part name and in "Location not set".
    EXPECT_EQ(ids(" "), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(ids(""), (QStringList{"1", "2", "3"}));
    // The double space must not produce an empty initial. No name at all gives U, and a single
    // word gives one capital letter.
    EXPECT_EQ(MembersPage::_getInitials("Ana  Lima"), "AL");
    EXPECT_EQ(MembersPage::_getInitials(""), "U");
    EXPECT_EQ(MembersPage::_getInitials("bo"), "B");
}

TEST(MembersPageTest, AMemberSeesTheActiveMembersAndTheirOwnRowDimmedWithInitials) {
    const QByteArray png = redPicture();
    FaultHttpServer pictures;
    ASSERT_TRUE(pictures.listen());
    // A responder answers however many requests come, so an unwanted fetch of one's own picture
    // would succeed and be recorded instead of failing unnoticed.
    pictures.setResponder([png](const FaultHttpServer::Received &) {
        FaultHttpServer::Action served = FaultHttpServer::Action::respond(200, png);
        served.contentType = "image/png";
        return served;
    });
    const TestTenant t = createTenant();
    // The fifth member is inactive and must be left out, so four are expected: the tenant's
    // original members, the signed-in one included.
    addMember(t.associationId, "member", false);
    // Both have a picture: the other member's row shows it, one's own row keeps the initials.
    adminSql("update public.users set avatar_url = $2 where id = $1",
             {t.member.id.toUtf8(), pictures.url("/self.png").toString().toUtf8()});
    adminSql("update public.users set avatar_url = $2 where id = $1",
             {t.admin.id.toUtf8(), pictures.url("/other.png").toString().toUtf8()});
    ShellSession session;
    session.signIn(t.member);
    View view(new MembersPage);
    auto *page = qobject_cast<MembersPage *>(view.navigator->currentPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
    EXPECT_EQ(page->shownMembers().size(), 4);
    ASSERT_TRUE(view.waitFor("memberListYou"));
    // Returns null when the member has no row. The return type is written out because the two
    // return statements would otherwise deduce different types.
    const auto avatarOf = [&](const QString &id) -> QLabel * {
        for (QWidget *row : view.navigator->findChildren<QWidget *>("memberListItem"))
            if (row->property("memberId").toString() == id)
                return row->findChild<QLabel *>("avatar");
        return nullptr;
    };
    QLabel *other = avatarOf(t.admin.id);
    QLabel *own = avatarOf(t.member.id);
    ASSERT_TRUE(other && own);
    // The other picture is waited for first. By then one's own row has had its chance to load, so
    // the checks that it did not have some weight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->property("imageLoaded").toBool(); }, 10000));
    EXPECT_FALSE(own->property("imageLoaded").toBool());
    EXPECT_FALSE(own->text().isEmpty());
    for (const FaultHttpServer::Received &r : pictures.received())
        EXPECT_FALSE(r.target.contains("self.png")) << "one's own picture is not even fetched";
    for (QWidget *row : view.navigator->findChildren<QWidget *>("memberListItem"))
        if (row->property("memberId").toString() == t.member.id) {
            EXPECT_FALSE(row->isEnabled());
            auto *dim = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
            ASSERT_TRUE(dim) << "the own row is drawn at half opacity";
            // The value 0.5 has an exact binary form, so comparing it closely is sound.
            EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
        }
}

// Edit member ------------------------------------------------------------------------------

TEST(EditMemberPageTest, CapacityMessagesAndLimits) {
    EXPECT_EQ(EditMemberPage::capacityMessage(10, 10),
              "This association already has 10 active members, which matches the current "
              "subscription limit of 10. Reduce active members first or upgrade the association "
              "plan before reactivating this member.");
    // The comma in the expected text matters: it rules out the plural "members". The next line
    // goes over the limit, 12 of 10, where the message must still give the real count.
    EXPECT_TRUE(EditMemberPage::capacityMessage(1, 1).contains("has 1 active member,"));
    EXPECT_TRUE(EditMemberPage::capacityMessage(12, 10).contains("has 12 active members"));
    struct Case {
        QJsonValue stored;
        std::optional<int> limit;
    };
    // How a stored limit is read: a fraction is cut off, so 10.7 gives 10, a number held as text
    // is accepted, and unreadable text or null gives no limit. Zero stays 0 at this step and is
    // not turned into a missing value.
    const Case cases[] = {{QJsonValue(10), 10},    {QJsonValue(10.7), 10}, {QJsonValue("10"), 10},
                          {QJsonValue("ten"), {}}, {QJsonValue(), {}},     {QJsonValue(0), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(EditMemberPage::memberLimitValue(c.stored), c.limit);
    // Day before month, both with two digits: 3 May 1990 becomes 03/05/1990.
    EXPECT_EQ(EditMemberPage::dateText(QDate(1990, 5, 3)), "03/05/1990");
    EXPECT_EQ(EditMemberPage::_getGenderLabel("unknown"), "Prefer not to say");
}

TEST(EditMemberPageTest, ReactivationAtTheLimitIsRefusedAndADateIsStored) {
    struct Case {
        const char *limit;
        bool refused;
    };
    // The tenant has four active members; one more is inactive.
    const Case cases[] = {{"4", true}, {"3", true}, {"5", false}, {"0", false}, {"null", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        // A fresh tenant for each case, because an accepted case raises the number of active
        // members and would shift the limits of the next one.
        const TestTenant t = createTenant();
        subscribe(t.associationId, "free", c.limit);
        const TestMember inactive = addMember(t.associationId, "member", false);
        ShellSession session;
        session.signIn(t.admin);
        // Makes the page read the member from the database instead of data kept from an earlier
        // page.
        clearEditMemberPageCache();
        View view(new EditMemberPage(inactive.id));
        ASSERT_TRUE(view.waitFor("statusChip_active"));
        // Save opens only when the member has loaded. Clicking earlier would do nothing and the
        // form could still be overwritten by the arriving values.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.visible<QPushButton>("editMemberSave")->isEnabled(); }, 5000));
        EXPECT_TRUE(view.visible<QPushButton>("statusChip_inactive")->isChecked());
        // This changes only the form. The capacity is checked on Save, which is why the date can
        // still be chosen in between.
        view.click("statusChip_active");
        view.click("dobCard");
        ASSERT_TRUE(view.waitFor("dobCalendar"));
        view.visible<QCalendarWidget>("dobCalendar")->setSelectedDate(QDate(1990, 5, 3));
        view.click("dobOk");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view.text("dobCardValue") == "03/05/1990"; }, 3000));
        view.click("editMemberSave");
        // Both fields in one text, as in "1990-05-03/true", so that one comparison covers date and
        // status. Without coalesce a missing date would make the whole text null, as joining with
        // null does in SQL.
        const auto stored = [&] {
            return adminSql("select coalesce(date_of_birth::text, '') || '/' || is_active from "
                            "public.users where id = $1",
                            {inactive.id.toUtf8()})
                .value();
        };
        if (c.refused) {
            ASSERT_TRUE(view.waitFor("capacityAlert"));
            EXPECT_TRUE(view.text("capacityAlertMessage").contains("already has 4 active members"));
            view.click("capacityAlertOk");
            QTest::qWait(100);
            // The date is still empty too: a refused reactivation stops the whole save, not just
            // the change of status. The short pause before gives a wrong write time to arrive.
            EXPECT_EQ(stored(), "/false");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return stored() == "1990-05-03/true"; }, 5000))
                << stored().toStdString();
        }
    }
}

TEST(EditMemberPageTest, TheFormWaitsForTheMember) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    clearEditMemberPageCache();
    // A row nobody may read: the load fails and Save stays closed.
    View view(new EditMemberPage(createTenant().member.id));
    ASSERT_TRUE(view.waitFor("editMemberErrorSnack"));
    EXPECT_FALSE(view.visible<QPushButton>("editMemberSave")->isEnabled());
}

// Activity log ------------------------------------------------------------------------------

TEST(AllActivitiesPageTest, RelativeTimes) {
    // The raw pointer is kept to read the time, while ownership goes to replaceClock on the next
    // line. It stays valid for as long as this clock is installed.
    auto *clock = new platform::ManualClock(QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
    auto previous = platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    const QDateTime now = clock->now();
    struct Case {
        QString stamp;
        const char *text;
    };
    // A stamp the given number of seconds before the fixed time, written without a zone and so
    // read as local time. A negative number lies in the future.
    const auto local = [&](qint64 secs) {
        return now.addSecs(-secs).toString(Qt::ISODate);
    };
    // Units are rounded down: 6 days and 23 hours is still 6 days, and 1 hour 59 minutes is 1
    // hour. From exactly 7 days on the date is shown. Under a minute, or in the future, it is
    // "Just now". The last stamp has its own offset: 00:30 at +02:00 is 22:30 UTC on the day
    // before.
    const Case cases[] = {
        {local(6 * 86400 + 23 * 3600), "6 days ago"},
        {local(86400), "1 day ago"},
        {local(7 * 86400), "13/03/2026"},
        {local(59), "Just now"},
        {local(-3600), "Just now"},
        {local(3600 + 59 * 60), "1 hour ago"},
        {local(2 * 3600), "2 hours ago"},
        {local(60), "1 minute ago"},
        {"2026-03-01T00:30:00+02:00", "28/02/2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stamp.toStdString());
        // EXPECT keeps the loop going after a mismatch, so the line that puts the clock back is
        // still reached.
        EXPECT_EQ(ActivityLogService::formatTimeAgo(c.stamp), c.text);
    }
    // The clock is global to the process. Without this, later tests would run at a fixed noon in
    // March 2026.
    platform::replaceClock(std::move(previous));
}

namespace {

// Entry g is g minutes old, so "Entry 1" is the newest and the order by time is certain. The
// actor's name is the same whatever user id is passed.
void logEntries(const QString &associationId, const QString &userId, int n) {
    const SqlResult r =
        adminSql("insert into public.activity_logs (association_id, user_id, user_name, action, "
                 "  entity_type, description, icon_type, created_at) select $1, $2, 'Ada', 'join', "
                 "  'member', 'Entry ' || g, 'member_join', now() - make_interval(mins => g) "
                 "from generate_series(1, $3::int) g",
                 {associationId.toUtf8(), userId.toUtf8(), QByteArray::number(n)});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// A table name can't be a bound parameter, so it is joined into the text. The association is
// bound, and it keeps rows of other tests out of the count.
int countOf(const QByteArray &table, const QString &associationId) {
    return adminSql("select count(*) from public." + table + " where association_id = $1",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

} // namespace

TEST(AllActivitiesPageTest, ExactlyTwentyLeavesMoreOnAndAnnouncingNotifiesEveryone) {
    const TestTenant t = createTenant();
    logEntries(t.associationId, t.member.id, 20);
    // Inactive on purpose: together with the tenant's four they make 30, so the notification count
    // below shows that inactive members are notified too, and so is the secretary who announces.
    seedMembers(t.associationId, 26, "Notified", "Member", false);
    ShellSession session;
    session.signIn(t.secretary);
    View view(new AllActivitiesPage);
    auto *page = qobject_cast<AllActivitiesPage *>(view.navigator->currentPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
    EXPECT_EQ(page->entries().size(), 20);
    // A full page of 20 can't tell whether more entries follow, so the page has to assume so. Only
    // the next read, which comes back empty, settles it.
    EXPECT_TRUE(page->hasMore());
    QScrollBar *bar = view.visible<QScrollArea>("activitiesScroll")->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
    // Reaching the end asks for the second page. It brings no entries, so hasMore turns false and
    // the list stays at 20.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->hasMore(); }, 5000));
    EXPECT_EQ(page->entries().size(), 20);

    ASSERT_TRUE(view.waitFor("announceButton"));
    view.click("announceButton");
    // The id is recorded when publishing has finished, so the rows in both tables can be counted
    // after this without further waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->announcedIds().size() == 1; }, 10000));
    EXPECT_EQ(countOf("announcements", t.associationId), 1);
    EXPECT_EQ(countOf("notifications", t.associationId), 30);
    // The announcement names the entry's actor, not the secretary.
    EXPECT_EQ(adminSql("select user_id from public.announcements where association_id = $1",
                       {t.associationId.toUtf8()})
                  .value(),
              t.member.id);
}

TEST(AllActivitiesPageTest, AFailingFifthNotificationKeepsTheButton) {
    const TestTenant t = createTenant();
    logEntries(t.associationId, t.admin.id, 1);
    // Eight members in all, so publishing gets as far as a fifth notification.
    seedMembers(t.associationId, 4, "Fifth");
    // The database is shared, so the function and trigger get a name of their own, and the
    // function's condition limits the refusal to this association.
    const QByteArray name = unique("fifth_fails").toUtf8();
    // The trigger runs before each insert and counts the notifications already there: with 0 to 3
    // the row passes, with 4 the fifth is refused. As a security definer function it counts with
    // its owner's rights and not with those of the signed-in user.
    ASSERT_TRUE(
        adminSql("create function public." + name +
                 "() returns trigger language plpgsql security definer as $$ begin if (select "
                 "count(*) "
                 "from public.notifications where association_id = new.association_id) "
                 ">= 4 and new.association_id = '" +
                 t.associationId.toUtf8() +
                 "' then raise exception 'fifth refused'; end if; return new; end $$")
            .ok);
    ASSERT_TRUE(adminSql("create trigger " + name +
                         " before insert on public.notifications for each row execute function "
                         "public." +
                         name + "()")
                    .ok);
    ShellSession session;
    session.signIn(t.admin);
    View view(new AllActivitiesPage);
    ASSERT_TRUE(view.waitFor("announceButton"));
    view.click("announceButton");
    ASSERT_TRUE(view.waitFor("announceErrorSnack"));
    EXPECT_TRUE(view.text("announceErrorSnack").startsWith("Failed to publish: "));
    // The button must come back after the error, so that the entry can be announced again.
    ASSERT_TRUE(view.waitFor("announceButton"));
    // The trigger goes first, because PostgreSQL refuses to drop a function that a trigger still
    // uses.
    adminSql("drop trigger " + name + " on public.notifications; drop function public." + name +
             "()");
    // What was written before the failure stays: the announcement and four notifications. Had the
    // notifications gone in as one statement, the refused fifth would have undone the other four
    // as well.
    EXPECT_EQ(countOf("announcements", t.associationId), 1);
    EXPECT_EQ(countOf("notifications", t.associationId), 4);
}
