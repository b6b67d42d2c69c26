// The profile page on the shared backend: the holder's fetches, the page's first load and
// re-opening over a controller double, its layout width, the sections' writes (personal data,
// password, verification, switches), logout and the account deletion with the hand-over.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"

#include "app/core/platform_scoped_seams.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/recording_url_launcher.h"
#include "core/platform/url_launcher.h"
#include "core/providers/provider_scope.h"
#include "core/providers/theme_provider.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme_preference.h"
#include "core/widgets/busy_spinner.h"
#include "features/profile/pages/farewell_page.h"
#include "features/profile/pages/profile_page.h"
#include "features/profile/providers/profile_controller.h"
#include "features/profile/widgets/account_actions.h"
#include "features/profile/widgets/member_selection_sheet.h"
#include "features/profile/widgets/mode_cross_fade.h"
#include "features/profile/widgets/notification_settings.h"
#include "features/profile/widgets/preferences_section.h"
#include "features/profile/widgets/profile_header.h"
#include "features/profile/widgets/security_section.h"
#include "features/welcome/welcome_landing_page.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

#include <qcoro/qcorotimer.h>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::profile;

namespace {

// Reads one value of a user's row as text, with '<null>' for a null. The name is put into the SQL
// as it stands, so a caller can pass an expression such as concat_ws(...) as well as a column; the
// cast then binds to its last term. The user id goes as a parameter.
QString column(const QString &userId, const QByteArray &name) {
    return adminSql("select coalesce(" + name + "::text, '<null>') from public.users where id = $1",
                    {userId.toUtf8()})
        .value();
}

// A controller whose fetches wait until the test lets them through.
class GatedController final : public ProfileController {
public:
    // Read again by gate() on each round, so a test can shut it once more between two page
    // openings.
    bool open = false;
    // Raised before the wait at the gate, so a test that sees a count go up knows that call has
    // started and, with the gate shut, has not answered.
    int ensureCalls = 0, backgroundCalls = 0, manualCalls = 0;
    // What the next publish() copies. Changing it while a fetch waits at the gate changes what
    // that fetch brings.
    QJsonObject row{{"first_name", "Ada"}, {"last_name", "Okafor"}, {"id", "u-1"}};

    // Read after the gate, and by ensureLoaded alone; the two refreshes do not fail.
    bool fails = false;
    QCoro::Task<> ensureLoaded() override {
        ++ensureCalls;
        co_await gate();
        // The message has two lines on purpose: the page's error test expects the first one alone
        // to be shown.
        if (fails)
            throw std::runtime_error("profile read refused\nsecond line");
        publish();
    }
    QCoro::Task<> refreshInBackground() override {
        ++backgroundCalls;
        co_await gate();
        publish();
    }
    QCoro::Task<> refreshManually() override {
        ++manualCalls;
        co_await gate();
        publish();
    }
    // Makes a new map on each call, even when the row has not changed. The page tests compare map
    // pointers to tell a fresh fetch from the profile already held.
    void publish() {
        ProfileState next;
        next.profile = std::make_shared<QJsonObject>(row);
        next.isLoaded = true;
        store(next);
    }

private:
    // Looks at the flag every 5 ms and goes back to the event loop in between, so the test's own
    // waits keep running. With the gate already open it does not suspend at all.
    QCoro::Task<> gate() {
        while (!open) {
            QTimer t;
            t.setSingleShot(true);
            // The timer must be running before it is awaited: QCoro treats an inactive timer as
            // ready, and the loop would then spin without letting events through.
            t.start(5);
            co_await t;
        }
    }
};

} // namespace

// The holder ---------------------------------------------------------------------------------

TEST(ProfileHolder, LoadsOnceMakesANewMapPerFetchAndKnowsWhoseItIs) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.member);
    ProfileController holder(&session.client());
    await(holder.ensureLoaded());
    await(holder.ensureLoaded());
    EXPECT_EQ(holder.fetchCount(), 1);
    // The copy keeps the first map alive. The pointer comparison after the refresh is therefore
    // between two living objects, and a reused address cannot confuse it.
    const ProfileState first = holder.current();
    EXPECT_TRUE(first.isLoaded);
    EXPECT_EQ(first.profile->value("id").toString(), t.member.id);
    EXPECT_EQ(first.associationName, t.name);

    await(holder.refreshManually());
    const ProfileState second = holder.current();
    EXPECT_NE(second.profile.get(), first.profile.get());
    // Same contents in a different object: the refresh replaces the map and does not edit the one
    // already handed out.
    EXPECT_EQ(*second.profile, *first.profile);

    // Another user signed in finds nothing held, until their own fetch.
    session.signIn(t.treasurer);
    // Checked before any fetch for the new user: what was loaded for the member must not show for
    // the treasurer, not even for a moment.
    EXPECT_FALSE(holder.current().isLoaded);
    EXPECT_FALSE(holder.current().associationName.has_value());
    // An unloaded state still has a map, an empty one, so it can be read through the pointer
    // without a null check.
    EXPECT_TRUE(holder.current().profile->isEmpty());
    await(holder.ensureLoaded());
    EXPECT_EQ(holder.current().profile->value("id").toString(), t.treasurer.id);

    // A sign-out empties it.
    await(session.client().auth().signOut());
    EXPECT_FALSE(holder.state().isLoaded);
    EXPECT_TRUE(holder.state().profile->isEmpty());
}

