// A vote's details page on the local backend: a member casting and changing a ballot and its
// refusals, the error panel, the managers' lifecycle actions with their failure bars, the
// breakpoints, the results preview by the visibility rule, the audit timeline, export, share,
// the voter list, editing and the rerun of a tie.
#include "app/backend/coro_test_util.h"
#include "app/features/voting_page_fixture.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/voting/pages/vote_results_page.h"
#include "features/voting/voting.h"
#include "features/voting/widgets/vote_details_widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeEdit>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// Drives the page from outside: a test writes rows through adminSql, signs a member in, lets
// open() push the page, then clicks widgets found by object name and compares the screen with the
// stored rows. The page, the session and the navigator are shared by the helpers. Rows written
// after open() do not reach the page until reread(), a retry or an action of its own makes it read
// again, and some tests rely on that gap.
class VoteDetailsPageTest : public VotingPageFixture {
protected:
    void SetUp() override {
        // Re-reads come from the test's invalidations, not from a clock racing its clicks.
        previousTick = votingClockTickInterval;
        // This is a global, so it has to be long before the base SetUp runs code that may read it,
        // and the earlier value is kept for TearDown to put back.
        votingClockTickInterval = std::chrono::hours(1);
        VotingPageFixture::SetUp();
    }
    // The order matters: pending reads finish first, then the base fixture takes its state down,
    // and last the global interval returns to its old value for the next test.
    void TearDown() override {
        // A re-read still on its way when the test ends would outlive the scope it reports to.
        auto &scope = core::ProviderScope::root();
        for (const VoteDetailsKey &key : opened) {
            // A key whose provider the scope no longer holds has no read to wait for, so it is
            // passed over before read() is called on it.
            if (!scope.contains(voteDetailsProvider(key)))
                continue;
            // An expectation and not an assertion: a read that hangs is reported, yet the
            // remaining keys, the base TearDown and the restored interval still get their turn.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !scope.read(voteDetailsProvider(key)).isLoading(); }, 10000));
        }
        VotingPageFixture::TearDown();
        votingClockTickInterval = previousTick;
    }

    // A vote of `t` (formal vote, single choice, open since 2020 until 2090) with options.
    QString vote(const TestTenant &t, const char *title, const char *status,
                 const QByteArray &extra = {}, QStringList options = {"Yes", "No", "Abstain"}) {
        // Status and time window are written independently, so a vote seeded as "closed" or
        // "draft" still goes in with a start in 2020 and an end in 2090. A test that needs other
        // times passes them in `extra`.
        const QString id =
            adminSql("insert into public.votes (association_id, title, status, audience, type, "
                     "option_mode, start_at, end_at, created_by) values ($1, $2, $3, "
                     "'allMembers', 'formalVote', 'singleChoice', '2020-01-01T00:00:00Z', "
                     "'2090-01-01T00:00:00Z', $4) returning id",
                     {t.associationId.toUtf8(), title, status, t.secretary.id.toUtf8()})
                .value();
        // `extra` is the bare assignment list of an update, such as "allow_vote_editing = true",
        // joined into the SQL text and not bound as a parameter. Running after the insert, it can
        // replace any default set above, as the election test does with type and audience.
        if (!extra.isEmpty()) {
            EXPECT_TRUE(
                adminSql("update public.votes set " + extra + " where id = $1", {id.toUtf8()}).ok);
        }
        // order_index counts from 0 in list order: Yes 0, No 1, Abstain 2. An empty list adds no
        // options, which is what an election needs.
        for (int i = 0; i < options.size(); ++i)
            adminSql("insert into public.vote_options (association_id, vote_id, label, "
                     "order_index) values ($1, $2, $3, $4)",
                     {t.associationId.toUtf8(), id.toUtf8(), options[i].toUtf8(),
                      QByteArray::number(i)});
        return id;
    }
    // Matches by label within one vote, so the labels of a vote must differ for the answer to be
    // definite.
    static QString optionId(const QString &voteId, const char *label) {
        return adminSql("select id from public.vote_options where vote_id = $1 and label = $2",
                        {voteId.toUtf8(), label})
            .value();
    }
    // Stores a ballot behind the app's back, without its checks and without telling an open page.
    // The association is copied from the vote's own row, so an unknown vote id would select
    // nothing and insert nothing. The assertion ends only this helper; the calling test carries
    // on.
    static void ballot(const QString &voteId, const TestMember &voter, const char *label) {
        ASSERT_TRUE(adminSql("insert into public.vote_ballots (association_id, vote_id, "
                             "voter_user_id, selected_option_ids, responded_at) select "
                             "association_id, id, $2, array[$3::uuid], now() from public.votes "
                             "where id = $1",
                             {voteId.toUtf8(), voter.id.toUtf8(), optionId(voteId, label).toUtf8()})
                        .ok);
    }
    // Yields one label per chosen option per ballot, over all voters of the vote: a ballot with
    // two options gives two entries. Sorting is by label, so tap order cannot be read from it.
    static QStringList storedChoices(const QString &voteId) {
        QStringList out;
        for (const QStringList &row :
             adminSql("select o.label from public.vote_ballots b join public.vote_options o on "
                      "o.id = any(b.selected_option_ids) where b.vote_id = $1 order by o.label",
                      {voteId.toUtf8()})
                 .rows)
            out << row.first();
        return out;
    }

