// Bulk member actions on the shared backend: the eligibility table, the capacity messages and
// the warning order, deactivation in an inactive association, a deletion whose second member
// fails, the export's text and file, the activity descriptions, and the page's selection,
// review sheet and banner.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"
#include "support/test_tokens.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/platform/recording_file_opener.h"
#include "core/platform/scripted_file_dialogs.h"
#include "features/members/pages/bulk_members_actions_page.h"
#include "features/members/services/bulk_member_actions_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::members;

namespace {

using Action = BulkMemberActionType;

// The limit is spliced into the statement as text instead of being bound, so the caller can pass
// "null" to get an SQL null as well as a number like "10". The plan's id comes from the row named
// 'free', which therefore has to exist.
void setLimit(const QString &associationId, const QString &limit) {
    const SqlResult r =
        adminSql("insert into public.subscriptions (association_id, plan_id, status, member_limit) "
                 "select $1, id, 'active', " +
                     limit.toUtf8() + " from public.plans where name = 'free'",
                 {associationId.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// What it collects are the ids, in the order of the records, so a comparison with a list of ids
// checks the order too.
QStringList namesOf(const QList<BulkMemberRecord> &records) {
    QStringList out;
    for (const BulkMemberRecord &r : records)
        out.append(r.id);
    return out;
}

// An id that is not among the blocked members gives an empty string. A test that expects a reason
// therefore fails both when the text differs and when the member was not blocked at all.
QString reasonOf(const BulkActionValidationResult &v, const QString &id) {
    for (const BulkActionBlockedMember &b : v.blockedMembers)
        if (b.member.id == id)
            return b.reason;
    return {};
}

// Puts scripted file dialogs and a recording opener in place for one scope, and the previous ones
// back at its end. The raw pointers let a test queue answers and read what was recorded, while
// ownership lies with the platform functions.
struct ScopedFiles {
    // Members are initialised in the order of declaration, so both raw pointers must stay above
    // the two members whose initialisers wrap them in a unique_ptr and hand them over.
    platform::ScriptedFileDialogs *dialogs = new platform::ScriptedFileDialogs;
    platform::RecordingFileOpener *opener = new platform::RecordingFileOpener;
    std::unique_ptr<platform::FileDialogs> previousDialogs =
        platform::replaceFileDialogs(std::unique_ptr<platform::FileDialogs>(dialogs));
    std::unique_ptr<platform::FileOpener> previousOpener =
        platform::replaceFileOpener(std::unique_ptr<platform::FileOpener>(opener));
    // Each call hands back the double it replaces, and dropping that result destroys it. Neither
    // raw pointer may be used after this point.
    ~ScopedFiles() {
        platform::replaceFileDialogs(std::move(previousDialogs));
        platform::replaceFileOpener(std::move(previousOpener));
    }
};

} // namespace

TEST(BulkMemberActionsTest, EligibilityOnATable) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember inactive = addMember(t.associationId, "member", false);
    ShellSession session;
    session.signIn(t.admin);
    BulkMemberActionsService service;

    // Ids that are blank after trimming are dropped before counting, so two of them make a request
    // for nobody. The one warning then stands alone, without the closing note for deactivation.
    const BulkActionValidationResult none =
        await(service.validateBulkAction(Action::deactivate, {" ", ""}));
    EXPECT_EQ(none.requestedCount, 0);
    EXPECT_EQ(none.warnings, QStringList{"Select at least one member to continue."});

    struct Case {
        Action action;
        QStringList ids;
        QStringList eligible;
        QList<QPair<QString, QString>> blocked; // id, reason
        QStringList warnings;
        int requested;
    };
    const QString own = QStringLiteral("You cannot apply this action to your own account.");
    const QString inactiveNote = QStringLiteral(
        "Marking members inactive is reversible. Their data will remain in the association.");
    const QString deleteNote = QStringLiteral("Deleting members permanently removes their account "
                                              "access and cannot be reversed from this screen.");
    // In the first case five ids become four: the member given twice counts once, and the id with
    // a leading space is trimmed and still found. Of the four, one is eligible, two are blocked,
    // and the other association's member is reported as no longer existing. That one appears in
    // neither list, just in the warning.
    const Case cases[] = {
        {Action::deactivate,
         {t.member.id, t.member.id, " " + inactive.id, t.admin.id, other.member.id},
         {t.member.id},
         {{inactive.id, "This member is already inactive."}, {t.admin.id, own}},
         {"1 selected member no longer exists in this association.", inactiveNote},
         4},
        {Action::reactivate,
         {t.member.id, inactive.id},
         {inactive.id},
         {{t.member.id, "This member is already active."}},
         {},
         2},
        {Action::exportCsv,
         {t.admin.id, t.secretary.id},
         {t.secretary.id},
         {{t.admin.id, own}},
         {},
         2},
        {Action::delete_,
         {t.treasurer.id, inactive.id},
         {t.treasurer.id, inactive.id},
         {},
         {deleteNote},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(bulkActionName(c.action).toStdString());
        // The cases share one tenant and depend on validation changing nothing: the member found
        // eligible for deactivation in the first case must still be active in the second.
        const BulkActionValidationResult v = await(service.validateBulkAction(c.action, c.ids));
        EXPECT_EQ(v.requestedCount, c.requested);
        EXPECT_EQ(namesOf(v.eligibleMembers), c.eligible);
        // The loop below looks up the expected ids only, so equal sizes are what rules out an
        // additional blocked member.
        ASSERT_EQ(v.blockedMembers.size(), c.blocked.size());
        for (const auto &[id, reason] : c.blocked)
            EXPECT_EQ(reasonOf(v, id), reason);
        EXPECT_EQ(v.warnings, c.warnings);
    }
}

TEST(BulkMemberActionsTest, TheLastActiveAdministratorStaysAndWarningsKeepTheirOrder) {
    const TestTenant t = createTenant();
    // The signed-in administrator's own row is inactive: the other one is the last.
    const TestMember acting = addMember(t.associationId, "assoc_admin");
    // With this row inactive, t.admin is the one active administrator left in the association.
    // Without it, two would be active and t.admin could be deactivated.
    setUser(acting.id, "is_active = false");
    ShellSession session;
    session.signIn(acting);
    // One id for each outcome: the last administrator is blocked, the member is eligible, and the
    // fresh uuid matches nobody and is counted as missing.
    const BulkActionValidationResult v = await(BulkMemberActionsService().validateBulkAction(
        Action::deactivate, {t.admin.id, t.member.id, newUuid()}));
    EXPECT_EQ(namesOf(v.eligibleMembers), QStringList{t.member.id});
    EXPECT_EQ(reasonOf(v, t.admin.id),
              "At least one active Association Administrator must remain after this action.");
    // The order is part of the contract, because the page puts the first warning in its banner
    // when no selected member is eligible. The administrator rule comes first, then the missing
    // members, and the general note closes the list.
    EXPECT_EQ(v.warnings,
              (QStringList{"The last active Association Administrator cannot be removed or "
                           "deactivated.",
                           "1 selected member no longer exists in this association.",
                           "Marking members inactive is reversible. Their data will remain in "
                           "the association."}));
}

TEST(BulkMemberActionsTest, ReactivationWithinThePlansRoom) {
    struct Case {
        const char *limit;
        int extraActive; // beyond the tenant's four
        int reactivate;
        const char *message; // nullptr: allowed
    };
    // Room is the limit less the active members. In the first case 4 + 6 = 10 active leave no room
    // under a limit of 10. With 4 + 4 = 8 there is room for 2, so three are refused and two pass.
    // A limit of 0 or null means no limit: 14 are active there and three more are still allowed.
    const Case cases[] = {
        {"10", 6, 1,
         "This association already has 10 active members, which matches the current "
         "subscription limit of 10. Reduce active members or upgrade the association plan before "
         "reactivating anyone else."},
        {"10", 4, 3,
         "You selected 3 inactive members, but the current subscription has room for only 2 more "
         "active members. Reduce active members first or move to a higher plan before "
         "reactivating this group."},
        {"10", 4, 2, nullptr},
        {"0", 10, 3, nullptr},
        {"null", 10, 3, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " " + std::to_string(c.reactivate));
        // Each case gets a tenant of its own, since the members added for one would otherwise
        // count as active in the next.
        const TestTenant t = createTenant();
        setLimit(t.associationId, c.limit);
        for (int i = 0; i < c.extraActive; ++i)
            addMember(t.associationId);
        QStringList ids;
        for (int i = 0; i < c.reactivate; ++i)
            ids.append(addMember(t.associationId, "member", false).id);
        ShellSession session;
        session.signIn(t.admin);
        const BulkActionValidationResult v =
            await(BulkMemberActionsService().validateBulkAction(Action::reactivate, ids));
        // Without an expected message, the whole group has to be eligible, and the refusal checks
        // below are skipped.
        if (!c.message) {
            EXPECT_EQ(v.eligibleMembers.size(), c.reactivate);
            continue;
        }
        // The refusal covers the whole group: even with room for two of the three, none is picked
        // out as eligible.
        EXPECT_TRUE(v.eligibleMembers.isEmpty());
        EXPECT_EQ(v.warnings, QStringList{c.message});
        // The same text serves as the warning and as the reason on the blocked member.
        EXPECT_EQ(reasonOf(v, ids.first()), c.message);
    }
}

TEST(BulkMemberActionsTest, DeactivatesAndReactivatesAlsoInAnInactiveAssociation) {
    const TestTenant t = createTenant();
    const TestMember second = addMember(t.associationId);
    // The association is made inactive before the administrator signs in, so the session and both
    // bulk actions run against an inactive association.
    setAssociation(t.associationId, "status = 'inactive'");
    ShellSession session;
    session.signIn(t.admin);
    BulkMemberActionsService service;
    const BulkActionExecutionResult off =
        await(service.deactivateMembersBulk({t.member.id, second.id}));
    EXPECT_EQ(off.successCount, 2);
    EXPECT_EQ(off.failedCount, 0);
    // Just the ending is compared, which leaves the text in front of the verb open.
    EXPECT_TRUE(off.message.endsWith(" marked 2 members as inactive."))
        << off.message.toStdString();
    // Deactivation has to set both is_active and status. Counting over the whole association also
    // shows that none of the other members was touched.
    EXPECT_EQ(adminSql("select count(*) from public.users where association_id = $1 and not "
                       "is_active and status = 'inactive'",
                       {t.associationId.toUtf8()})
                  .value(),
              "2");
    // Only one of the two comes back, which also covers the singular form of the message.
    const BulkActionExecutionResult on = await(service.reactivateMembersBulk({second.id}));
    EXPECT_TRUE(on.message.endsWith(" reactivated 1 member.")) << on.message.toStdString();
}

TEST(BulkMemberActionsTest, ADeletionWhoseSecondOfThreeFailsGoesOn) {
    const TestTenant t = createTenant();
    const TestTenant elsewhere = createTenant();
    QList<TestMember> three{addMember(t.associationId), addMember(t.associationId),
                            addMember(t.associationId)};
    // The activity entry lists the deleted members by name, so each needs a known one to be
    // recognised in the description.
    setUser(three[0].id, "first_name = 'Ann', last_name = 'One'");
    setUser(three[1].id, "first_name = 'Ben', last_name = 'Two'");
    setUser(three[2].id, "first_name = 'Cal', last_name = 'Three'");
    // The server refuses to delete a platform staff login.
    adminSql("insert into public.super_admins (auth_user_id, email, first_name, last_name, "
             "display_name, access_level, is_platform_owner, must_change_password) values ($1, $2, "
             "'S', 'T', 'Staff', 'admin', false, false)",
             {three[1].id.toUtf8(), three[1].email.toUtf8()});
    adminSql("insert into public.association_join_requests (association_id, first_name, last_name, "
             "email) values ($1, 'A', 'O', $2)",
             {elsewhere.associationId.toUtf8(), three[0].email.toUtf8()});
    ShellSession session;
    session.signIn(t.admin);
    // The member that cannot be deleted stands in the middle: the first shows what happened before
    // the failure, and the third is deleted only if the loop goes on after it.
    const BulkActionExecutionResult r = await(
        BulkMemberActionsService().deleteMembersBulk({three[0].id, three[1].id, three[2].id}));
    EXPECT_EQ(r.successCount, 2);
    EXPECT_EQ(r.failedCount, 1);
    EXPECT_TRUE(r.message.endsWith(" deleted 2 members from the association. 1 member could not "
                                   "be deleted."))
        << r.message.toStdString();
    // The three ids travel as one parameter, written as a PostgreSQL array literal such as
    // {a,b,c}. The one login left over is the refused one.
    EXPECT_EQ(adminSql("select count(*) from auth.users where id = any ($1::uuid[])",
                       {("{" + three[0].id + "," + three[1].id + "," + three[2].id + "}").toUtf8()})
                  .value(),
              "1");
    // The request in the other association stays.
    EXPECT_EQ(adminSql("select count(*) from public.association_join_requests where email = $1",
                       {three[0].email.toUtf8()})
                  .value(),
              "1");
    const SqlResult entry = adminSql(
        "select description, entity_name, metadata->>'count' from public.activity_logs where "
        "association_id = $1 and action = 'delete'",
        {t.associationId.toUtf8()});
    // The whole batch leaves a single entry. It names the two who were deleted and counts 2, not
    // the 3 requested.
    ASSERT_EQ(entry.rows.size(), 1);
    EXPECT_TRUE(entry.value(0, 0).endsWith(" deleted Ann One, Cal Three from the association."));
    EXPECT_EQ(entry.value(0, 1), "2 members");
    EXPECT_EQ(entry.value(0, 2), "2");
    // The backend is shared between tests, so the staff row made for this one is taken out again.
    adminSql("delete from public.super_admins where auth_user_id = $1", {three[1].id.toUtf8()});
}

TEST(BulkMemberActionsTest, TheExportTextAndItsFile) {
    BulkMemberRecord a;
    a.firstName = "Ann";
    // A quote and a comma in one value: the field is put in quotes because of them, and the quote
    // inside it is doubled.
    a.lastName = "O\"Neil, Jr.";
    a.email = "ann@x.org";
    a.phone = "+15550100";
    a.roleLabel = "Member";
    a.isActive = true;
    // At 23:30 UTC a conversion to a local time an hour ahead would already give the 5th. The
    // expected 04/03/2026 is the UTC date, written day first.
    a.joinedAt = QDateTime(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
    // The second record leaves its email, phone and joining date unset, which must give empty
    // fields so that the columns stay aligned. Its first name starts with an equals sign, which
    // spreadsheets read as a formula, so an apostrophe goes in front. The line feed in the last
    // name stays, within quotes.
    BulkMemberRecord b;
    b.firstName = "=cmd";
    b.lastName = "Line\nTwo";
    b.roleLabel = "Vice President";
    // Rows are separated by a carriage return and line feed, and none follows the last row.
    EXPECT_EQ(BulkMemberActionsService::membersCsv({a, b}),
              "First Name,Last Name,Email,Phone,Role,Status,Joined\r\n"
              "Ann,\"O\"\"Neil, Jr.\",ann@x.org,+15550100,Member,Active,04/03/2026\r\n"
              "'=cmd,\"Line\nTwo\",,,Vice President,Inactive,");
    // An offset gives the UTC date.
    EXPECT_EQ(parseJoinedAt(QJsonValue("2026-03-05T01:30:00+02:00"))->date(), QDate(2026, 3, 4));

    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    QTemporaryDir dir;
    ScopedFiles files;
    BulkMemberActionsService service;
    struct Case {
        QString answer, saved;
    };
    // A name without the extension gets .csv added, and one that has it in capitals is kept as
    // typed, so the check ignores case.
    const Case cases[] = {{dir.filePath("plain"), dir.filePath("plain.csv")},
                          {dir.filePath("KEPT.CSV"), dir.filePath("KEPT.CSV")}};
    for (const Case &c : cases) {
        // Each export takes one answer from the queue. After the loop it is empty, and the export
        // further down then counts as a cancelled dialog.
        files.dialogs->saveAnswers.enqueue(c.answer);
        const BulkActionExecutionResult r = await(service.exportMembersCsv({t.member.id}));
        EXPECT_EQ(r.successCount, 1);
        EXPECT_TRUE(r.message.endsWith(" exported 1 member as CSV."));
        QFile saved(c.saved);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.saved.toStdString();
        EXPECT_TRUE(saved.readAll().startsWith("First Name,Last Name,Email"));
        // The opener must be given the path actually written, with any added extension, not the
        // one the dialog returned.
        EXPECT_EQ(files.opener->opened.last(), c.saved);
    }
    EXPECT_TRUE(
        files.dialogs->saveRequests.first().suggestedName.startsWith("kelmar_members_export_"));
    const BulkActionExecutionResult cancelled = await(service.exportMembersCsv({t.member.id}));
    // Cancelling is reported as a result, not thrown, and the requested member counts as failed.
    EXPECT_EQ(cancelled.failedCount, 1);
    EXPECT_EQ(cancelled.message, "CSV export was cancelled before a file was saved.");
}

TEST(BulkMemberActionsTest, RoleLabelsAndActivityDescriptions) {
    // Surrounding blanks are trimmed in each form. A slug with underscores is split into
    // capitalised words, while a label that already has spaces only gets its first letter raised.
    EXPECT_EQ(BulkMemberActionsService::readableRole(" Vice President "), "Vice President");
    EXPECT_EQ(BulkMemberActionsService::readableRole("event_lead"), "Event Lead");
    EXPECT_EQ(BulkMemberActionsService::readableRole("association administration"),
              "Association administration");
    EXPECT_TRUE(BulkMemberActionsService::isAssocAdminRole(" Association Administrator"));
    EXPECT_FALSE(BulkMemberActionsService::isAssocAdminRole("president"));
    struct Case {
        Action action;
        QStringList names;
        const char *text;
    };
    // The lists run from one to four names because the wording changes with the number: two are
    // joined by a comma, three get a final "and", and from the fourth case on view the names give
    // way to a count.
    const Case cases[] = {
        {Action::deactivate, {"A B"}, "Ada marked A B as inactive."},
        {Action::reactivate, {"A", "B"}, "Ada reactivated A, B."},
        {Action::exportCsv, {"A", "B", "C"}, "Ada exported A, B, and C as CSV."},
        {Action::delete_, {"A", "B", "C", "D"}, "Ada deleted 4 members from the association."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BulkMemberActionsService::activityDescription(c.action, "Ada", c.names), c.text);
}

TEST(BulkMemberActionsTest, ServiceRefusesAnyoneButAnAdministrator) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);
    try {
        // The exception thrown inside the service has to come out through await. If the call
        // returns normally, the next line records the failure.
        await(BulkMemberActionsService().fetchMembersForBulkActions({}));
        ADD_FAILURE() << "a member was served";
    } catch (const BulkMemberActionsException &e) {
        EXPECT_STREQ(e.what(), "Only Association Administrators can perform bulk member actions.");
        // The page recognises the error by its text, so rewording the message in the service means
        // changing this mapping as well.
        EXPECT_EQ(BulkMembersActionsPage::_friendlyError(QString::fromUtf8(e.what())),
                  "Only Association Administrators can use bulk member actions.");
    }
}

// The page ------------------------------------------------------------------------------------

namespace {

// Holds the page by its own type next to the general View, so that tests can ask for its
// selection, members and banner state directly.
struct BulkView : View {
    BulkMembersActionsPage *page;
    explicit BulkView(BulkMembersActionsPage *p = new BulkMembersActionsPage)
        : View(p)
        , page(p) {}
    // Rows are told apart by their memberId property, and hidden ones are passed over. While the
    // member has no visible row the result is null, which lets tests wait on this call until the
    // list has loaded.
    QCheckBox *checkOf(const QString &memberId) const {
        for (QWidget *row : navigator->findChildren<QWidget *>("bulkMemberRow"))
            if (row->isVisible() && row->property("memberId").toString() == memberId)
                return row->findChild<QCheckBox *>("bulkMemberCheck");
        return nullptr;
    }
    // An empty string stands for no visible banner.
    QString banner() const {
        auto *l = visible<QLabel>("bulkBannerText");
        return l ? l->text() : QString();
    }
};

} // namespace

TEST(BulkMembersActionsPageTest, SelectsReviewsAndDeactivatesWithTheBanner) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    BulkView view;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.checkOf(t.member.id) != nullptr; }, 10000));
    EXPECT_FALSE(view.checkOf(t.admin.id)->isEnabled());
    EXPECT_EQ(view.visible("bulkActionBar"), nullptr);
    view.click("bulkSelectVisible");
    // Three of the four members: the administrator's own row has a disabled checkbox and is left
    // out when all visible rows are selected.
    EXPECT_EQ(view.page->selection().size(), 3);
    EXPECT_EQ(view.visible<QPushButton>("bulkSelectVisible")->text(), "Clear visible");
    view.click("bulkSelectVisible");
    EXPECT_TRUE(view.page->selection().isEmpty());
    view.checkOf(t.member.id)->click();
    ASSERT_TRUE(view.waitFor("bulkActionBar"));

    view.click("bulkDeactivate");
    ASSERT_TRUE(view.waitFor("bulkReviewSheet"));
    auto *confirm = view.visible<QPushButton>("reviewConfirm");
    // The confirm button stays disabled until the checkbox in the sheet is ticked.
    EXPECT_FALSE(confirm->isEnabled());
    view.visible<QCheckBox>("reviewConfirmCheck")->click();
    EXPECT_TRUE(confirm->isEnabled());
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.banner().isEmpty(); }, 10000));
    EXPECT_TRUE(view.banner().endsWith(" marked 1 member as inactive."));
    EXPECT_FALSE(view.page->bannerIsError());
    // A successful action empties the selection, and with it the action bar goes, which the next
    // step waits for.
    EXPECT_TRUE(view.page->selection().isEmpty());

    // Every selected member blocked: no sheet, the first warning in red.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.page->members().size() == 4 && !view.visible("bulkActionBar"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.checkOf(t.member.id) != nullptr; }, 10000));
    // This member has just been made inactive, so selecting it again for deactivation leaves
    // nobody eligible.
    view.checkOf(t.member.id)->click();
    ASSERT_TRUE(view.waitFor("bulkDeactivate"));
    // The bar can be visible while its button is still disabled, and a disabled button ignores
    // clicks, so the test waits for both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.visible<QPushButton>("bulkDeactivate")->isEnabled(); }, 10000));
    view.click("bulkDeactivate");
    // The first warning is the closing note; the member's own reason shows in the review only.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.banner().startsWith("Marking members inactive is reversible."); }, 10000))
        << view.banner().toStdString();
    EXPECT_EQ(view.visible("bulkReviewSheet"), nullptr);
    EXPECT_TRUE(view.page->bannerIsError());
}