TEST(ProfileHolder, AFailedFirstFetchStaysNotLoaded) {
    ShellSession session(QUrl(QStringLiteral("http://127.0.0.1:1")));
    // A made-up session gives the holder a user to fetch for; the failure then comes from a
    // backend that cannot be reached and not from being signed out.
    core::Session fake;
    fake.accessToken = QStringLiteral("x");
    fake.user.id = QStringLiteral("00000000-0000-4000-8000-000000000001");
    session.client().auth().setSessionForTesting(fake);
    ProfileController holder(&session.client());
    EXPECT_ANY_THROW(await(holder.ensureLoaded()));
    // The failed fetch leaves the state as it was before: not loaded, with an empty map.
    EXPECT_FALSE(holder.current().isLoaded);
    EXPECT_TRUE(holder.current().profile->isEmpty());
}

// The page -----------------------------------------------------------------------------------

TEST(ProfilePageLoad, FirstOpeningRevealsAndAReopeningDrawsTheHeldProfileAtOnce) {
    // Shared by both page openings below, and declared outside the inner block so that it outlives
    // the pages that point to it.
    GatedController holder;
    {
        auto *page = new ProfilePage(nullptr, &holder);
        View view(page);
        // From here the fetch is known to be waiting at the shut gate, so the loading state can be
        // checked without a race.
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder.ensureCalls == 1; }, 5000));
        EXPECT_TRUE(page->isLoading());
        // The name shown as long as no profile is held.
        EXPECT_EQ(view.text("profileName"), "User");
        holder.open = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
        // Loading counts as over only when the reveal has reached its end value.
        EXPECT_DOUBLE_EQ(page->revealValue(), 1.0);
        EXPECT_EQ(view.text("profileName"), "Ada Okafor");
        EXPECT_EQ(page->profile().get(), holder.state().profile.get()) << "the held map itself";
    }
    // Shut again before the page is reopened, so the name it shows can only come from the profile
    // already held.
    holder.open = false;
    auto *again = new ProfilePage(nullptr, &holder);
    View view(again);
    // With a profile loaded, the page asks for a background refresh in place of a first load;
    // ensureCalls stays at 1 to the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.backgroundCalls == 1; }, 5000));
    EXPECT_FALSE(again->isLoading()) << "no reveal on a re-opening";
    EXPECT_EQ(view.text("profileName"), "Ada Okafor");
    // Keeps the old map alive, so that the pointer comparison after the refresh means something.
    const ProfileMap held = again->profile();
    // Has to change before the gate opens, since publish() copies the row as soon as the waiting
    // fetch goes on.
    holder.row.insert("first_name", "Bea");
    holder.open = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.text("profileName") == "Bea Okafor"; }, 5000));
    EXPECT_NE(again->profile().get(), held.get());
    EXPECT_EQ(holder.ensureCalls, 1);
}

TEST(ProfilePageLoad, AFailedFirstLoadSaysSoInRedAndEndsTheLoading) {
    GatedController holder;
    // With the gate open from the start, the load fails without waiting; the profile is never
    // published.
    holder.fails = true;
    holder.open = true;
    auto *page = new ProfilePage(nullptr, &holder);
    View view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.navigator->currentSnackBar() != nullptr; }, 5000));
    EXPECT_EQ(view.navigator->currentSnackBar()->objectName(), "profileLoadErrorSnack");
    QStringList texts;
    QWidget *snack = view.navigator->currentSnackBar();
    // findChildren returns descendants and not the widget itself, so a snack bar that is itself a
    // label has to be read separately.
    if (const auto *own = qobject_cast<QLabel *>(snack))
        texts << own->text();
    for (const QLabel *l : snack->findChildren<QLabel *>())
        texts << l->text();
    // Only the first line of the two-line error is shown, after a fixed lead-in.
    EXPECT_TRUE(texts.contains("Error loading profile: profile read refused"))
        << texts.join('|').toStdString();
    EXPECT_EQ(view.text("profileName"), "User") << "nothing of a profile is made up";
}

TEST(ProfilePageLoad, TwoColumnsFromNineHundredPixels) {
    GatedController holder;
    holder.open = true;
    // The two widths on either side of the limit: 899 still gives one column, and 900 itself
    // already gives two.
    for (const auto &[width, wide] : {std::pair{899, false}, std::pair{900, true}}) {
        auto *page = new ProfilePage(nullptr, &holder);
        View view(page, width);
        // One turn of the event loop, so that pending resize and layout events are handled before
        // the width is judged.
        QTest::qWait(0);
        EXPECT_EQ(page->isWide(), wide) << width;
    }
}

// Sections over the backend -------------------------------------------------------------------

