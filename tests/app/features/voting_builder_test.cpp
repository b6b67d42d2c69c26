// The six-step vote builder on the local backend: the footer, the submit gate's order and texts,
// election type choices, the zone kept when not offered, the saver's own local draft, and a
// secretary's published hand-picked vote reaching only the picked members.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"
#include "app/support/shown_text.h"
#include "voting_page_fixture.h"

#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/memory_preferences.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/voting/voting.h"
#include "features/voting/widgets/vote_builder_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// Drives real builder pages on a navigator, with the saved preferences held in memory for the
// length of a test. The helpers look widgets up by object name on the page on top, so a test that
// opens several builders in turn always acts on the newest one. The backend and the session come
// from the base fixture; a test signs a user in before it opens a page.
class VotingBuilder : public VotingPageFixture {
protected:
    void SetUp() override {
        // Swapped in before the base SetUp, so whatever that builds already finds the fresh store;
        // the store it replaces is returned and kept for TearDown.
        previousPrefs =
            platform::replacePreferences(std::make_unique<platform::MemoryPreferences>());
        VotingPageFixture::SetUp();
    }
    void TearDown() override {
        // Undone in reverse: the base fixture goes down while the memory store is still installed,
        // and only then does the earlier store go back.
        VotingPageFixture::TearDown();
        platform::replacePreferences(std::move(previousPrefs));
    }

    CreateVotePage *open(MeetingsRole role, std::optional<VoteDraft> initial = std::nullopt) {
        // Without `initial` the page is free to load the signed-in user's saved local draft; a
        // draft passed in keeps that from happening.
        auto *page = new CreateVotePage(role, std::nullopt, std::move(initial));
        navigator->push(page);
        QApplication::processEvents();
        return page;
    }
    // The page on top: earlier builders stay below it on the stack.
    QWidget *top() const { return navigator->currentPage(); }
    QPushButton *button(const char *name) const {
        // Null when the top page has no such button, which the tests use to prove that a footer
        // button is absent and not just disabled.
        return top()->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    void press(const char *name) {
        QPushButton *b = button(name);
        // A fatal assertion leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_NE(b, nullptr) << name;
        b->click();
        QApplication::processEvents();
    }
    void walkTo(CreateVotePage *page, int step) {
        // Steps count from 0, so reaching 5 from a new page takes five presses and ends on Review.
        // A page already at or past `step` is left alone.
        while (page->currentStep() < step)
            press("voteContinue");
    }
    QString snack() const {
        QWidget *s = navigator->currentSnackBar();
        QStringList texts;
        // findChildren leaves out the object it is called on, so a bar that is itself a label is
        // read separately below. With no bar the result is an empty string.
        if (s)
            for (QLabel *l : s->findChildren<QLabel *>())
                texts << l->text();
        if (auto *l = qobject_cast<QLabel *>(s))
            texts << l->text();
        return texts.join(' ');
    }
    // Taps a selector tile and picks the sheet row with `choiceId`.
    void choose(const char *tile, const char *sheet, const QString &choiceId) {
        auto *t = top()->findChild<SelectorTile *>(QString::fromLatin1(tile));
        ASSERT_NE(t, nullptr) << tile;
        QTest::mouseClick(t, Qt::LeftButton);
        QPushButton *row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Rows are named after their sheet, "voteTypeSheet" giving "voteTypeSheetRow", and
                // are searched under the navigator instead of the page. The search repeats while
                // the sheet opens.
                for (auto *b : navigator->findChildren<QPushButton *>(QString(sheet) + "Row"))
                    if (b->property("choiceId").toString() == choiceId)
                        row = b;
                return row != nullptr;
            },
            3000));
        row->click();
        QTest::qWait(20);
    }
    void typeBasics(const QString &title, const QString &description) {
        auto *t = top()->findChild<QLineEdit *>("voteTitleField");
        auto *d = top()->findChild<QPlainTextEdit *>("voteDescriptionField");
        t->setText(title);
        // setText emits textChanged but not textEdited, which Qt keeps for typing by the user, so
        // that signal is sent by hand. QPlainTextEdit has no such split.
        emit t->textEdited(title);
        d->setPlainText(description);
    }

    std::unique_ptr<platform::Preferences> previousPrefs;
};

// Records every widget shown as a window of its own while it lives.
struct ShownWindows : QObject {
    // A filter on the application sees the events of the widgets in this thread, so no widget has
    // to be known beforehand. It ends with the object's scope.
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override {
        // A widget without a parent counts as a window, so a label shown before it is placed in a
        // layout is caught here. Returning false lets the event go on as usual.
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            names << o->objectName();
        return false;
    }
    QStringList names;
};

} // namespace