    // Returns once the page holds either its content or its error panel, so a vote the viewer may
    // not see does not run into the timeout. The key is recorded before the push, which lets
    // TearDown wait for the read even if this wait fails. The right member must be signed in
    // beforehand.
    VoteDetailsPage *open(MeetingsRole role, const QString &voteId) {
        auto *page = new VoteDetailsPage(role, voteId);
        opened.append({role, voteId});
        navigator->push(page);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return page->findChild<QWidget *>("voteDetailsContent") ||
                       page->findChild<QWidget *>("voteDetailsError");
            },
            10000));
        return page;
    }
    // Reads the vote again and waits until the page shows a content built after that read.
    void reread(VoteDetailsPage *page) {
        // A QPointer turns null when the old content is deleted. With a plain pointer, new content
        // allocated at the same address would look like the old one and the wait would run out.
        QPointer<QWidget> before = page->findChild<QWidget *>("voteDetailsContent");
        // The key is built from the page's own role and vote id, the same pair open() recorded, so
        // it is this page's provider that reads again.
        core::ProviderScope::root().invalidate(voteDetailsProvider({page->role(), page->voteId()}));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget *now = page->findChild<QWidget *>("voteDetailsContent");
                return (now && now != before) || page->findChild<QWidget *>("voteDetailsError");
            },
            10000));
    }
    // Hidden buttons count too, and the order is that of the widget tree; tests compare the whole
    // list, so moving a button fails them as surely as removing one.
    static QStringList labels(QWidget *page) {
        QStringList out;
        for (auto *b : page->findChildren<QPushButton *>("voteDetailsAction"))
            out << b->text();
        return out;
    }
    // The label must be on the page: otherwise null comes back, and the tests click the result
    // directly.
    static QPushButton *action(QWidget *page, const QString &label) {
        for (auto *b : page->findChildren<QPushButton *>("voteDetailsAction"))
            if (b->text() == label)
                return b;
        return nullptr;
    }
    // Collects labels at any depth, hidden ones included. Tests also use an empty list as proof
    // that a part of the page was not built.
    static QStringList texts(QWidget *root, const char *name) {
        QStringList out;
        for (auto *l : root->findChildren<QLabel *>(name))
            out << l->text();
        return out;
    }
    static QStringList allTexts(QWidget *root) {
        QStringList out;
        for (auto *l : root->findChildren<QLabel *>())
            out << l->text();
        return out;
    }
    // Looks under the navigator, where dialogs, sheets and pickers are found, and not under the
    // page. After ten seconds without a match it records a failure and returns null, so callers
    // still have to assert before using the pointer.
    template<class W = QWidget> W *popup(const char *name) {
        W *found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = navigator->findChild<W *>(name)) != nullptr; },
                             10000))
            ADD_FAILURE() << "no popup " << name;
        return found;
    }
    // Waits for the snack bar on screen to read `text`, then dismisses it.
    bool snack(const QString &text) {
        const bool seen = QTest::qWaitFor(
            [&] {
                // With no bar on screen the cast of a null pointer gives null, so the wait simply
                // goes on.
                auto *l = qobject_cast<QLabel *>(navigator->currentSnackBar());
                return l && l->text() == text;
            },
            15000);
        if (!seen)
            if (auto *l = qobject_cast<QLabel *>(navigator->currentSnackBar()))
                ADD_FAILURE() << "snack bar: " << l->text().toStdString();
        // Cleared after a miss as well. Otherwise a later wait for the same text, such as the
        // second "Your vote has been recorded." in the first test, could be met by the old bar.
        navigator->clearSnackBars();
        return seen;
    }
    // Pending events run first so that cards redrawn by an earlier tap are in place. Visibility is
    // judged relative to the page, which passes over cards hidden for replacement.
    void tapOption(QWidget *page, const QString &id) {
        QApplication::processEvents();
        for (auto *card : page->findChildren<VotingChoiceCard *>("votingChoiceCard"))
            if (card->isVisibleTo(page) && card->property("optionId").toString() == id) {
                // A tap can redraw the ballot, and the events processed next may delete cards that
                // are still in the list, so the function returns here and does not continue the
                // loop.
                QTest::mouseClick(card, Qt::LeftButton);
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no card " << id.toStdString();
    }
    // Null means that the page offers no way to vote, which tests check as a result in its own
    // right. Fetch the button anew after each change and do not keep the pointer.
    QPushButton *submitButton(QWidget *page) {
        // The one drawn last: an old ballot is hidden and deleted at the next turn, a new one
        // shown at the next turn.
        QApplication::processEvents();
        for (auto *b : page->findChildren<QPushButton *>("voteSubmitButton"))
            if (b->isVisibleTo(page))
                return b;
        return nullptr;
    }
    // A failed assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test too.
    void confirm() {
        QWidget *dialog = popup("voteConfirmDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton *>("voteConfirmOk")->click();
    }

    std::chrono::milliseconds previousTick{};
    // Gets an entry per open() call and loses none when a page is popped, because a popped page's
    // read may still be running. A repeated key merely gets checked twice.
    QList<VoteDetailsKey> opened;
};

} // namespace