TEST(ProfileSections, SavingPersonalDataTrimsBlanksAndWritesTheCountryOnlyWhenChosen) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.member);
    // Known starting values that differ from what the cases write. A city of 'Old' or a phone of
    // '1' left in the row would show that a blank was not written as null.
    setUser(t.member.id, "country = null, country_code = null, city = 'Old', phone = '1'");
    struct Case {
        const char *why;
        QString first, last, phone, city;
        QString expected; // first|last|phone|city|country_code, or empty when nothing is written
    };
    // In the first case "  Mei " becomes Mei, while the phone of blanks and the empty city become
    // null. The third has a last name of blanks, so nothing at all is written, not even its valid
    // phone and city.
    const QList<Case> cases{
        {"trims and blanks to null", "  Mei ", " Chen  ", "   ", "",
         "Mei|Chen|<null>|<null>|<null>"},
        {"keeps phone and city", "Mei", "Chen", " +47 1 ", " Oslo ", "Mei|Chen|+47 1|Oslo|<null>"},
        {"blank last name writes nothing", "Ann", "  ", "9", "Bergen", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // concat_ws leaves out nulls, which would shift the fields after them. The coalesce around
        // the nullable columns keeps each value in its place.
        const QString before = column(t.member.id, "concat_ws('|', first_name, last_name, "
                                                   "coalesce(phone, '<null>'), coalesce(city, "
                                                   "'<null>'), coalesce(country_code, '<null>'))");
        int toggles = 0, updates = 0;
        // The header starts in edit mode over an empty map, so no country is chosen and the
        // country code must stay null in each case.
        auto *header = new ProfileHeader(
            std::make_shared<QJsonObject>(), true, [&] { ++toggles; }, [&] { ++updates; });
        View view(header);
        view.visible<QLineEdit>("profileFirstName")->setText(c.first);
        view.visible<QLineEdit>("profileLastName")->setText(c.last);
        view.visible<QLineEdit>("profilePhone")->setText(c.phone);
        view.visible<QLineEdit>("profileCity")->setText(c.city);
        // Awaited directly in place of a click, so the write has ended by the time the row is read
        // again.
        await(header->_saveChanges());
        const QString after = column(t.member.id, "concat_ws('|', first_name, last_name, "
                                                  "coalesce(phone, '<null>'), coalesce(city, "
                                                  "'<null>'), coalesce(country_code, '<null>'))");
        if (c.expected.isEmpty()) {
            // Each case leaves its values in the row, so the comparison is with the row as it
            // stood just before this save.
            EXPECT_EQ(after, before);
            EXPECT_EQ(toggles, 0);
            EXPECT_TRUE(view.waitFor("profileNameRequiredSnack", 2000));
        } else {
            EXPECT_EQ(after, c.expected);
            EXPECT_EQ(toggles, 1) << "leaves edit mode";
            EXPECT_EQ(updates, 1);
        }
    }
    // A chosen country is written with its name; a refill takes a new map only.
    auto row = std::make_shared<QJsonObject>(QJsonObject{{"first_name", "Mei"},
                                                         {"last_name", "Chen"},
                                                         {"country_code", "NO"},
                                                         {"country", "Norway"}});
    auto *header = new ProfileHeader(
        row, true, [] {}, [] {});
    View view(header);
    // While the write runs, the save button shows a turning spinner in place of its label.
    QCoro::Task<> saving = header->_saveChanges();
    // The save was started without being awaited. It has run up to its first wait and the event
    // loop has not turned since, so the busy look can be checked before the answer can arrive.
    auto *save = view.visible<QPushButton>("profileSave");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(save->text().isEmpty());
    auto *spinner = view.visible<BusySpinner>("profileSaveSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isTurning());
    await(std::move(saving));
    EXPECT_EQ(save->text(), "Save Changes");
    // visible() gives null for a hidden widget as well as for an absent one, so this holds
    // whichever way the spinner goes.
    EXPECT_EQ(view.visible<BusySpinner>("profileSaveSpinner"), nullptr);
    // The fields were not touched here: name and country come from the map the header was built
    // with, and the country is written because that map has one.
    EXPECT_EQ(column(t.member.id, "country_code || ' ' || country"), "NO Norway");
    view.visible<QLineEdit>("profileFirstName")->setText("Typed");
    // The same pointer as before: the header leaves the form alone, and what the user has typed is
    // kept.
    header->setProfile(row);
    EXPECT_EQ(view.visible<QLineEdit>("profileFirstName")->text(), "Typed");
    // A copy with equal contents does refill the form. The identity of the map decides, which is
    // why a fetch must bring a new map for its values to be shown.
    header->setProfile(std::make_shared<QJsonObject>(*row));
    EXPECT_EQ(view.visible<QLineEdit>("profileFirstName")->text(), "Mei");
}

// A refused save says what the server said, not the error's class and fields.
TEST(ProfileSections, ARefusedSaveShowsTheServersMessage) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.member);
    auto *header = new ProfileHeader(
        std::make_shared<QJsonObject>(), true, [] {}, [] {});
    View view(header);
    // PostgreSQL cannot hold a zero character in text, so the server refuses the write. That gives
    // a real refusal without changing any rights or rows.
    view.visible<QLineEdit>("profileFirstName")->setText(QStringLiteral("Mei") + QChar(0));
    view.visible<QLineEdit>("profileLastName")->setText("Chen");
    await(header->_saveChanges());
    ASSERT_TRUE(view.waitFor("profileSaveErrorSnack", 5000));
    EXPECT_EQ(view.text("profileSaveErrorSnack").toStdString(),
              "Error: unsupported Unicode escape sequence");
}