// Proves the order permission, basics, options by failing one check at a time: a member with empty
// fields, a manager with empty fields, then a manager with the basics filled but no candidates.
TEST_F(VotingBuilder, FooterWalksTheStepsAndTheSubmitGateChecksInOrder) {
    const TestTenant t = createTenant();
    session.signIn(t.member);
    CreateVotePage *page = open(MeetingsRole::member);
    EXPECT_FALSE(button("voteBack")->isEnabled());
    EXPECT_EQ(button("voteSubmit"), nullptr);
    walkTo(page, 5);
    EXPECT_EQ(button("voteContinue"), nullptr) << "Review has no Continue";
    EXPECT_TRUE(button("voteBack")->isEnabled());
    EXPECT_EQ(button("voteSubmit")->text(), "Create draft");
    press("voteSubmit");
    EXPECT_EQ(snack(), "You do not have permission to manage governance items.");
    // The title and description are empty too, yet the page stays on Review: permission is checked
    // before the basics are.
    EXPECT_EQ(page->currentStep(), 5);

    // Removes the member's refusal so that a later snack() cannot read it again.
    navigator->clearSnackBars();
    session.signIn(t.secretary);
    CreateVotePage *builder = open(MeetingsRole::secretary);
    walkTo(builder, 5);
    {
        ShownWindows windows;
        press("voteSubmit");
        EXPECT_FALSE(windows.names.contains("voteTitleError")) << "an error shown in a window";
    }
    EXPECT_EQ(builder->currentStep(), 0) << "empty basics send the manager back";
    // The basics' errors show once the first step's card holds them again.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Both labels are looked up anew on each poll, and isVisibleTo is judged against the
        // builder, so a hidden card in between still counts as not visible.
        return builder->findChild<QLabel *>("voteTitleError")->isVisibleTo(builder) &&
               builder->findChild<QLabel *>("voteDescriptionError")->isVisibleTo(builder);
    }));

    typeBasics("Chair election", "Pick the chair");
    choose("voteTypeTile", "voteTypeSheet", "leadershipElection");
    // Picking an election changes two other fields of the draft; going back to a formal vote below
    // leaves the single-winner method in place.
    EXPECT_EQ(builder->draft().optionMode, VoteOptionMode::custom);
    EXPECT_EQ(builder->draft().voteMethod, VoteMethod::singleWinner);
    choose("voteTypeTile", "voteTypeSheet", "formalVote");
    EXPECT_EQ(builder->draft().voteMethod, VoteMethod::singleWinner) << "kept after leaving";
    choose("voteTypeTile", "voteTypeSheet", "leadershipElection");
    walkTo(builder, 5);
    press("voteSubmit");
    EXPECT_EQ(snack(), "Add at least one candidate.");
    // With the basics filled the gate gets as far as the options, and sends the manager to their
    // step, index 3.
    EXPECT_EQ(builder->currentStep(), 3);
}

// The draft asks for selected members but names none. The builder's own gate lets it through, so
// the refusal comes from the save and is shown behind the page's own prefix.
TEST_F(VotingBuilder, ARefusedSaveStaysOnReviewWithTheServicesText) {
    const TestTenant t = createTenant();
    session.signIn(t.secretary);
    VoteDraft d;
    d.title = "Picked";
    d.description = "Only some";
    d.audience = VoteAudience::selectedMembers;
    d.publishImmediately = true;
    CreateVotePage *page = open(MeetingsRole::secretary, d);
    walkTo(page, 5);
    // Shown as it stands: the "&" is no shortcut mark.
    EXPECT_EQ(kelmar::test::shownMnemonicText(button("voteSubmit")->text()), "Create & publish");
    press("voteSubmit");
    // The save answers later, unlike the gate's checks, whose text can be read right after the
    // press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snack().isEmpty(); }, 10000));
    EXPECT_EQ(snack(), "Unable to save governance item. Exception: Selected members audience "
                       "requires at least one member.");
    EXPECT_EQ(page->currentStep(), 5);
    // The button comes back after the failure, so the user can correct the draft and submit again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("voteSubmit")->isEnabled(); }, 3000));
}

TEST_F(VotingBuilder, AnUnofferedZoneShowsTheFallbackAndIsKept) {
    const TestTenant t = createTenant();
    session.signIn(t.admin);
    VoteDraft d;
    d.timezone = "Europe/Berlin";
    CreateVotePage *page = open(MeetingsRole::assocAdmin, d);
    walkTo(page, 1);
    auto *zone = top()->findChild<TimezoneBottomSheetField *>();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->value(), "Africa/Lagos");
    // Walking on past the zone's step must not write the displayed fallback into the draft: the
    // field shows Africa/Lagos while the draft still holds Europe/Berlin.
    walkTo(page, 5);
    EXPECT_EQ(page->draft().timezone, "Europe/Berlin");
}