// Goes through the whole life of a ballot: first submission, the button turning to an update, a
// fresh page that starts from the stored choice, and the replacement. Both the ballot row and the
// audit log are checked, since the screen alone would not show a second row.
TEST_F(VoteDetailsPageTest, AMemberCastsThenChangesTheirBallotPrimedFromTheStoredOne) {
    const TestTenant t = createTenant();
    const QString id = vote(t, "Roof repair", "active", "allow_vote_editing = true");
    session.signIn(t.member);
    VoteDetailsPage *page = open(MeetingsRole::member, id);
    ASSERT_NE(submitButton(page), nullptr);
    EXPECT_EQ(submitButton(page)->text(), "Submit my vote");
    EXPECT_TRUE(texts(page, "voteResultsHidden").size() == 1) << "visible after close";
    EXPECT_TRUE(page->findChildren<QLabel *>("votingChoiceCount").isEmpty());

    const QString yes = optionId(id, "Yes"), no = optionId(id, "No");
    // Traced: Yes selects Yes, No replaces it, and the second tap on No leaves No selected. With
    // multiple choice that second tap would have removed it.
    tapOption(page, yes);
    tapOption(page, no);
    tapOption(page, no);
    EXPECT_EQ(page->optionSelection(), QStringList{no}) << "single choice keeps the last tap";
    submitButton(page)->click();
    ASSERT_NO_FATAL_FAILURE(confirm());
    EXPECT_TRUE(snack("Your vote has been recorded."));
    // The snack bar can appear before the page has read the vote again, so the new caption is
    // waited for separately.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return submitButton(page) && submitButton(page)->text() == "Update my vote"; },
        10000));
    EXPECT_EQ(storedChoices(id), QStringList{"No"});

    // A new page primes the ballot from the stored response; an update replaces it in place.
    navigator->pop();
    page = open(MeetingsRole::member, id);
    EXPECT_EQ(page->optionSelection(), QStringList{no});
    tapOption(page, optionId(id, "Abstain"));
    submitButton(page)->click();
    // Done by hand instead of with confirm(), because the message has to be read while the dialog
    // is still open.
    QWidget *dialog = popup("voteConfirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(texts(dialog, "voteConfirmMessage"),
              QStringList{"Submit your updated response for this governance item?"});
    dialog->findChild<QPushButton *>("voteConfirmOk")->click();
    EXPECT_TRUE(snack("Your vote has been recorded."));
    EXPECT_EQ(storedChoices(id), QStringList{"Abstain"});
    // The actions are joined in order of time, so an extra entry, a missing one or a swapped pair
    // all change the string.
    EXPECT_EQ(adminSql("select string_agg(action, ',' order by created_at) from "
                       "public.vote_audit_logs where vote_id = $1",
                       {id.toUtf8()})
                  .value(),
              "voted,updated_vote");
}