TEST(ProfileSections, EditingCrossFadesFromTheViewModeAndBack) {
    auto *header = new ProfileHeader(
        std::make_shared<QJsonObject>(QJsonObject{{"first_name", "Mei"}, {"last_name", "Chen"}}),
        false, [] {}, [] {});
    View view(header);
    auto *modes = header->findChild<ModeCrossFade *>("profileModes");
    ASSERT_NE(modes, nullptr);
    QWidget *shown = header->findChild<QWidget *>("profileViewMode");
    QWidget *editor = header->findChild<QWidget *>("profileEditMode");
    const int width = modes->width();
    // Taken before editing starts, as the height the cross-fade grows from and must return to.
    const int viewHeight = modes->heightForWidth(width);
    ASSERT_TRUE(shown->isVisible());
    ASSERT_FALSE(editor->isVisible());

    header->setEditing(true);
    QVariantAnimation *fade = modes->animation();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), kModeCrossFade.count());
    EXPECT_EQ(kModeCrossFade.count(), 280);
    // Stops the clock, so the moments below are set by hand and do not depend on how fast the
    // machine is.
    fade->pause();
    // A widget without height-for-width has no useful answer to heightForWidth, so its size hint
    // stands in.
    const int editHeight =
        editor->hasHeightForWidth() ? editor->heightForWidth(width) : editor->sizeHint().height();
    // If both modes were equally tall, the height checks below would pass without the height ever
    // moving.
    ASSERT_GT(editHeight, viewHeight);
    struct Offset {
        int ms;
        double viewOpacity, editOpacity, grown; // grown: share of the height change
    };
    // The three cubic curves worked out by hand, so the widget's easing is checked against numbers
    // it did not supply. At t = 0.5, out gives 0.875, in gives 0.125 and inOut gives 0.5.
    const auto out = [](double t) {
        return 1 - std::pow(1 - t, 3);
    };
    const auto in = [](double t) {
        return t * t * t;
    };
    const auto inOut = [](double t) {
        return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    };
    // The times are quarters of the 280 ms. At 70 ms t is 0.25: the view has faded to about 0.42,
    // the form has reached about 0.016 and the height has made 0.0625 of its way.
    for (const Offset &o : QList<Offset>{{0, 1, 0, 0},
                                         {70, 1 - out(0.25), in(0.25), inOut(0.25)},
                                         {140, 1 - out(0.5), in(0.5), inOut(0.5)},
                                         {210, 1 - out(0.75), in(0.75), inOut(0.75)}}) {
        SCOPED_TRACE(o.ms);
        fade->setCurrentTime(o.ms);
        EXPECT_NEAR(qobject_cast<QGraphicsOpacityEffect *>(shown->graphicsEffect())->opacity(),
                    o.viewOpacity, 0.01);
        EXPECT_NEAR(qobject_cast<QGraphicsOpacityEffect *>(editor->graphicsEffect())->opacity(),
                    o.editOpacity, 0.01);
        // Heights are whole pixels while the curve is not, hence a tolerance wider than one pixel.
        EXPECT_NEAR(modes->heightForWidth(width), viewHeight + (editHeight - viewHeight) * o.grown,
                    1.5);
        EXPECT_TRUE(shown->isVisible());
        // At 0 ms the form would have no opacity, and it is not shown yet; from the first step on,
        // both modes are on screen together.
        EXPECT_EQ(editor->isVisible(), o.ms > 0);
    }
    // The form takes the input from the start; at the end only it is left.
    EXPECT_FALSE(editor->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The outgoing view may still be painted during the fade, so it has to let clicks pass
    // through.
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Reaching the full duration ends the animation even though it was paused, and the ending is
    // what hides the old mode and settles the height.
    fade->setCurrentTime(280);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(modes->heightForWidth(width), editHeight);

    // Back to the view mode, run to its end by the clock.
    header->setEditing(false);
    EXPECT_TRUE(editor->isVisible()) << "the form fades out rather than vanishing";
    // Not paused this time, so this also shows that the fade runs and finishes by itself.
    EXPECT_TRUE(waitUntil([&] { return !editor->isVisible(); }, 5000));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(modes->heightForWidth(width), viewHeight);
}

TEST(ProfileSections, AWrongCurrentPasswordShowsUnderItsFieldAndChangesNothing) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.member);
    auto *security = new SecuritySection(std::make_shared<QJsonObject>(), [] {});
    View view(security);
    view.visible<QWidget>("securityChangePassword");
    // findChild also returns widgets that are not visible, which view.visible would pass over.
    security->findChild<QLineEdit *>("passwordCurrent")->setText("not-the-password");
    security->findChild<QLineEdit *>("passwordNew")->setText("Brand-new-pass-1");
    security->findChild<QLineEdit *>("passwordConfirm")->setText("Brand-new-pass-1");
    await(security->_changePassword());
    EXPECT_EQ(security->findChild<QLabel *>("passwordCurrentError")->text(),
              "Current password is incorrect");
    // What was typed as the new password stays, so the user has only the current one to correct.
    // The second attempt below relies on this and fills in that field alone.
    EXPECT_EQ(security->findChild<QLineEdit *>("passwordNew")->text(), "Brand-new-pass-1");
    EXPECT_TRUE(session.signedIn());

    security->findChild<QLineEdit *>("passwordCurrent")->setText(t.member.password);
    await(security->_changePassword());
    EXPECT_TRUE(view.waitFor("passwordChangedSnack", 5000));
    // A successful change empties the form, unlike the refused attempt before it.
    EXPECT_TRUE(security->findChild<QLineEdit *>("passwordNew")->text().isEmpty());
    // A session of its own, so the old password is tried in a real sign-in without disturbing the
    // one under test.
    ShellSession other;
    EXPECT_ANY_THROW(
        await(other.client().auth().signInWithPassword(t.member.email, t.member.password)));
}

