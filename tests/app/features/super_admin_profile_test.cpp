// The staff profile on the shared backend: its rules (initials, access label, dates, the
// password checks, the scroll-driven title, the update map), the row holder across users, and
// the page's edit, password change and logout.
#include "app/core/shell_session_fixture.h"
#include "community_fixture.h"

#include "core/platform/scripted_file_dialogs.h"
#include "features/super_admin/profile/super_admin_profile_controller.h"
#include "features/super_admin/profile/super_admin_profile_page.h"

#include <QAction>
#include <QGraphicsBlurEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

// These rules are static functions of the page and the controller, so they run here without a
// session, a page or a database.
TEST(ConsoleProfile, RulesAsTables) {
    using P = SuperAdminProfilePage;
    // No name at all falls back to "SA", and one word gives one letter. The double space in the
    // last case must not count as an empty word between the two names.
    EXPECT_EQ(P::initialsOf(""), "SA");
    EXPECT_EQ(P::initialsOf("mei"), "M");
    EXPECT_EQ(P::initialsOf("mei chen"), "MC");
    EXPECT_EQ(P::initialsOf("mei  chen"), "MC");
    // The level is compared without regard to case but is not trimmed: "Support" matches and "
    // support" falls through to the default label. The owner flag decides over the level
    // "auditor", and an empty row gets the default as well.
    const struct {
        QJsonObject row;
        const char *label;
    } labels[] = {{{{"access_level", "Support"}}, "Platform Support"},
                  {{{"access_level", " support"}}, "Platform Administrator"},
                  {{{"access_level", "auditor"}, {"is_platform_owner", true}}, "Platform Owner"},
                  {{}, "Platform Administrator"}};
    for (const auto &l : labels)
        EXPECT_EQ(P::accessLabel(l.row), l.label);
    // A time without a zone reads the same as one marked Z. With true as the second argument the
    // time of day is left out and the date stands alone.
    EXPECT_EQ(P::formatDateTime("2026-03-04T05:06:00Z"), "04/03/2026 at 05:06");
    EXPECT_EQ(P::formatDateTime("2026-03-04T05:06:00"), "04/03/2026 at 05:06");
    EXPECT_EQ(P::formatDateTime("2026-03-04T05:06:00+02:00", true), "04/03/2026");

    // The checks run in form order and the first failure is the one reported. The field number
    // says where the message belongs: 0 current, 1 new, 2 confirmation, -1 for no error. Length is
    // counted on the text as typed, so seven characters fail and eight blanks pass.
    const struct {
        const char *current, *next, *confirmation;
        int field;
        const char *message;
    } checks[] = {{"", "", "", 0, "Current password is required"},
                  {"old", "", "", 1, "New password is required"},
                  {"old", "1234567", "1234567", 1, "Password must be at least 8 characters"},
                  {"old", "12345678", "12345679", 2, "Passwords do not match"},
                  {"old", "        ", "        ", -1, ""}};
    for (const auto &c : checks) {
        const P::PasswordCheck r = P::checkPasswordForm(c.current, c.next, c.confirmation);
        EXPECT_EQ(r.field, c.field) << c.next;
        EXPECT_EQ(r.message, c.message);
    }
    // At 70 the first title is fully shown and at 120 the second. 95 lies halfway, where a
    // straight fade would give 0.5; the expected 0.875 is 1 - 0.5 x 0.5 x 0.5, so the second title
    // comes in fast and then slows. The first is already gone by then.
    EXPECT_EQ(P::appBarOpacities(70), qMakePair(1.0, 0.0));
    EXPECT_EQ(P::appBarOpacities(120).second, 1.0);
    EXPECT_EQ(P::appBarOpacities(120).first, 0.0);
    EXPECT_NEAR(P::appBarOpacities(95).second, 0.875, 1e-9);
    EXPECT_EQ(P::appBarOpacities(95).first, 0.0);

    // The names are trimmed and joined with one space, and the blank fields become JSON null.
    // isNull() is false for a missing key, so these checks also prove that the keys are sent and
    // the columns are cleared, not left as they were.
    const QJsonObject update =
        SuperAdminProfileController::updateValues({" Mei ", " Chen ", " ", "", " Ops "});
    EXPECT_EQ(update.value("display_name"), "Mei Chen");
    EXPECT_TRUE(update.value("phone").isNull());
    EXPECT_TRUE(update.value("job_title").isNull());
    EXPECT_EQ(update.value("department"), "Ops");
}

// The controller is one object for the whole process and outlives a sign-in, so the previous
// user's row is still at hand when the next user arrives. The test pins that this row is not taken
// for the new user's.
TEST(ConsoleProfile, TheHolderCountsAnotherUsersRowAsNotLoaded) {
    ShellSession session;
    const TestMember first = createStaff(false);
    session.signIn(first);
    SuperAdminProfileController &controller = SuperAdminProfileController::instance();
    await(controller.refreshManually());
    EXPECT_TRUE(controller.state().isLoaded);
    EXPECT_EQ(controller.state().profile.value("email").toString(), first.email);
    session.signIn(createStaff(false));
    // Checked before any new read: the change of user alone is enough to make the state count as
    // not loaded.
    EXPECT_FALSE(controller.state().isLoaded);
    // ensureLoaded() would have nothing to do if the old row still counted; a different email
    // shows that it did read again.
    await(controller.ensureLoaded());
    EXPECT_NE(controller.state().profile.value("email").toString(), first.email);
}