// Works through five situations, each with a vote of its own so that no ballot or selection
// carries over: locked after voting, refused on submission, cancelled, nothing chosen and not in
// the audience. The cancelled case alone reuses the page of the refused one.
TEST_F(VoteDetailsPageTest, RefusalsShowTheirTextAndAVoteOutOfReachShowsTheErrorPanel) {
    const TestTenant t = createTenant();
    const QString locked = vote(t, "Locked", "active");
    ballot(locked, t.member, "Yes");
    session.signIn(t.member);
    VoteDetailsPage *page = open(MeetingsRole::member, locked);
    // Editing is off: no button offers a change that would be refused, the notice says why
    // and the cards take no taps.
    EXPECT_EQ(submitButton(page), nullptr);
    EXPECT_EQ(texts(page, "voteBallotNotice"),
              QStringList{"Your vote has already been captured for this governance item."});
    EXPECT_TRUE(allTexts(page).contains("Locked after submission"));
    const QString yes = optionId(locked, "Yes");
    EXPECT_EQ(page->optionSelection(), QStringList{yes});
    // The card is still there and receives the click; what must hold is that the selection does
    // not move from Yes.
    tapOption(page, optionId(locked, "No"));
    EXPECT_EQ(page->optionSelection(), QStringList{yes});

    // A ballot stored from elsewhere after the page was drawn: the refusal explains.
    const QString late = vote(t, "Locked too", "active");
    navigator->pop();
    page = open(MeetingsRole::member, late);
    ASSERT_NE(submitButton(page), nullptr);
    EXPECT_EQ(submitButton(page)->text(), "Submit my vote");
    // No reread() follows on purpose: the page has to keep offering a first submission for the
    // refusal to come from the backend.
    ballot(late, t.member, "Yes");
    tapOption(page, optionId(late, "No"));
    submitButton(page)->click();
    ASSERT_NO_FATAL_FAILURE(confirm());
    EXPECT_TRUE(snack("Unable to submit your vote. Exception: Your vote has already been "
                      "submitted."));
    EXPECT_EQ(storedChoices(late), QStringList{"Yes"});
    // The submitting state has to end after a failure as well, because the cancel step below
    // presses the button on this same page again.
    EXPECT_FALSE(page->isSubmitting());

    // "Cancel" in the confirmation sends nothing.
    ASSERT_NE(submitButton(page), nullptr);
    submitButton(page)->click();
    QWidget *dialog = popup("voteConfirmDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton *>("voteConfirmCancel")->click();
    // A bar that should not appear cannot be waited for, so a wrong one gets 200 ms to show up.
    // The earlier bar was cleared by snack(), so a null here means no new one.
    QTest::qWait(200);
    EXPECT_EQ(navigator->currentSnackBar(), nullptr);

    // Nothing chosen: said at once, before any confirmation, and sent nowhere.
    const QString empty = vote(t, "Nothing chosen", "active");
    navigator->pop();
    page = open(MeetingsRole::member, empty);
    ASSERT_TRUE(page->optionSelection().isEmpty());
    ASSERT_NE(submitButton(page), nullptr);
    submitButton(page)->click();
    QApplication::processEvents();
    // The search covers the whole navigator, so the dialog cancelled in the step before must be
    // gone by now as well.
    EXPECT_EQ(navigator->findChild<QWidget *>("voteConfirmDialog"), nullptr);
    EXPECT_TRUE(snack("Please select at least one option."));
    EXPECT_TRUE(storedChoices(empty).isEmpty());

    // Executives only: the member gets the error panel, with its retry.
    const QString board = vote(t, "Board only", "active", "audience = 'executivesOnly'");
    navigator->pop();
    page = open(MeetingsRole::member, board);
    ASSERT_NE(page->findChild<QWidget *>("voteDetailsError"), nullptr);
    EXPECT_TRUE(allTexts(page).contains("Governance item unavailable"));
    // Opened to everyone, "Try again" shows it.
    adminSql("update public.votes set audience = 'allMembers' where id = $1", {board.toUtf8()});
    auto *retry = page->findChild<QPushButton *>("voteDetailsRetry");
    ASSERT_NE(retry, nullptr);
    // The click alone has to trigger the new read; calling reread() here would hide a retry button
    // that does nothing.
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->findChild<QWidget *>("voteDetailsContent") != nullptr; }, 10000));
    EXPECT_EQ(page->findChild<QWidget *>("voteDetailsError"), nullptr);
}

// Follows one vote through the secretary's actions: copy, close, and then the same buttons against
// a row that has been deleted. The deletion comes last because the earlier steps need the vote.
TEST_F(VoteDetailsPageTest, ManagersCloseDuplicateAndGetARedBarWhenAnActionFails) {
    const TestTenant t = createTenant();
    const QString id = vote(t, "Annual budget", "active", "result_visibility = 'adminOnly'");
    ballot(id, t.member, "Yes");
    session.signIn(t.secretary);
    VoteDetailsPage *page = open(MeetingsRole::secretary, id);
    EXPECT_EQ(labels(page), (QStringList{"Edit", "Duplicate", "Cancel", "Close now", "Share",
                                         "Export results", "View voter list"}));
    EXPECT_EQ(texts(page, "voteBallotNotice").size(), 0) << "the secretary is eligible";
    EXPECT_FALSE(page->findChildren<QLabel *>("votingChoiceCount").isEmpty())
        << "managers see counts";

    action(page, "Duplicate")->click();
    EXPECT_TRUE(snack("Governance item duplicated."));
    // Packs status, length in hours and number of options into one string. The source runs from
    // 2020 to 2090, so 48 shows that the copy gets a two-day window of its own, while its three
    // options are carried over.
    EXPECT_EQ(adminSql("select status || '|' || round(extract(epoch from end_at - start_at) / "
                       "3600) || '|' || (select count(*) from public.vote_options o where "
                       "o.vote_id = v.id) from public.votes v where association_id = $1 and "
                       "title = 'Annual budget Copy'",
                       {t.associationId.toUtf8()})
                  .value(),
              "draft|48|3");

    action(page, "Close now")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return texts(page, "voteStatusBadge") == QStringList{"Closed"}; }, 10000));
    // Read after the badge has changed, so the closing is already stored. Three result rows for
    // three options, though only Yes has a ballot: options without votes are recorded too.
    EXPECT_EQ(adminSql("select v.status || '|' || (v.closed_at is not null) || '|' || "
                       "(select count(*) from public.vote_results r where r.vote_id = v.id) "
                       "from public.votes v where id = $1",
                       {id.toUtf8()})
                  .value(),
              "closed|true|3");
    EXPECT_FALSE(labels(page).contains("Close now"));
    EXPECT_TRUE(page->findChildren<QLabel *>("voteCountdownChip").isEmpty());

    // The vote goes from under the page: the action reports it and nothing else changes.
    adminSql("delete from public.votes where id = $1", {id.toUtf8()});
    // The page has not read the vote again since the deletion, so its buttons are still there to
    // press. Each snack() clears its bar before the next action, which keeps the four messages
    // apart.
    action(page, "Cancel")->click();
    EXPECT_TRUE(snack("Unable to update governance item. Exception: Vote not found."));
    action(page, "Duplicate")->click();
    EXPECT_TRUE(snack("Unable to duplicate governance item. Exception: Vote not found."));
    action(page, "Share")->click();
    EXPECT_TRUE(snack("Unable to share governance item. Exception: Vote not found."));
    action(page, "Export results")->click();
    EXPECT_TRUE(snack("Unable to export results. Exception: Vote not found."));
}