TEST(ProfileSections, VerificationSendsTheDateAndPreferNotToSayAsNull) {
    ShellSession session;
    const TestTenant t = createTenant();
    // The stored gender starts as 'male', so a null at the end must have been written and cannot
    // just have been there.
    setUser(t.member.id, "is_email_verified = false, gender = 'male'");
    session.signIn(t.member);
    // Keeps a hold on the map handed to the section, to see below that the saved values are
    // written into that same object.
    auto row = std::make_shared<QJsonObject>(QJsonObject{{"is_email_verified", false}});
    int updates = 0;
    auto *security = new SecuritySection(row, [&] { ++updates; });
    View view(security);
    view.click("securityVerifyToggle");
    ASSERT_NE(view.visible("verificationForm"), nullptr);
    security->setCountry("NO", "Norway");
    security->findChild<QLineEdit *>("verificationCity")->setText("  Oslo ");
    security->setGender(QString(""));
    security->setDateOfBirth(QDate(1985, 7, 9));
    // Shown as day/month/year, while the database and the map get year-month-day: 09/07/1985 on
    // screen is 1985-07-09 when stored.
    EXPECT_EQ(view.text("verificationDateValue"), "09/07/1985");
    EXPECT_EQ(view.text("verificationGenderValue"), "Prefer not to say");
    // Not awaited: the test itself still has to press the button of the dialog that this call
    // brings up.
    security->_saveProfileAndVerify();
    ASSERT_TRUE(view.waitFor("verificationSuccessDialog", 10000));
    view.click("verificationSuccessOk");
    // concat_ws writes a true boolean as t, so the last field is "t"; a cast to text, as in the
    // refused write below, gives the full word.
    EXPECT_EQ(column(t.member.id, "concat_ws('|', city, country, country_code, date_of_birth, "
                                  "coalesce(gender, '<null>'), is_email_verified)"),
              "Oslo|Norway|NO|1985-07-09|<null>|t");
    EXPECT_EQ(view.text("securityVerificationStatus"), "Verified");
    EXPECT_EQ(row->value("date_of_birth").toString(), "1985-07-09") << "written into the map";
    EXPECT_EQ(updates, 1);
}

TEST(ProfileSections, TheGenderRowShowsTheChoicesIconAndTheSheetTicksTheCurrentOne) {
    ShellSession session;
    auto row = std::make_shared<QJsonObject>(QJsonObject{{"is_email_verified", false}});
    auto *security = new SecuritySection(row, [] {});
    View view(security);
    view.click("securityVerifyToggle");
    // Compared as images, since QPixmap has no equality of its own. The expected icon is drawn
    // with the same size and colour, so only the choice of symbol can make a difference.
    const auto rowIcon = [&] {
        return security->findChild<QLabel *>("verificationGenderIcon")->pixmap().toImage();
    };
    const auto icon = [](const char *name) {
        return core::MaterialIcons::pixmap(QString::fromLatin1(name), 22, QColor("#7C3AED"))
            .toImage();
    };
    EXPECT_EQ(rowIcon(), icon("help_outline")) << "nothing chosen yet";
    security->setGender(QString("female"));
    EXPECT_EQ(rowIcon(), icon("female"));
    // A value outside the known choices falls back to the neutral icon and text and does not leave
    // the previous choice showing.
    security->setGender(QString("x-unknown"));
    EXPECT_EQ(rowIcon(), icon("help_outline"));
    EXPECT_EQ(view.text("verificationGenderValue"), "Prefer not to say");

    // Chosen before the sheet opens, so the tick must follow the current value and not simply the
    // first option.
    security->setGender(QString("other"));
    EXPECT_EQ(rowIcon(), icon("transgender"));
    QTest::mouseClick(view.visible("verificationGender"), Qt::LeftButton);
    ASSERT_TRUE(view.waitFor("genderSheet", 3000));
    for (const char *name :
         {"genderOption_male", "genderOption_female", "genderOption_other", "genderOption_none"}) {
        QAbstractButton *option = view.visible<QAbstractButton>(name);
        ASSERT_NE(option, nullptr) << name;
        // The tick label exists in the chosen option alone; in the others it is absent and not
        // merely hidden, so looking for the child is enough.
        EXPECT_EQ(option->findChild<QLabel *>("genderOptionCheck") != nullptr,
                  QByteArray(name) == "genderOption_other")
            << name;
        EXPECT_NE(option->findChild<QLabel *>("genderOptionTile"), nullptr) << name;
    }
    view.click("genderOption_male");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.text("verificationGenderValue") == "Male"; }, 3000));
    EXPECT_EQ(view.visible("genderSheet"), nullptr);
    EXPECT_EQ(rowIcon(), icon("male"));
}

TEST(ProfileSections, ARefusedVerifiedWriteLeavesNotVerified) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.member);
    setUser(t.member.id, "is_email_verified = false");
    // A login whose address was never confirmed may not mark itself verified.
    ASSERT_TRUE(adminSql("update auth.users set email_confirmed_at = null where id = $1",
                         {t.member.id.toUtf8()})
                    .ok);
    auto *security = new SecuritySection(std::make_shared<QJsonObject>(), [] {});
    View view(security);
    view.click("securityVerifyToggle");
    security->setCountry("NO", "Norway");
    security->findChild<QLineEdit *>("verificationCity")->setText("Oslo");
    security->setGender(QString("female"));
    security->setDateOfBirth(QDate(1990, 1, 2));
    // Can be awaited, unlike the successful run above: a refusal shows a snack bar and no dialog
    // waits to be pressed.
    await(security->_saveProfileAndVerify());
    EXPECT_TRUE(view.waitFor("verificationErrorSnack", 5000));
    // The city is stored although the flag was refused, so a failure at that step does not undo
    // the personal data. Joining with || turns the boolean into the word false.
    EXPECT_EQ(column(t.member.id, "city || ' ' || is_email_verified"), "Oslo false");
    EXPECT_EQ(view.text("securityVerificationStatus"), "Not verified");
    EXPECT_NE(view.visible("verificationForm"), nullptr) << "the form stays open";
}