TEST(BulkMembersActionsPageTest, ARowTapTogglesItsMemberButNeverTheOwnRow) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    BulkView view;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.checkOf(t.member.id) != nullptr; }, 10000));
    // The tapped widget is the checkbox's direct parent, which must be the row itself. The
    // checkbox is looked up anew on each tap instead of being kept, so the helper does not depend
    // on a row surviving a change of selection.
    const auto tapRow = [&](const QString &memberId) {
        QWidget *row = view.checkOf(memberId)->parentWidget();
        // On the row's empty right-hand side, away from the checkbox.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 8, row->height() / 2));
        QApplication::processEvents();
    };
    tapRow(t.member.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page->selection().size() == 1; }, 2000));
    EXPECT_EQ(view.page->selection(), QStringList{t.member.id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.checkOf(t.member.id) != nullptr; }, 2000));
    EXPECT_TRUE(view.checkOf(t.member.id)->isChecked());
    // The own row is tapped while the member is still selected. Had it joined, the next tap would
    // leave the administrator behind and the selection would never become empty.
    tapRow(t.admin.id);
    tapRow(t.member.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page->selection().isEmpty(); }, 2000))
        << "the second tap clears it; the own row never joins";

    // The summary: one row of five from 1024 px; narrower, the counts scroll sideways.
    EXPECT_EQ(view.visible("bulkSummaryStrip"), nullptr);
    view.navigator->resize(900, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.visible("bulkSummaryStrip") != nullptr; }, 2000));
    view.navigator->resize(1440, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.visible("bulkSummaryStrip") == nullptr; }, 2000));
}