TEST_F(VoteDetailsPageTest, BreakpointsStackPairsBelow760AndCompactActionRowsBelow1200) {
    const TestTenant t = createTenant();
    const QString id = vote(t, "Widths", "active");
    ballot(id, t.member, "No");
    session.signIn(t.secretary);
    VoteDetailsPage *page = open(MeetingsRole::secretary, id);
    struct Case {
        int width;
        QBoxLayout::Direction pairs;
        int actionRows; // 0: one wrapping row
    };
    // Takes the last width below and the first width at each limit: 759 and 760 for the pairs,
    // 1199 and 1200 for the actions. A limit moved by one pixel fails one of the rows.
    for (const Case &c : QList<Case>{{759, QBoxLayout::TopToBottom, 5},
                                     {760, QBoxLayout::LeftToRight, 5},
                                     {1199, QBoxLayout::LeftToRight, 5},
                                     {1200, QBoxLayout::LeftToRight, 0}}) {
        navigator->resize(c.width, 900);
        QApplication::processEvents();
        // Looked up again for each width, since a resize may replace the layouts and leave earlier
        // pointers dangling.
        auto *pair = page->findChild<QBoxLayout *>("voteDetailsPair");
        ASSERT_NE(pair, nullptr) << c.width;
        EXPECT_EQ(pair->direction(), c.pairs) << c.width;
        auto *actions = page->findChild<QWidget *>("voteDetailsActions");
        // The cast doubles as the test for the compact form: a wide page uses another kind of
        // layout, so the pointer is null and the row count below is taken as 0.
        auto *rows = qobject_cast<QVBoxLayout *>(actions->layout());
        EXPECT_EQ(rows ? rows->count() : 0, c.actionRows) << c.width;
        if (rows) {
            // "Edit" and "Duplicate" share the first row, their widths by label length.
            auto *first = qobject_cast<QHBoxLayout *>(rows->itemAt(0)->layout());
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->count(), 2);
            // Both numbers fit label length plus ten: "Edit" has 4 letters and gives 14,
            // "Duplicate" has 9 and gives 19.
            EXPECT_EQ(first->stretch(0), 14);
            EXPECT_EQ(first->stretch(1), 19);
        }
        EXPECT_EQ(labels(page).size(), 7) << "no button differs between the layouts";
    }
}

TEST_F(VoteDetailsPageTest, ResultsPreviewFollowsVisibilityAndTheTimelineShowsTheNewestEight) {
    const TestTenant t = createTenant();
    const QString id = vote(t, "Picnic", "active");
    ballot(id, t.member, "Yes");
    ballot(id, t.treasurer, "No");
    // Entry i is dated 10 - i minutes back: Entry 1 is nine minutes old and Entry 9 one minute.
    // Newest first and cut at eight, the list runs from Entry 9 to Entry 2.
    for (int i = 1; i <= 9; ++i)
        adminSql("insert into public.vote_audit_logs (association_id, vote_id, actor_name, "
                 "action, description, severity, created_at) values ($1, $2, 'Ada', 'updated', "
                 "$3, $4, now() - make_interval(mins => $5::int))",
                 {t.associationId.toUtf8(), id.toUtf8(), "Entry " + QByteArray::number(i),
                  i == 1 ? "success" : "info", QByteArray::number(10 - i)});
    session.signIn(t.member);
    VoteDetailsPage *page = open(MeetingsRole::member, id);
    EXPECT_EQ(texts(page, "voteResultsHidden").size(), 1);
    EXPECT_EQ(page->findChild<QPushButton *>("voteOpenResultsButton"), nullptr);
    // The list is exact, so it also shows that a member has no export while the vote is open; that
    // action is expected further down, once the vote is closed.
    EXPECT_EQ(labels(page), (QStringList{"Share", "View voter list"}));
    const QStringList audit = texts(page, "voteAuditDescription");
    ASSERT_EQ(audit.size(), 8);
    EXPECT_EQ(audit.first(), "Entry 9");
    EXPECT_EQ(audit.last(), "Entry 2") << "the oldest of nine is left out";

    // Closed: the member now sees the outcome, a draw of one each, and no rerun button.
    adminSql("update public.votes set status = 'closed' where id = $1", {id.toUtf8()});
    reread(page);
    EXPECT_TRUE(texts(page, "voteResultsHidden").isEmpty());
    EXPECT_EQ(texts(page, "voteResultsHeading"), QStringList{"Draw detected"});
    EXPECT_EQ(texts(page, "voteWinnerLabel"), QStringList{"Draw between Yes and No"});
    EXPECT_EQ(page->findChild<QPushButton *>("voteConductAgainButton"), nullptr);
    EXPECT_TRUE(labels(page).contains("Export results"));

    // "Open full analytics" pushes the vote's results page in the viewer's role.
    page->findChild<QPushButton *>("voteOpenResultsButton")->click();
    VoteResultsPage *results = nullptr;
    // The predicate assigns `results` as it tests it: the cast stays null until a results page is
    // the navigator's current page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (results = qobject_cast<VoteResultsPage *>(navigator->currentPage())); },
        5000));
    EXPECT_EQ(results->voteId(), id);
    EXPECT_EQ(results->role(), MeetingsRole::member);
}