TEST(ConsoleProfile, EditsTheNameChangesThePasswordOnlyWithTheRightOneAndLogsOut) {
    ShellSession session;
    const TestMember staff = createStaff(false);
    session.signIn(staff);
    Host host;
    // A plain page goes underneath first, so there is something to go back to. That gives the
    // check after logout, that nothing can be popped, its meaning.
    host.open(new QWidget);
    auto *page = host.open(new SuperAdminProfilePage);
    // The first load's row shows through the veil while its blur clears, then the veil goes.
    const auto blur = [&] {
        // Looked up anew at each call, since the effect may be absent or replaced; the cast gives
        // null for no effect, which the callers test for first.
        return qobject_cast<QGraphicsBlurEffect *>(
            page->findChild<QScrollArea *>()->graphicsEffect());
    };
    // The veiled state is short-lived, so it is sampled inside the polling condition. Each poll
    // that finds a row while the page is still loading stores what it sees, and the last such
    // sample is checked after the wait.
    bool veiledRow = false;
    ASSERT_TRUE(waitFor([&] {
        if (!page->profile().isEmpty() && page->isLoading())
            veiledRow =
                host.find<QWidget>("profileVeil")->isVisible() && blur() && blur()->isEnabled();
        return !page->isLoading();
    }));
    EXPECT_TRUE(veiledRow);
    EXPECT_FALSE(host.find<QWidget>("profileVeil")->isVisible());
    EXPECT_FALSE(blur()->isEnabled());
    EXPECT_EQ(host.find<QLabel>("info_Phone number")->text(), "Not set");

    host.find<QPushButton>("editProfileButton")->click();
    host.find<QLineEdit>("editFirstName")->setText(" Zoe ");
    // A last name of one blank counts as missing once trimmed, so the save is refused and the form
    // stays open with its text.
    host.find<QLineEdit>("editLastName")->setText(" ");
    host.find<QPushButton>("saveProfileButton")->click();
    settle();
    EXPECT_EQ(host.snack(), "First name and last name are required");
    EXPECT_TRUE(page->isEditing());
    // While a form's action runs, it shows its spinner and both its buttons are off; what was
    // typed stays.
    const auto busy = [&](const char *action, const char *cancel) {
        // The spinner is found by the button's own name plus "Spinner". The check has to come
        // straight after the click, before the event loop can deliver the answer and end the busy
        // state.
        auto *button = host.find<QPushButton>(action);
        auto *spinner =
            button ? button->findChild<QWidget *>(QLatin1String(action) + "Spinner") : nullptr;
        return button && !button->isEnabled() && spinner && spinner->isVisible() &&
               !host.find<QPushButton>(cancel)->isEnabled();
    };
    // The first name still holds " Zoe " from the refused attempt. Both names carry stray blanks,
    // and "Zoe Ng" is what has to be stored.
    host.find<QLineEdit>("editLastName")->setText("Ng ");
    host.find<QPushButton>("saveProfileButton")->click();
    EXPECT_TRUE(busy("saveProfileButton", "cancelEditButton"));
    EXPECT_EQ(host.find<QLineEdit>("editLastName")->text(), "Ng ");
    // The form closes and the header is redrawn in their own time, so the label is looked up
    // afresh on every poll and may be missing on some.
    ASSERT_TRUE(waitFor([&] {
        return !page->isEditing() && host.find<QLabel>("profileName") &&
               host.find<QLabel>("profileName")->text() == "Zoe Ng";
    }));
    // Read past the page with administrator rights, which shows that the name was saved and not
    // merely displayed.
    EXPECT_EQ(adminSql("select display_name from public.super_admins where auth_user_id = $1::uuid",
                       {staff.id.toUtf8()})
                  .value(),
              "Zoe Ng");

    // The eye at the end of a password field shows what was typed, and hides it again.
    host.find<QPushButton>("changePasswordToggle")->click();
    auto *field = host.find<QLineEdit>("newPasswordField");
    ASSERT_TRUE(field);
    // The eye is an action owned by the field, so it is searched for under the field and not on
    // the page.
    auto *eye = field->findChild<QAction *>("newPasswordFieldEye");
    ASSERT_TRUE(eye);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    eye->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), "Hide password");
    eye->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    // Fills in and submits the password form, opening it only when its fields are not there. After
    // a wrong password the form is still open, and another click on the toggle would not be what
    // is wanted.
    const auto changeWith = [&](const QString &current) {
        if (!host.find<QLineEdit>("currentPasswordField"))
            host.find<QPushButton>("changePasswordToggle")->click();
        host.find<QLineEdit>("currentPasswordField")->setText(current);
        host.find<QLineEdit>("newPasswordField")->setText("Fresh-pass-9");
        host.find<QLineEdit>("confirmNewPasswordField")->setText("Fresh-pass-9");
        host.find<QPushButton>("changePasswordButton")->click();
    };
    changeWith("wrong-one");
    EXPECT_TRUE(busy("changePasswordButton", "cancelPasswordButton"));
    // The server has to answer before the error can appear, and the label exists only once there
    // is an error to show, hence the null check.
    ASSERT_TRUE(waitFor([&] {
        auto *e = host.find<QLabel>("currentPasswordFieldError");
        return e && e->text() == "Current password is incorrect";
    }));
    EXPECT_TRUE(host.find<QPushButton>("changePasswordButton")->isEnabled())
        << "the form is usable again after a wrong password";
    // A refused attempt must not leave a change time behind. The database gives a boolean as the
    // text "t" or "f".
    EXPECT_EQ(adminSql("select password_changed_at is null from public.super_admins where "
                       "auth_user_id = $1::uuid",
                       {staff.id.toUtf8()})
                  .value(),
              "t");
    changeWith(staff.password);
    ASSERT_TRUE(waitFor([&] {
        return adminSql("select password_changed_at is not null from public.super_admins where "
                        "auth_user_id = $1::uuid",
                        {staff.id.toUtf8()})
                   .value() == "t";
    }));
    // The page learns of the new time separately from the database row just checked, so its label
    // gets a wait of its own.
    EXPECT_TRUE(
        waitFor([&] { return host.find<QLabel>("passwordChangedAt")->text() != "Never changed"; }));

    // The first click only opens the sheet; the session ends with the confirm button.
    host.find<QPushButton>("logoutButton")->click();
    settle();
    ASSERT_TRUE(host.find<QPushButton>("logoutConfirm"));
    host.find<QPushButton>("logoutConfirm")->click();
    // The sheet stays with its spinner until the sign-out has ended.
    EXPECT_TRUE(busy("logoutConfirm", "logoutCancel"));
    // The page's own logout button is off too while the sign-out runs, so a second one cannot be
    // started beneath the sheet.
    EXPECT_FALSE(host.find<QPushButton>("logoutButton")->isEnabled());
    ASSERT_TRUE(waitFor([&] {
        return host.nav.currentPage() &&
               host.nav.currentPage()->objectName() == "WelcomeLandingPage";
    }));
    // The landing page has to be the only one left, so that going back cannot return to a page of
    // the signed-in user.
    EXPECT_FALSE(host.nav.canPop());
    EXPECT_FALSE(session.signedIn());
}