TEST(BulkMembersActionsPageTest, FiltersArePinnedWithTheToolbarOnlyOnWideWindows) {
    // The widths lie on either side of each limit: 920 and 919 for pinning the filters, 560 and
    // 559 for the lowest header.
    const struct {
        int width;
        bool filtersPinned;
        int extent;
    } cases[] = {{1280, true, 176},
                 {920, true, 176},
                 {919, false, 116},
                 {560, false, 116},
                 {559, false, 98}};
    // Nobody signs in here, as the layout is checked without any members.
    BulkView view;
    for (const auto &c : cases) {
        view.navigator->resize(c.width, 900);
        QApplication::processEvents();
        QWidget *pinned = view.navigator->findChild<QWidget *>("bulkPinnedHeader");
        // The search starts at the navigator because the filters change parents: they sit in the
        // pinned header on wide windows and elsewhere on narrow ones.
        QWidget *filters = view.navigator->findChild<QWidget *>("bulkFilters");
        ASSERT_TRUE(pinned && filters);
        EXPECT_EQ(filters->parentWidget() == pinned, c.filtersPinned) << c.width;
        EXPECT_EQ(pinned->height(), c.extent) << c.width;
        // The height computed by the page must match the height the header really has, so both are
        // held to the same number.
        EXPECT_EQ(BulkMembersActionsPage::_pinnedHeaderExtent(c.width), c.extent);
    }
}