TEST(ProfileSections, EachSwitchWritesItsColumnAndQuickFlipsEndAtTheLast) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.member);
    setUser(t.member.id, "sms_notifications = false, newsletter_updates = false");
    int updates = 0;
    auto *settings = new NotificationSettings(std::make_shared<QJsonObject>(), [&] { ++updates; });
    View view(settings);
    // The map is empty, so these are the values shown for columns it lacks, in the order of the
    // switches. Text messages come second, at index 1, and start switched off.
    const QList<bool> defaults{true, false, true, true, true, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(settings->value(i), defaults[i]) << i;
    auto *sms = view.visible<QAbstractButton>("preference_sms_notifications");
    for (int flip = 0; flip < 5; ++flip)
        sms->click(); // on, off, on, off, on
    // The flips are made without waiting for the writes between them, so the check has to wait
    // until the switch at index 1 has nothing left to save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->isSaving(1); }, 10000));
    // Five flips from off end at on. A late answer to an earlier flip must not bring back off.
    EXPECT_EQ(column(t.member.id, "sms_notifications"), "true");
    EXPECT_EQ(column(t.member.id, "newsletter_updates"), "false") << "one column a write";
    // Five flips count as one update, reported when the saving has settled and not once per click.
    EXPECT_EQ(updates, 1);
}

// Preferences ----------------------------------------------------------------------------------

TEST(ProfilePreferences, TheThemeSwitchFlipsTheThemeAndOnlyEnglishCanBeChosen) {
    // Swaps in preferences held in memory for the length of this test, so the theme choice is not
    // written to the real settings and can be read back below.
    ScopedPreferences<platform::MemoryPreferences> preferences;
    ShellSession session;
    const TestTenant t = createTenant();
    setUser(t.member.id, "language = 'fr'");
    session.signIn(t.member);
    int updates = 0;
    auto *section = new PreferencesSection(
        std::make_shared<QJsonObject>(QJsonObject{{"id", t.member.id}, {"language", "fr"}}),
        [&] { ++updates; });
    View view(section);
    // This notifier belongs to the root scope and lives on after the test. Flipping the switch
    // twice leaves it in the light mode it started in.
    core::ThemeNotifier &theme = core::ProviderScope::root().read(core::themeModeProvider);
    ASSERT_EQ(theme.mode(), core::ThemeMode::Light);
    EXPECT_EQ(view.text("preferencesThemeSubtitle"), "Light mode enabled");
    EXPECT_EQ(view.text("preferencesLanguageSubtitle"), "English") << "a stored 'fr' shows English";

    view.click("preferencesThemeSwitch");
    EXPECT_EQ(theme.mode(), core::ThemeMode::Dark);
    EXPECT_EQ(view.text("preferencesThemeSubtitle"), "Dark mode enabled");
    EXPECT_TRUE(view.visible<QAbstractButton>("preferencesThemeSwitch")->isChecked());
    // The mode changes at once, while the stored preference follows later, so this one has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return preferences->value(core::themePreferenceKey).toString() == "dark"; }, 5000));
    view.click("preferencesThemeSwitch");
    EXPECT_EQ(theme.mode(), core::ThemeMode::Light);
    EXPECT_EQ(view.text("preferencesThemeSubtitle"), "Light mode enabled");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return preferences->value(core::themePreferenceKey).toString() == "light"; }, 5000));

    QWidget *row = view.visible("preferencesLanguage");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(view.waitFor("languageSheet", 3000));
    QAbstractButton *french = view.visible<QAbstractButton>("language_fr");
    ASSERT_NE(french, nullptr);
    // French is listed but disabled, with the note at the end of its own text.
    EXPECT_FALSE(french->isEnabled());
    EXPECT_TRUE(french->text().endsWith("Coming soon")) << french->text().toStdString();
    QAbstractButton *english = view.visible<QAbstractButton>("language_en");
    ASSERT_NE(english, nullptr);
    EXPECT_TRUE(english->text().endsWith("\u2713")) << "the current choice is ticked";
    english->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 5000));
    // English was already shown as the current language, yet choosing it still writes, and so
    // replaces the stored 'fr'.
    EXPECT_EQ(column(t.member.id, "language"), "en");
    EXPECT_EQ(view.text("preferencesLanguageSubtitle"), "English");
    EXPECT_EQ(view.visible("languageSheet"), nullptr);
}

// The farewell page ----------------------------------------------------------------------------