TEST(ConsoleProfile, ANewPictureIsANewObjectUnderTheOwnFolderAndACancelChangesNothing) {
    // The file dialog is swapped for the whole process. The raw pointer is kept because ownership
    // moves into replaceFileDialogs, and the test still has to queue answers; the previous dialogs
    // go back in at the end.
    auto scripted = std::make_unique<platform::ScriptedFileDialogs>();
    platform::ScriptedFileDialogs *dialogs = scripted.get();
    auto previous = platform::replaceFileDialogs(std::move(scripted));
    QTemporaryDir dir;
    const QString path = dir.filePath("me.png");
    // A real picture is written to disk, because the page is handed a path and has to read the
    // file. The directory removes itself and the picture when the test ends.
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "PNG"));

    ShellSession session;
    const TestMember staff = createStaff(false);
    session.signIn(staff);
    Host host;
    auto *page = host.open(new SuperAdminProfilePage);
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    // Reads the stored address past the page. A null column comes back as an empty text, so "no
    // picture yet" compares simply with "".
    const auto avatarUrl = [&] {
        return adminSql("select coalesce(avatar_url, '') from public.super_admins where "
                        "auth_user_id = $1::uuid",
                        {staff.id.toUtf8()})
            .value();
    };
    host.find<QToolButton>("profileAvatar")->click(); // cancelled: nothing is answered
    // Time is given for an unwanted upload to start and be stored; without the pause the next
    // check would pass too early.
    settle(50);
    EXPECT_EQ(avatarUrl(), "");
    // Two rounds, because the second has to replace an existing picture. The old address is taken
    // anew in each round, and the wait ends when it has changed and the page has stopped
    // uploading, so that the next click is accepted.
    for (int i = 0; i < 2; ++i) {
        dialogs->openAnswers.enqueue({path});
        const QString before = avatarUrl();
        host.find<QToolButton>("profileAvatar")->click();
        ASSERT_TRUE(waitFor([&] { return avatarUrl() != before && !page->isUploading(); }));
        // The folder carries the user's own id, and the rest of the key is left open since it
        // differs with each upload.
        EXPECT_TRUE(avatarUrl().contains("/avatars/super_admin/" + staff.id + "/"))
            << avatarUrl().toStdString();
        QTest::qWait(5); // the next key is a later millisecond
    }
    // Both uploads are still in storage: the second got a key of its own and did not overwrite or
    // remove the first. The object names begin with "avatars/" although the bucket has that name
    // too.
    EXPECT_EQ(adminSql("select count(*) from storage.objects where bucket_id = 'avatars' and name "
                       "like $1",
                       {"avatars/super_admin/" + staff.id.toUtf8() + "/%"})
                  .value(),
              "2");
    platform::replaceFileDialogs(std::move(previous));
}