// The selection toolbar wraps from 920 px and the action buttons, aligned right, from 760 px;
// narrower, each keeps one line that scrolls sideways. Either way every control keeps its full
// size, none overlaps another and the page fits the window.
TEST(BulkMembersActionsPageTest, ToolbarAndActionsWrapOrScrollByWidth) {
    const struct {
        int width;
        bool toolbarWraps;
        bool actionsWrap;
    } cases[] = {{1440, true, true}, {920, true, true},   {919, false, true},
                 {760, false, true}, {759, false, false}, {420, false, false}};
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    BulkView view;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.checkOf(t.member.id) != nullptr; }, 10000));
    // The action bar appears only with a selection, so all visible members are selected before its
    // buttons are measured.
    view.click("bulkSelectVisible");
    ASSERT_TRUE(view.waitFor("bulkActionBar"));
    const QStringList toolbar{"bulkSelectedCount", "bulkSelectVisible", "bulkClearSelection"};
    const QStringList actions{"bulkDeactivate", "bulkReactivate", "bulkExport", "bulkDelete",
                              "bulkClear"};
    for (const auto &c : cases) {
        view.navigator->resize(c.width, 900);
        QApplication::processEvents();
        const std::string at = std::to_string(c.width) + " px";
        // A larger minimum width would mean that the content no longer fits the window at this
        // size.
        EXPECT_LE(view.page->minimumSizeHint().width(), c.width) << at;
        // The strip is the scrolling form, so its absence is what shows that the controls wrap.
        EXPECT_EQ(view.visible("bulkToolbarStrip") == nullptr, c.toolbarWraps) << at;
        EXPECT_EQ(view.visible("bulkActionsStrip") == nullptr, c.actionsWrap) << at;
        for (const QStringList &names : {toolbar, actions}) {
            QList<QRect> placed;
            for (const QString &name : names) {
                QWidget *w = view.visible(name);
                ASSERT_NE(w, nullptr) << at << " " << name.toStdString();
                EXPECT_GE(w->width(), w->sizeHint().width()) << at << " " << name.toStdString();
                // The controls may have different parents, so their rectangles are brought into
                // the page's coordinates before they are compared.
                const QRect r(w->mapTo(view.page, QPoint(0, 0)), w->size());
                // Comparing with those placed earlier covers each pair once.
                for (const QRect &other : std::as_const(placed))
                    EXPECT_FALSE(r.intersects(other)) << at << " " << name.toStdString();
                placed.append(r);
            }
            const bool wraps = names == toolbar ? c.toolbarWraps : c.actionsWrap;
            // A line that scrolls may run past the window's edge, so the margin is checked for
            // wrapped controls alone.
            if (wraps) {
                for (const QRect &r : std::as_const(placed))
                    EXPECT_LE(r.right(), c.width - 24) << at << " inside the window's margin";
            }
        }
        if (c.actionsWrap) {
            const QRect last(view.visible("bulkClear")->mapTo(view.page, QPoint(0, 0)),
                             view.visible("bulkClear")->size());
            // QRect::right() is left + width - 1, so an edge 24 px from the window's side reads as
            // width - 25: 895 at 920 px. Two pixels either way are accepted.
            EXPECT_NEAR(last.right(), c.width - 25, 2) << at << " aligned right";
        }
    }
}