TEST(ProfileFarewell, TheSiteButtonOpensTheConfiguredSiteAndFindLeavesOnlyTheDiscovery) {
    ShellSession session;
    auto recorder = std::make_unique<platform::RecordingUrlLauncher>();
    // Taken before ownership moves away, as the recorder is read after that. It stays valid until
    // the launcher is swapped back.
    platform::RecordingUrlLauncher *launcher = recorder.get();
    // Puts the previous launcher back from its destructor, so a failed ASSERT, which returns
    // early, restores it too. It is declared before the view, so the page is gone by then.
    struct Restore {
        std::unique_ptr<platform::UrlLauncher> previous;
        ~Restore() { platform::replaceUrlLauncher(std::move(previous)); }
    } restore{platform::replaceUrlLauncher(std::move(recorder))};
    View view(new FarewellPage);
    view.click("farewellVisitWebsite");
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(launcher->opened[0], session.client().config().siteUrl);
    // The next press fails to open the site; the farewell page must then still be the current one.
    launcher->openSucceeds = false;
    view.click("farewellVisitWebsite"); // a failure is only printed
    EXPECT_NE(qobject_cast<FarewellPage *>(view.navigator->currentPage()), nullptr);

    view.click("farewellFindAssociation");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !qobject_cast<FarewellPage *>(view.navigator->currentPage()); }, 5000));
    EXPECT_EQ(view.navigator->routes().size(), 1) << "the discovery page is the only route";
}

// Logout ---------------------------------------------------------------------------------------

TEST(ProfileLogout, CachesGoBeforeTheSessionAndOnlyTheLandingPageRemains) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "backend reachable" : "backend unreachable");
        std::unique_ptr<ShellSession> session =
            reachable ? std::make_unique<ShellSession>()
                      : std::make_unique<ShellSession>(QUrl(QStringLiteral("http://127.0.0.1:1")));
        if (reachable) {
            session->signIn(createTenant().member);
        } else {
            // Signing in is impossible without a backend, so a made-up session takes its place.
            // Logout must still clear the caches and end at the landing page.
            core::Session fake;
            fake.accessToken = QStringLiteral("x");
            fake.refreshToken = QStringLiteral("y");
            fake.user.id = QStringLiteral("00000000-0000-4000-8000-000000000002");
            session->client().auth().setSessionForTesting(fake);
        }
        // Has three states: empty until the first clear, then whether a session existed at that
        // moment. Later clears find it filled and leave it alone.
        std::optional<bool> signedInWhenCleared;
        core::BackendClient *client = &session->client();
        // The first clear is the logout's own; every sign-out clears the caches again after.
        // The top bar's own clear goes back in its slot however the case ends: the stand-in
        // refers to this scope's locals.
        struct RestoreTopBarClear {
            // Read when the object is made, which has to be before the replacement is registered
            // below; otherwise the test's own function would be put back.
            std::function<void()> own =
                UiCacheManager::clearFunction(UiCacheManager::Slot::MemberTopBar);
            ~RestoreTopBarClear() {
                UiCacheManager::registerClearFunction(UiCacheManager::Slot::MemberTopBar, own);
            }
        } restore;
        UiCacheManager::registerClearFunction(UiCacheManager::Slot::MemberTopBar, [&, client] {
            if (!signedInWhenCleared)
                signedInWhenCleared = client->auth().currentSession().has_value();
        });
        // A route beneath the account actions, so that a logout which only went back one page
        // would end here and leave too much on the navigator.
        auto *dashboard = new QWidget;
        View view(dashboard);
        auto *actions = new AccountActions;
        view.navigator->push(actions);
        QTest::qWait(0);
        view.click("accountLogoutButton");
        ASSERT_TRUE(view.waitFor("logoutConfirm", 3000));
        view.click("logoutConfirm");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<WelcomeLandingPage *>(view.navigator->currentPage()); },
            15000));
        // The session must still exist at the first clear. False would mean the sign-out came
        // first; an empty value would mean the caches were not cleared at all.
        EXPECT_EQ(signedInWhenCleared, std::optional<bool>(true));
        EXPECT_EQ(view.navigator->routes().size(), 1);
        EXPECT_FALSE(session->signedIn());
    }
}

// Deletion -------------------------------------------------------------------------------------

TEST(ProfileDeletion, TheGateSendsOnlyTheLastExactAdministratorToTheHandOver) {
    struct Case {
        const char *why;
        QByteArray role;
        int otherAdmins;
        QString expected; // the sheet that opens
    };
    // The gate opens the hand-over only when the role is exactly assoc_admin and no other
    // administrator is left. The last case differs in letter case alone and is treated as an
    // ordinary member, even with no administrator besides.
    const QList<Case> cases{
        {"a member", "member", 0, "deleteAccountSheet"},
        {"the only administrator", "assoc_admin", 0, "memberSelectionSheet"},
        {"one of two administrators", "assoc_admin", 1, "deleteAccountSheet"},
        {"a slug in other letters", "Assoc_Admin", 0, "deleteAccountSheet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ShellSession session;
        const TestTenant t = createTenant();
        const TestMember actor = addMember(t.associationId, QString::fromUtf8(c.role));
        // The tenant's own administrator leaves the count to this case.
        setUser(t.admin.id, "role_slug = 'member'");
        // Added before the actor signs in and the gate is asked, so that they are in the count it
        // makes.
        for (int i = 0; i < c.otherAdmins; ++i)
            addMember(t.associationId, "assoc_admin");
        session.signIn(actor);
        auto *actions = new AccountActions;
        View view(actions);
        actions->_showDeleteAccountConfirmation();
        EXPECT_TRUE(view.waitFor(c.expected, 10000));
    }
}

TEST(ProfileDeletion, TheDeletionSheetTakesExactlyDeleteAndAMemberReachesTheFarewell) {
    ShellSession session;
    const TestTenant t = createTenant();
    const TestMember leaver = addMember(t.associationId);
    session.signIn(leaver);
    auto *actions = new AccountActions;
    View view(actions);
    // Goes straight to the confirmation sheet; which sheet the gate picks is covered by the test
    // before.
    actions->_showDeleteConfirmationDialog();
    ASSERT_TRUE(view.waitFor("deleteAccountSheet", 3000));
    auto *field = view.visible<QLineEdit>("deleteAccountConfirmField");
    auto *confirm = view.visible<QPushButton>("deleteAccountConfirm");
    // Near misses that show how strict the comparison is: letter case counts, spaces at either end
    // are not trimmed, and a part of the word is not enough.
    for (const char *typed : {"delete", " DELETE", "DELETE ", "DELET"}) {
        field->setText(typed);
        EXPECT_FALSE(confirm->isEnabled()) << typed;
    }
    field->setText("DELETE");
    EXPECT_TRUE(confirm->isEnabled());
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<FarewellPage *>(view.navigator->currentPage()); }, 15000));
    EXPECT_EQ(view.navigator->routes().size(), 1);
    EXPECT_FALSE(session.signedIn());
    EXPECT_EQ(
        adminSql("select count(*) from auth.users where id = $1", {leaver.id.toUtf8()}).value(),
        "0");
    // The log entry outlives the account but no longer points to it, so it is found by association
    // with an empty user. Exactly one such entry may exist.
    EXPECT_EQ(adminSql("select count(*) from public.activity_logs where action = 'leave' and "
                       "association_id = $1 and user_id is null",
                       {t.associationId.toUtf8()})
                  .value(),
              "1")
        << "the departure is logged before the account goes";
}