// The title contains quotes so that the export has something to escape, and the member gets a name
// for the voter list to show.
TEST_F(VoteDetailsPageTest, ExportShareAndTheVoterListShowTheirTexts) {
    const TestTenant t = createTenant();
    adminSql("update public.users set first_name = 'Mo', last_name = 'Member' where id = $1",
             {t.member.id.toUtf8()});
    const QString id = vote(t, "Say \"yes\"", "closed");
    ballot(id, t.member, "Yes");
    session.signIn(t.secretary);
    // The document is tied to the vote by its description alone, which carries "vote:" and the id;
    // no column of this insert refers to the vote.
    adminSql("insert into public.documents (association_id, title, description, file_name, "
             "file_size, file_url) values ($1, 'Decision pack', $2, 'pack.pdf', 2048, 'x')",
             {t.associationId.toUtf8(), ("Background for vote:" + id).toUtf8()});
    VoteDetailsPage *page = open(MeetingsRole::secretary, id);
    EXPECT_EQ(texts(page, "voteAttachmentTitle"), QStringList{"Decision pack"});
    // 2048 bytes divided by 1024 give 2.0 KB.
    EXPECT_EQ(texts(page, "voteAttachmentMeta"), QStringList{"pack.pdf • 2.0 KB"});

    action(page, "Export results")->click();
    QWidget *exported = popup("voteExportDialog");
    ASSERT_NE(exported, nullptr);
    const QString csv = exported->findChild<QPlainTextEdit *>("voteExportText")->toPlainText();
    // The title is wrapped in quotes and its inner ones are doubled, as CSV requires. Turnout is a
    // count, not a share: one ballot among four eligible voters reads 4,1. A blank line parts the
    // summary from the options, and options without votes are listed with 0.
    EXPECT_EQ(csv, "title,type,status,eligible_voters,turnout\n"
                   "\"Say \"\"yes\"\"\",\"Formal Vote\",\"Closed\",4,1\n\n"
                   "option,votes\n\"Yes\",1\n\"No\",0\n\"Abstain\",0\n");
    // The preview's only action closes it.
    QStringList actions;
    for (auto *b : exported->findChildren<QPushButton *>())
        if (b->isVisibleTo(exported))
            actions << b->text();
    EXPECT_EQ(actions, QStringList{"Close"});

    action(page, "Share")->click();
    QWidget *shared = popup("voteShareDialog");
    ASSERT_NE(shared, nullptr);
    // value(0) gives an empty string when the label is absent; splitting that yields one line, so
    // the size check fails cleanly before any index is used.
    const QStringList lines = texts(shared, "voteShareText").value(0).split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Say \"yes\"", "Formal Vote", "Status: Closed"}));
    EXPECT_TRUE(QRegularExpression("^Starts: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")
                    .match(lines[3])
                    .hasMatch())
        << lines[3].toStdString();
    shared->findChild<QPushButton *>("voteDialogClose")->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !navigator->findChild<QWidget *>("voteShareDialog"); }, 5000));

    action(page, "View voter list")->click();
    QWidget *sheet = popup("voteVoterListSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(texts(sheet, "voteVoterName"), QStringList{"Mo Member"});
    EXPECT_EQ(texts(sheet, "voteVoterTime").size(), 1);
    // The ballot chose Yes, so that text on any label of the sheet would give the choice away.
    for (QLabel *l : sheet->findChildren<QLabel *>())
        EXPECT_NE(l->text(), "Yes") << "who took part, never what they chose";
}