TEST(BulkMembersActionsPageTest, DeleteNeedsTheWordAndTheSnapshotServesTheSameUserOnly) {
    // Deletion is decided by the typed word: an incomplete one fails even with the box ticked, and
    // the full one passes without it, in lower case and with blanks around it. For reactivation
    // the word does not replace the tick.
    EXPECT_FALSE(BulkMembersActionsPage::_canSubmit(Action::delete_, true, "delet"));
    EXPECT_TRUE(BulkMembersActionsPage::_canSubmit(Action::delete_, false, " delete "));
    EXPECT_FALSE(BulkMembersActionsPage::_canSubmit(Action::reactivate, false, "DELETE"));

    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    {
        ShellSession session;
        session.signIn(a.admin);
        BulkView first;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first.page->members().isEmpty(); }, 10000));
        // The second view opens under the same session and is checked without waiting, so its four
        // members must come from what the first one loaded.
        BulkView again;
        EXPECT_FALSE(again.page->isFirstLoadRunning());
        EXPECT_EQ(again.page->members().size(), 4);
    }
    ShellSession session;
    session.signIn(b.admin);
    BulkView other;
    // Another user's view has to start with a load of its own, although members were loaded
    // earlier in the same process.
    EXPECT_TRUE(other.page->isFirstLoadRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other.page->members().isEmpty(); }, 10000));
    for (const BulkMemberRecord &r : other.page->members())
        EXPECT_NE(r.id, a.member.id);
}