TEST(ProfileDeletion, ARefusedDeletionShowsTheFunctionsReason) {
    ShellSession session;
    const TestTenant t = createTenant();
    // The only active administrator: the account function refuses (409) with its reason.
    session.signIn(t.admin);
    auto *actions = new AccountActions;
    View view(actions);
    // Called directly, past the gate and the sheets, which would have sent this administrator to
    // the hand-over first. The refusal therefore comes from the server.
    actions->_deleteAccount();
    ASSERT_TRUE(view.waitFor("deleteAccountFailedSnack", 15000));
    EXPECT_EQ(view.text("deleteAccountFailedSnack"),
              "Failed to delete account: Appoint another administrator before deleting this "
              "account.");
    // A refused deletion must end neither the session nor the login.
    EXPECT_TRUE(session.signedIn());
    EXPECT_EQ(
        adminSql("select count(*) from auth.users where id = $1", {t.admin.id.toUtf8()}).value(),
        "1");
}

// The hand-over lists other members by the names they wrote: drawn as that text, never as
// markup.
TEST(ProfileDeletion, TheHandOverSheetDrawsNamesAsTheirLiteralText) {
    ShellSession session;
    const TestTenant t = createTenant();
    // Returns the name it stored, which is then looked for letter by letter in the labels.
    const QString name = giveMarkupName(t.member.id);
    // A precondition of the test: with a name Qt would not take for markup, the label's format
    // would make no difference.
    ASSERT_TRUE(Qt::mightBeRichText(name)) << "Qt would take this for markup";
    session.signIn(t.admin);
    auto *actions = new AccountActions;
    View view(actions);
    actions->_showDeleteAccountConfirmation();
    ASSERT_TRUE(view.waitFor("memberSelectionSheet", 10000));
    QLabel *shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The list may be filled after the sheet appears, so the labels are gathered anew on
            // each round until one carries the name.
            for (QLabel *l : view.visible("memberSelectionSheet")->findChildren<QLabel *>())
                if (l->text() == name)
                    shown = l;
            return shown != nullptr;
        },
        10000));
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
}

TEST(ProfileDeletion, TheLastAdministratorAppointsInTickOrderThenLeaves) {
    ShellSession session;
    const TestTenant t = createTenant();
    session.signIn(t.admin);
    auto *actions = new AccountActions;
    View view(actions);
    actions->_showDeleteAccountConfirmation();
    ASSERT_TRUE(view.waitFor("memberSelectionSheet", 10000));
    // Each tick box carries the member's id in its name. Two are ticked, so the hand-over has to
    // appoint several people in one go.
    view.visible<QCheckBox>("memberSelectionCheck_" + t.secretary.id)->click();
    view.visible<QCheckBox>("memberSelectionCheck_" + t.member.id)->click();
    view.click("memberSelectionAppoint");
    ASSERT_TRUE(view.waitFor("deleteAccountSheet", 10000));
    // Both roles are read into one string, so a single comparison fails if either appointment was
    // not made.
    EXPECT_EQ(column(t.secretary.id, "role_slug") + column(t.member.id, "role_slug"),
              "assoc_adminassoc_admin");
    // One log entry for each person appointed, not one for the whole hand-over.
    EXPECT_EQ(adminSql("select count(*) from public.activity_logs where association_id = $1 "
                       "and action = 'update' and description like '% appointed % as "
                       "administrator'",
                       {t.associationId.toUtf8()})
                  .value(),
              "2");
    view.visible<QLineEdit>("deleteAccountConfirmField")->setText("DELETE");
    view.click("deleteAccountConfirm");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<FarewellPage *>(view.navigator->currentPage()); }, 15000));
    // The two appointed members are what remains: the administrator who left is no longer counted,
    // and the association still has active administrators.
    EXPECT_EQ(adminSql("select count(*) from public.users where association_id = $1 and "
                       "role_slug = 'assoc_admin' and is_active",
                       {t.associationId.toUtf8()})
                  .value(),
              "2");
}