TEST_F(VoteDetailsPageTest, EditOpensTheBuilderOnTheVotesZoneAndATieOnAClosedVoteReruns) {
    const TestTenant t = createTenant();
    const QString id =
        vote(t, "Chair", "active", "timezone = 'Asia/Dubai', start_at = '2030-03-01T08:00:00Z'");
    session.signIn(t.secretary);
    VoteDetailsPage *page = open(MeetingsRole::secretary, id);
    action(page, "Edit")->click();
    CreateVotePage *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (editor = qobject_cast<CreateVotePage *>(navigator->currentPage())); }, 5000));
    EXPECT_EQ(editor->voteId().value_or(QString()), id);
    EXPECT_TRUE(editor->draft().publishImmediately);
    EXPECT_EQ(editor->draft().timezone, "Asia/Dubai");
    // Asia/Dubai is four hours ahead of UTC, so 08:00 becomes 12. An 8 here would mean that the
    // draft was filled in UTC.
    EXPECT_EQ(editor->draft().startAt.hour, 12) << "08:00 UTC on the vote's own clock";
    navigator->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentPage() == page; }, 5000));

    // Closed and tied: the manager schedules a rerun that clears the ballots.
    adminSql("update public.votes set status = 'closed', start_at = '2020-01-01T00:00:00Z', "
             "end_at = '2021-01-01T00:00:00Z' where id = $1",
             {id.toUtf8()});
    // One ballot each for Yes and No makes the tie. Both must be stored before the reread below,
    // or the page would have no draw to offer a rerun for.
    ballot(id, t.member, "Yes");
    ballot(id, t.treasurer, "No");
    reread(page);
    auto *again = page->findChild<QPushButton *>("voteConductAgainButton");
    ASSERT_NE(again, nullptr);
    again->click();
    QWidget *dialog = popup("voteRerunDialog");
    ASSERT_NE(dialog, nullptr);
    // A start picked past the end takes the end along; an end before the start blocks it.
    const QDate day = QDate::currentDate().addDays(3);
    // Goes through two dialogs in turn, first the date and then the time, which opens once the
    // date is accepted. An assertion that fails in here leaves the lambda only, not the test.
    auto pick = [&](const char *button, QDate date, QTime time) {
        dialog->findChild<QPushButton *>(button)->click();
        auto *calendar = popup<QCalendarWidget>("datePickerCalendar");
        ASSERT_NE(calendar, nullptr);
        calendar->setSelectedDate(date);
        navigator->findChild<QPushButton *>("datePickerOk")->click();
        auto *clock = popup<QTimeEdit>("voteRerunTimePicker");
        ASSERT_NE(clock, nullptr);
        clock->setTime(time);
        navigator->findChild<QPushButton *>("voteRerunTimeOk")->click();
        // The next call searches by the same names, so the old time dialog has to be gone or its
        // widgets could be found in place of the new ones.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !navigator->findChild<QWidget *>("voteRerunTimeDialog"); }, 5000));
        QApplication::processEvents();
    };
    pick("voteRerunStart", day, QTime(10, 30));
    EXPECT_EQ(dialog->findChild<QPushButton *>("voteRerunStart")->text(),
              "Start: " + day.toString("dd/MM/yyyy") + " 10:30");
    // The end was not picked: it moved to two hours after the new start, 10:30 to 12:30.
    EXPECT_EQ(dialog->findChild<QPushButton *>("voteRerunEnd")->text(),
              "End: " + day.toString("dd/MM/yyyy") + " 12:30");
    // 09:00 is before the 10:30 start on the same day. Unlike a late start, an early end is not
    // corrected for the user; it disables the schedule button.
    pick("voteRerunEnd", day, QTime(9, 0));
    EXPECT_FALSE(dialog->findChild<QPushButton *>("voteRerunSchedule")->isEnabled());
    dialog->findChild<QPushButton *>("voteRerunCancel")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !navigator->findChild<QWidget *>("voteRerunDialog"); }, 5000));
    EXPECT_EQ(adminSql("select count(*) from public.vote_ballots where vote_id = $1", {id.toUtf8()})
                  .value(),
              "2")
        << "a cancelled dialog changes nothing";

    page->findChild<QPushButton *>("voteConductAgainButton")->click();
    dialog = popup("voteRerunDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QPushButton *>("voteRerunStart")->text().startsWith("Start: "));
    EXPECT_TRUE(dialog->findChild<QPushButton *>("voteRerunEnd")->text().startsWith("End: "));
    auto *schedule = dialog->findChild<QPushButton *>("voteRerunSchedule");
    // The dialog is used without picking anything, so the times it proposes must be valid by
    // themselves.
    ASSERT_TRUE(schedule->isEnabled());
    schedule->click();
    EXPECT_TRUE(snack("Rerun scheduled successfully."));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return texts(page, "voteResultsHeading") == QStringList{"Awaiting first vote"}; },
        10000));
    // Reads status, ballots left and length in hours. The old window lasted a year, so 2 comes
    // from the times the dialog proposed, and 0 shows that both tied ballots were removed.
    EXPECT_EQ(adminSql("select v.status || '|' || (select count(*) from public.vote_ballots b "
                       "where b.vote_id = v.id) || '|' || round(extract(epoch from v.end_at - "
                       "v.start_at) / 3600) from public.votes v where id = $1",
                       {id.toUtf8()})
                  .value(),
              "scheduled|0|2");
    EXPECT_EQ(texts(page, "voteStatusBadge"), QStringList{"Scheduled"});
}