TEST_F(VotingBuilder, TheLocalDraftComesBackToItsSaverOnlyAndNeverOverAHandedDraft) {
    const TestTenant t = createTenant();
    session.signIn(t.secretary);
    CreateVotePage *first = open(MeetingsRole::secretary);
    // The padding is there to be trimmed: saving turns "  Unfinished  " into "Unfinished", in the
    // open page's draft as well.
    typeBasics("  Unfinished  ", "Later");
    press("saveVoteDraft");
    EXPECT_EQ(snack(), "Voting draft saved.");
    EXPECT_EQ(first->draft().title, "Unfinished");
    navigator->clearSnackBars();

    CreateVotePage *again = open(MeetingsRole::secretary);
    // The saved draft is loaded after the page opens, so the title is awaited and not read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->draft().title == "Unfinished"; }, 5000));
    EXPECT_EQ(top()->findChild<QLineEdit *>("voteTitleField")->text().toStdString(), "Unfinished");

    VoteDraft handed;
    handed.title = "From the meeting";
    CreateVotePage *linked = open(MeetingsRole::secretary, handed);
    // An unwanted load would also arrive late; the pause gives it time to overwrite the title
    // before the check.
    QTest::qWait(200);
    EXPECT_EQ(linked->draft().title, "From the meeting");

    // The same preferences stay installed across both sign-ins, so only the change of user can
    // keep the draft away.
    session.signIn(t.admin);
    CreateVotePage *other = open(MeetingsRole::assocAdmin);
    QTest::qWait(200);
    EXPECT_EQ(other->draft().title, "") << "another user's saved draft stays theirs";
}

TEST_F(VotingBuilder, ASecretaryPublishesAHandPickedVoteThatOnlyThePickedMembersHear) {
    const TestTenant t = createTenant();
    session.signIn(t.secretary);
    VoteDraft opensNow; // its start lies in the past of its zone, so it opens at once
    opensNow.startAt = {2020, 1, 1, 9, 0, 0, 0};
    opensNow.endAt = {2090, 1, 1, 9, 0, 0, 0};
    CreateVotePage *page = open(MeetingsRole::secretary, opensNow);
    typeBasics("Picked motion", "For two");
    press("voteContinue");
    // The publish box is on the second step and the audience on the third, hence one Continue
    // before it and one after.
    top()->findChild<QCheckBox *>("votePublishImmediately")->setChecked(true);
    QTest::qWait(20);
    press("voteContinue");
    choose("voteAudienceTile", "voteAudienceSheet", "selectedMembers");
    QList<QPushButton *> chips;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            chips = top()->findChildren<QPushButton *>("voteMemberChip");
            // The members are loaded after the tile is chosen; fewer than four chips means the
            // list is not complete yet.
            return chips.size() == 4;
        },
        10000));
    for (QPushButton *chip : chips)
        if (chip->property("memberId") == t.member.id)
            chip->click();
    QTest::qWait(20);
    // Looked up again, so the second pick does not rest on pointers taken before the first click,
    // which may have rebuilt the chips.
    chips = top()->findChildren<QPushButton *>("voteMemberChip");
    for (QPushButton *chip : chips)
        if (chip->property("memberId") == t.treasurer.id)
            chip->click();
    QTest::qWait(20);
    EXPECT_EQ(page->draft().selectedMemberIds, (QStringList{t.member.id, t.treasurer.id}));
    walkTo(page, 5);
    // Becomes null if the page is destroyed after publishing, so the wait below never compares
    // against the address of a dead page.
    QPointer<CreateVotePage> alive(page);
    press("voteSubmit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentPage() != alive.data(); }, 15000))
        << snack().toStdString();

    const QString voteId = adminSql("select id from public.votes where association_id = $1",
                                    {t.associationId.toUtf8()})
                               .value();
    QStringList told;
    for (const QStringList &row :
         adminSql("select user_id from public.notifications where data->>'vote_id' = $1 "
                  "and type = 'vote_live' order by user_id",
                  {voteId.toUtf8()})
             .rows)
        told << row[0];
    QStringList expected{t.member.id, t.treasurer.id};
    // The query orders by user id, so the expected ids are sorted as well; an extra recipient
    // would make the lists differ.
    expected.sort();
    EXPECT_EQ(told, expected);
}
