// The welcome survey through its widgets: the celebration's seven seconds (shortened), the
// answer rules per question, the submission into survey_responses with the user's row marked,
// its failures, the shower's bookkeeping and the two ways out of the final phase.
#include "auth_page_fixture.h"

#include "features/auth/welcome/welcome_survey_page.h"

#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include "core/widgets/entrance_effect.h"
#include "core/widgets/flow_layout.h"

#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

using namespace kelmar;
using namespace kelmar::authtest;

namespace {

using Ms = std::chrono::milliseconds;

// Every entrance of the page, so that a test can run them all at a few milliseconds.
std::vector<Ms *> entranceDurations() {
    using P = WelcomeSurveyPage;
    // The entries are addresses of static members of the page, so a write through one changes
    // every page opened afterwards. shortenEntrances() saves and TearDown() restores by position,
    // so both depend on this order staying the same within a run.
    return {&P::celebrationHeadingScale, &P::celebrationLineFade, &P::celebrationLine2Fade,
            &P::serviceCardEntrance,     &P::surveyHeadingScale,  &P::surveyLineFade,
            &P::questionCardScale,       &P::surveyButtonRowFade, &P::optionTileEntrance,
            &P::optionTileStagger,       &P::textAnswerScale,     &P::finalHeadingScale,
            &P::finalTextFade,           &P::finalButtonsFade,    &P::finalButtonScale};
}

// Whether `w` has come in fully: no entrance, or one that ended at its end values.
bool hasEntered(const QWidget *w) {
    // The result is false for a widget that has no graphics effect, or one of another class, so
    // tests wait with this only on widgets that are expected to carry an entrance. The exact
    // comparisons hold because a finished entrance sits at 1, 1 and 0.
    const auto *e = qobject_cast<const EntranceEffect *>(w->graphicsEffect());
    return e && !e->isEnabled() && e->opacity() == 1 && e->scale() == 1 && e->rise() == 0;
}

// Drives the page through the widgets on top of the navigator. The durations it changes are
// statics that outlive a test, so whatever a test shortens has to be put back in TearDown() or the
// next test would run with it.
class WelcomeSurveyTest : public AuthPageFixture {
protected:
    void SetUp() override {
        AuthPageFixture::SetUp();
        // Set before any page is opened. Tests that look at the celebration itself raise the value
        // again before they open theirs, since 30 ms may be over before the first check.
        WelcomeSurveyPage::celebrationDuration = std::chrono::milliseconds(30);
    }
    void TearDown() override {
        WelcomeSurveyPage::celebrationDuration = std::chrono::milliseconds(7000);
        const std::vector<Ms *> durations = entranceDurations();
        // Bounded by the saved list, not by the list of durations: in a test that never called
        // shortenEntrances() it is empty and nothing is written.
        for (size_t i = 0; i < m_savedEntrances.size(); ++i)
            *durations[i] = m_savedEntrances[i];
        AuthPageFixture::TearDown();
    }
    // Returns the page once it has reached phase 1, the questions. The wait is an EXPECT because a
    // function that returns a value cannot use ASSERT; after a timeout the caller still gets the
    // page, in whatever phase it is.
    WelcomeSurveyPage *openSurvey(const QString &name = QStringLiteral("Riverside Club")) {
        auto *page = open(new WelcomeSurveyPage(name));
        EXPECT_TRUE(waitUntil([&] { return page->phase() == 1; }));
        return page;
    }
    // Finds a tile by its stored value, not its label, and skips hidden ones. It returns right
    // after the click because a tap rebuilds the tiles, so the remaining pointers of the list may
    // no longer be good.
    void tap(const QString &value) {
        for (QWidget *tile : top()->findChildren<QWidget *>("optionTile")) {
            if (tile->property("optionValue").toString() == value && !tile->isHidden()) {
                QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
                QApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no tile " << value.toStdString();
    }
    // Replaces the text by key events, as a user would type it. A missing field ends only this
    // helper, not the test that called it.
    void typeAnswer(const QString &text) {
        auto *edit = top()->findChild<QPlainTextEdit *>("surveyTextAnswer");
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Expects a survey at question 1 and leaves it at question 5 with the text typed but not
    // submitted; the caller presses the button. Question 4 gets two values and the text keeps its
    // outer spaces, so that the stored rows show how both are written.
    void answerAll(WelcomeSurveyPage *page) {
        tap("meetings");
        press("surveyNextButton");
        tap("50-200");
        press("surveyNextButton");
        tap("alumni");
        press("surveyNextButton");
        tap("financial-reports");
        tap("document-vault");
        press("surveyNextButton");
        typeAnswer(" More reports ");
        ASSERT_EQ(page->currentQuestion(), 5);
    }
    // Caps each duration at 20 ms: 300 becomes 20, while 10 stays 10. Call it at most once per
    // test, before the page is opened: a second call would append fifteen more entries, and
    // TearDown() uses the index in the saved list to find the duration.
    void shortenEntrances() {
        for (Ms *d : entranceDurations()) {
            m_savedEntrances.push_back(*d);
            *d = Ms(std::min<long>(long(d->count()), 20));
        }
    }
    // The tiles of the page on top, looked up anew on each call because a tap or a change of
    // question replaces them. Don't keep the result across either.
    QList<QPushButton *> tiles() const {
        QList<QPushButton *> out;
        for (QPushButton *t : top()->findChildren<QPushButton *>("optionTile"))
            if (t->parent())
                out << t;
        return out;
    }
    // The original durations in the order of entranceDurations(), empty as long as nothing was
    // shortened.
    std::vector<Ms> m_savedEntrances;
    // Waits for the sign-in to finish, so that a page opened next already works with this member's
    // session.
    void signIn(const TestMember &m) {
        await(client->auth().signInWithPassword(m.email, m.password));
    }
};

TEST_F(WelcomeSurveyTest, CelebrationThenTheSurvey) {
    // Long enough that a loaded machine still finds the celebration after showing the page.
    WelcomeSurveyPage::celebrationDuration = std::chrono::milliseconds(2000);
    // With a null name the bold part of the line stays in place with nothing in it, which is what
    // the text check below looks for.
    auto *page = open(new WelcomeSurveyPage(QString()));
    EXPECT_EQ(page->phase(), 0);
    EXPECT_TRUE(find<QLabel>("celebrationLine")
                    ->text()
                    .contains("<b style='color:#FBBF24'></b>, You've just unlocked "));
    const auto cards = page->findChildren<QWidget *>("serviceCard");
    ASSERT_EQ(cards.size(), 6);
    EXPECT_EQ(cards[3]->property("iconName").toString(), "star"); // "fa-file-shield" is unmapped
    press("surveyNextButton");                                    // nothing skips the celebration
    EXPECT_EQ(page->phase(), 0);
    // The press was ignored, so only the passing of the 2000 ms set above can bring the page here.
    ASSERT_TRUE(waitUntil([&] { return page->phase() == 1; }));
    EXPECT_EQ(find<QLabel>("progressText")->text(), "Question 1 of 5");
}

TEST_F(WelcomeSurveyTest, AnswerRulesPerQuestion) {
    auto *page = openSurvey();
    press("surveyNextButton");
    EXPECT_EQ(page->currentQuestion(), 1); // nothing chosen: nothing happens
    EXPECT_FALSE(find("surveyBackButton")->isVisible());
    tap("meetings");
    // Questions 1 to 3 take a single choice, where a second tap on the chosen tile changes
    // nothing. Question 4 below takes several, and there the second tap removes the value again.
    tap("meetings"); // stays selected
    press("surveyNextButton");
    ASSERT_EQ(page->currentQuestion(), 2);
    EXPECT_TRUE(find("surveyBackButton")->isVisible());
    // Going back and then forward without a new tap works only if the answer to question 1 was
    // kept, since the button does nothing on an unanswered question.
    press("surveyBackButton");
    press("surveyNextButton");
    EXPECT_EQ(page->currentQuestion(), 2);
    tap("under-50");
    press("surveyNextButton");
    tap("other");
    press("surveyNextButton");
    ASSERT_EQ(page->currentQuestion(), 4);
    // "Document Vault & Secure Storage" draws its "&" rather than underlining " S" as a shortcut.
    for (QPushButton *tile : tiles())
        EXPECT_TRUE(QKeySequence::mnemonic(tile->text()).isEmpty()) << tile->text().toStdString();
    tap("role-access");
    tap("role-access");
    // Answers are keyed by the question's number, counted from 1. Taking back the last choice
    // leaves an empty list, and the next press shows that this counts as unanswered.
    EXPECT_EQ(page->answers().value(4).toStringList(), QStringList());
    press("surveyNextButton");
    EXPECT_EQ(page->currentQuestion(), 4);
    tap("financial-reports");
    tap("document-vault");
    EXPECT_EQ(page->answers().value(4).toStringList(),
              (QStringList{"financial-reports", "document-vault"}));
    press("surveyNextButton");
    ASSERT_EQ(page->currentQuestion(), 5);
    EXPECT_EQ(find<QPushButton>("surveyNextButton")->text(), "Submit");
    // Text of spaces alone is no answer, so the press must not start a submission.
    typeAnswer("   ");
    press("surveyNextButton");
    EXPECT_FALSE(page->isSubmitting());
    typeAnswer(" Hi ");
    press("surveyBackButton");
    press("surveyNextButton");
    ASSERT_EQ(page->currentQuestion(), 5);
    // Coming back to question 5 builds an empty field although the typed text is still held as the
    // answer, outer spaces included. The field therefore can't be read to learn whether the
    // question is answered; answers() can.
    EXPECT_TRUE(top()->findChild<QPlainTextEdit *>("surveyTextAnswer")->toPlainText().isEmpty());
    EXPECT_EQ(page->answers().value(5).toString(), " Hi ");
}

TEST_F(WelcomeSurveyTest, SubmissionWritesFiveRowsAndMarksTheUser) {
    // The rows go to the real backend, while the screen that follows the survey comes from a
    // script, which also records how it was asked for.
    useRealBackend();
    useScriptedResolution();
    shortenEntrances();
    const TestTenant tenant = createTenant();
    signIn(tenant.admin);
    auto *page = openSurvey();
    answerAll(page);
    // From question 5 back to 4, forward to an empty field, then submit. The third press goes
    // through only because the remembered text counts, not what the field shows.
    press("surveyBackButton");
    press("surveyNextButton"); // the earlier text is still the answer
    press("surveyNextButton");
    ASSERT_TRUE(waitUntil([&] { return page->phase() == 2; }, 8000));
    // Ordering by question number makes rows[i] the answer to question i + 1. The casts to text
    // let every column be compared with a plain string.
    const SqlResult rows =
        adminSql("select question_number::text, question_text, answer, association_id::text from "
                 "public.survey_responses where user_id = $1::uuid order by question_number",
                 {tenant.admin.id.toUtf8()});
    // Fatal, since the checks below index into these rows.
    ASSERT_EQ(rows.rows.size(), 5) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0][1],
              "What excites you most about managing your association with Kelmar?");
    EXPECT_EQ(rows.rows[0][2], "meetings");
    // Several choices are stored in one column, joined by a comma and a space.
    EXPECT_EQ(rows.rows[3][2], "financial-reports, document-vault");
    EXPECT_EQ(rows.rows[4][2], " More reports ");
    EXPECT_EQ(rows.rows[4][3], tenant.associationId);
    const SqlResult done =
        adminSql("select survey_completed::text from public.users where id = $1::uuid",
                 {tenant.admin.id.toUtf8()});
    // value(0) yields an empty default when there is no row, so a missing user fails the
    // comparison rather than reading out of range. The cast to text is what makes the boolean read
    // "true".
    EXPECT_EQ(done.rows.value(0).value(0), "true");

    // The final phase comes in: heading, text, the button row and each of its buttons.
    QList<QWidget *> final = {find("finalHeading"), find("finalText"), find("finalButtons"),
                              find("importMembersButton"), find("goToDashboardButton")};
    // hasEntered() dereferences its widget, so a button that was not found has to stop the test
    // here.
    ASSERT_FALSE(final.contains(nullptr));
    EXPECT_TRUE(waitUntil([&] { return std::all_of(final.begin(), final.end(), hasEntered); }));

    // The dashboard way out resolves without the survey branch and replaces the page.
    press("goToDashboardButton");
    ASSERT_TRUE(waitUntil([&] { return top()->objectName() == "resolvedScreen"; }));
    EXPECT_FALSE(resolverScript().lastAllowSurvey);
    // One route left means the survey was replaced; a screen pushed on top of it would give two.
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(WelcomeSurveyTest, SubmissionFailures) {
    useRealBackend();
    // signInAs runs just before the page is opened. The order of the cases matters: the first
    // needs a client without a session, and the second leaves one behind.
    struct Case {
        const char *name;
        std::function<void()> signInAs;
        QString snack;
    };
    const TestMember lone = createLoneUser();
    const QList<Case> cases = {
        {"no session", [] {}, "Error: Exception: User not authenticated"},
        {"no association", [&] { signIn(lone); }, "Error: Exception: Association not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.signInAs();
        // Otherwise the message of the first case could still be showing when the second one is
        // read.
        navigator->clearSnackBars();
        auto *page = openSurvey();
        answerAll(page);
        press("surveyNextButton");
        ASSERT_TRUE(waitUntil([&] { return !page->isSubmitting(); }, 8000));
        EXPECT_EQ(snackText(), c.snack);
        // After a failure the page stays on the last question with its button enabled, so the user
        // can submit again.
        EXPECT_EQ(page->phase(), 1);
        EXPECT_EQ(page->currentQuestion(), 5);
        EXPECT_TRUE(find("surveyNextButton")->isEnabled());
    }
    const SqlResult rows = adminSql("select count(*)::text from public.survey_responses where "
                                    "user_id = $1::uuid",
                                    {lone.id.toUtf8()});
    // The member without an association must leave no rows at all, not even for the questions
    // answered first.
    EXPECT_EQ(rows.rows.value(0).value(0), "0");
}

TEST_F(WelcomeSurveyTest, ShowerBookkeeping) {
    auto *page = open(new WelcomeSurveyPage(QStringLiteral("x")));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The page may already have items of its own, so the tick is measured by the difference.
    // Nothing lowers it: the shortest life is 6 seconds, and no events run between the two counts.
    const int before = page->fallingItems().size();
    page->showerTick(now);
    const int added = page->fallingItems().size() - before;
    EXPECT_GE(added, 2);
    EXPECT_LE(added, 4);
    // The upper limits are exclusive: left runs from 0 up to but not including 100, the duration
    // from 6 up to 14 seconds.
    for (const FallingItem &f : page->fallingItems()) {
        EXPECT_GE(f.left, 0);
        EXPECT_LT(f.left, 100);
        EXPECT_GE(f.duration, 6);
        EXPECT_LT(f.duration, 14);
        EXPECT_GE(f.size, 8);
        EXPECT_LT(f.size, 24);
        EXPECT_TRUE(f.type == "star" || f.type == "flower");
        EXPECT_TRUE(WelcomeSurveyPage::showerColors().contains(f.color));
    }
    // Durations are in seconds and times in milliseconds. At age 6001 this item has outlived its
    // 6000 and must go; the next one, at exactly 6000, must stay.
    FallingItem old;
    old.duration = 6;
    old.createdAt = now - 6001;
    old.type = "star";
    page->addFallingItem(old);
    FallingItem edge = old;
    edge.createdAt = now - 6000;
    page->addFallingItem(edge);
    page->showerTick(now);
    // The two planted items are recognised by their creation time, which the page's own items,
    // made a moment ago, can't share.
    int expired = 0;
    int kept = 0;
    for (const FallingItem &f : page->fallingItems()) {
        expired += f.createdAt == now - 6001;
        kept += f.createdAt == now - 6000;
    }
    EXPECT_EQ(expired, 0);
    EXPECT_EQ(kept, 1);

    // Invisible above the top edge and below the bottom one, visible in between.
    FallingItem f;
    // Over its 10 seconds the item travels from 100 above the page to 100 below it, with zero
    // opacity at both ends.
    f.duration = 10;
    f.createdAt = now;
    EXPECT_EQ(page->poseOf(f, now).opacity, 0);
    EXPECT_DOUBLE_EQ(page->poseOf(f, now).top, -100);
    EXPECT_GT(page->poseOf(f, now + 5000).opacity, 0);
    EXPECT_EQ(page->poseOf(f, now + 10000).opacity, 0);
    EXPECT_DOUBLE_EQ(page->poseOf(f, now + 10000).top, page->height() + 100);
}

TEST_F(WelcomeSurveyTest, ImportLeavesNoSurveyBehindAndTheWidthRule) {
    auto *page = openSurvey();
    // The boundary: 767 is still mobile, 768 no longer.
    resize(767);
    EXPECT_TRUE(page->isMobile());
    resize(768);
    EXPECT_FALSE(page->isMobile());
    navigator->pushAndRemoveUntil(new WelcomeSurveyPage(QStringLiteral("x")), {},
                                  core::removeEveryRoute());
    QApplication::processEvents();
    // The first page was removed with its route, so the test goes on with the new one from the top
    // and no longer uses the old pointer.
    auto *survey = qobject_cast<WelcomeSurveyPage *>(top());
    ASSERT_NE(survey, nullptr);
    // The final phase's buttons are built with the page; the import replaces it outright.
    press("importMembersButton");
    EXPECT_EQ(top()->objectName(), "importMemberPage");
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(WelcomeSurveyTest, EveryPhaseComesInToItsEndValues) {
    shortenEntrances();
    // Leaves room for entrances of at most 20 ms to finish while phase 0 is still showing, which
    // is checked after the wait.
    WelcomeSurveyPage::celebrationDuration = Ms(400);
    auto *page = open(new WelcomeSurveyPage(QStringLiteral("Riverside Club")));
    ASSERT_EQ(page->phase(), 0);
    const QStringList celebration = {"celebrationHeading", "celebrationLine", "celebrationLine2"};
    for (const QString &name : celebration)
        EXPECT_NE(find(name)->graphicsEffect(), nullptr) << name.toStdString();
    const auto cards = page->findChildren<QWidget *>("serviceCard");
    auto *lastCard = qobject_cast<EntranceEffect *>(cards.last()->graphicsEffect());
    ASSERT_NE(lastCard, nullptr);
    EXPECT_EQ(lastCard->rise(), 20); // still below its place while the celebration opens
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(cards.begin(), cards.end(), hasEntered) &&
               std::all_of(celebration.begin(), celebration.end(),
                           [&](const QString &n) { return hasEntered(find(n)); });
    }));
    EXPECT_EQ(page->phase(), 0); // all of it within the celebration

    ASSERT_TRUE(waitUntil([&] { return page->phase() == 1; }));
    const QStringList survey = {"surveyHeading", "surveyLine", "questionCard", "surveyButtonRow"};
    ASSERT_TRUE(waitUntil([&] {
        const QList<QPushButton *> t = tiles();
        // The emptiness check is needed because all_of is true for an empty list and the wait
        // would end before any tile exists.
        return !t.isEmpty() && std::all_of(t.begin(), t.end(), hasEntered) &&
               std::all_of(survey.begin(), survey.end(),
                           [&](const QString &n) { return hasEntered(find(n)); });
    }));
    // A tap rebuilds the tiles without a second entrance; the next question brings its own.
    tap("meetings");
    // The rebuilt tiles carry no effect at all, so hasEntered() would be false for them; the check
    // is for a null effect instead.
    for (QPushButton *t : tiles())
        EXPECT_EQ(t->graphicsEffect(), nullptr);
    press("surveyNextButton");
    ASSERT_EQ(page->currentQuestion(), 2);
    ASSERT_FALSE(tiles().isEmpty());
    EXPECT_NE(tiles().first()->graphicsEffect(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const QList<QPushButton *> t = tiles();
        return std::all_of(t.begin(), t.end(), hasEntered);
    }));
}

TEST_F(WelcomeSurveyTest, AnswerTilesFlowInRowsAndKeepTheirOrder) {
    shortenEntrances();
    auto *page = openSurvey();
    const QList<SurveyOption> &options = WelcomeSurveyPage::questions().at(0).options;
    // Checks order, size and spacing of the tiles and returns the number of rows. It starts at 1
    // and adds one whenever a tile's top differs from the one before: tops of 0, 0 and 40 give 2.
    // With flowing false, two tiles side by side are a failure.
    auto rows = [&](bool flowing = true) {
        QApplication::processEvents();
        const QList<QPushButton *> t = tiles();
        EXPECT_EQ(t.size(), options.size());
        int count = t.isEmpty() ? 0 : 1;
        for (int i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i]->property("optionValue").toString(), options[i].value);
            if (flowing) {
                EXPECT_EQ(t[i]->width(), t[i]->sizeHint().width()); // sized to its content
            }
            if (i == 0)
                continue;
            const QRect prev = t[i - 1]->geometry(), cur = t[i]->geometry();
            if (cur.top() == prev.top()) {
                EXPECT_TRUE(flowing) << i;
                // QRect::right() is the last pixel inside, hence the extra 1: a tile at 0 that is
                // 100 wide has right 99, and the next starts at 112.
                EXPECT_EQ(cur.left(), prev.right() + 1 + 12) << i; // 12 between tiles
            } else {
                EXPECT_GT(cur.top(), prev.bottom()) << i; // a new row, below, from the left
                EXPECT_EQ(cur.left(), t[0]->x()) << i;
                ++count;
            }
        }
        return count;
    };
    ASSERT_TRUE(
        qobject_cast<FlowLayout *>(tiles().first()->parentWidget()->layout()->itemAt(0)->layout()));
    const int wideRows = rows();
    EXPECT_LT(wideRows, options.size()); // more than one tile to a row
    resize(800);
    const int narrowerRows = rows();
    // Not strictly more, as the tiles may still fit the same number of rows at 800.
    EXPECT_GE(narrowerRows, wideRows);

    // Selecting keeps the order and the flow.
    tap(options[2].value);
    EXPECT_EQ(page->answers().value(1).toString(), options[2].value);
    EXPECT_EQ(rows(), narrowerRows);
    EXPECT_TRUE(tiles()[2]->property("selected").toBool());
    EXPECT_FALSE(tiles()[0]->property("selected").toBool());

    // A narrow window stacks full-width tiles in one column.
    resize(600);
    // As many rows as options means one tile to a row. The size hint is not compared here because
    // the tiles are stretched to the column.
    EXPECT_EQ(rows(false), options.size());
    EXPECT_EQ(tiles()[0]->width(), tiles()[0]->parentWidget()->width());
    EXPECT_TRUE(tiles()[2]->property("selected").toBool());
}

} // namespace