TEST_F(VoteDetailsPageTest, AnElectionStoresTheCandidatesTwiceAndOutsidersGetTheNotice) {
    const TestTenant t = createTenant();
    const QString id = vote(t, "Chair", "active",
                            "type = 'leadershipElection', vote_method = 'multipleWinners', "
                            "audience = 'selectedMembers'",
                            {});
    QStringList candidates;
    // The list's size is read before the new id is appended, so Ada Obi gets order_index 0 and Bo
    // Lee 1. The ids end up in the same order, which the index lookups below depend on.
    for (const char *name : {"Ada Obi", "Bo Lee"})
        candidates << adminSql("insert into public.vote_candidates (association_id, vote_id, "
                               "name, position_title, order_index) values ($1, $2, $3, 'Chair', "
                               "$4) returning id",
                               {t.associationId.toUtf8(), id.toUtf8(), name,
                                QByteArray::number(candidates.size())})
                          .value();
    // Picks the member alone. The secretary has no such row, which is what makes them an outsider
    // despite being a manager.
    adminSql("insert into public.vote_eligibility_rules (association_id, vote_id, "
             "selected_member_id) values ($1, $2, $3)",
             {t.associationId.toUtf8(), id.toUtf8(), t.member.id.toUtf8()});

    // A manager outside the picked members reads the vote but cannot vote in it.
    session.signIn(t.secretary);
    VoteDetailsPage *page = open(MeetingsRole::secretary, id);
    EXPECT_EQ(texts(page, "voteBallotNotice"),
              QStringList{"You are not eligible to cast a response on this governance item."});
    EXPECT_EQ(submitButton(page), nullptr);
    navigator->pop();

    session.signIn(t.member);
    page = open(MeetingsRole::member, id);
    auto cards = page->findChildren<CandidatePreviewCard *>("candidatePreviewCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(texts(page, "candidateAvatar"), (QStringList{"AO", "BL"}));
    // Bo Lee, the second card, is tapped first, so that tap order and display order differ and the
    // checks below can tell them apart.
    QTest::mouseClick(cards[1], Qt::LeftButton);
    QApplication::processEvents();
    // The first tap may have redrawn the ballot, so the cards are fetched again and the remaining
    // candidate is found by id, not by its old position.
    cards = page->findChildren<CandidatePreviewCard *>("candidatePreviewCard");
    for (auto *card : cards)
        if (card->isVisibleTo(page) && card->property("candidateId") == candidates[0])
            QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(page->candidateSelection(), (QStringList{candidates[1], candidates[0]}))
        << "several winners: taps add in order";
    submitButton(page)->click();
    ASSERT_NO_FATAL_FAILURE(confirm());
    EXPECT_TRUE(snack("Your vote has been recorded."));
    // The two candidate ids are stored as the selection and again as the ranking, both in tap
    // order. The leading 0 shows that the option list is an empty array; a null one would turn the
    // whole joined string into null.
    EXPECT_EQ(adminSql("select cardinality(selected_option_ids) || '|' || "
                       "array_to_string(selected_candidate_ids, ',') || '|' || "
                       "array_to_string(ranking, ',') from public.vote_ballots where vote_id = $1",
                       {id.toUtf8()})
                  .value(),
              "0|" + candidates[1] + "," + candidates[0] + "|" + candidates[1] + "," +
                  candidates[0]);
}

// The seeded start lies in 2020, so publishing needs no waiting time before the page may call the
// vote active. The second half uses the now open vote to check how multiple choice toggles.
TEST_F(VoteDetailsPageTest, PublishingADraftWhoseStartHasPassedShowsItActive) {
    const TestTenant t = createTenant();
    const QString id =
        vote(t, "Garden", "draft", "option_mode = 'multipleChoice', allow_vote_editing = true");
    session.signIn(t.secretary);
    VoteDetailsPage *page = open(MeetingsRole::secretary, id);
    // As a draft the vote offers "Publish" but neither "Close now" nor "View voter list", both of
    // which an active one shows to the secretary.
    EXPECT_EQ(labels(page),
              (QStringList{"Edit", "Publish", "Duplicate", "Cancel", "Share", "Export results"}));
    EXPECT_EQ(texts(page, "voteBallotNotice"),
              QStringList{"Voting is not currently open for this governance item."})
        << "a draft has no eligible voter";
    action(page, "Publish")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return texts(page, "voteStatusBadge") == QStringList{"Active"}; }, 10000));
    // Stored as scheduled; the backend's status job may already have opened it.
    EXPECT_EQ(adminSql("select (status in ('scheduled', 'active')) || '|' || (published_at is not "
                       "null) || '|' || (closed_at is null) from public.votes where id = $1",
                       {id.toUtf8()})
                  .value(),
              "true|true|true");
    EXPECT_EQ(page->findChildren<QLabel *>("voteCountdownChip").size(), 1);

    // Multiple choice: taps toggle; taking away the last choice brings the stored one back.
    ballot(id, t.secretary, "No");
    // The ballot went straight into the table, so the page has to read it before No can be the
    // stored choice that the taps start from.
    reread(page);
    const QString yes = optionId(id, "Yes"), no = optionId(id, "No");
    EXPECT_EQ(page->optionSelection(), QStringList{no});
    tapOption(page, yes);
    EXPECT_EQ(page->optionSelection(), (QStringList{no, yes}));
    // Traced from No, Yes: tapping No leaves Yes, and tapping Yes leaves nothing, at which point
    // the selection falls back to the stored No and is not reported as empty.
    tapOption(page, no);
    tapOption(page, yes);
    EXPECT_EQ(page->optionSelection(), QStringList{no});
}
