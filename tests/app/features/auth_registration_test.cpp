// The registration page and form through their widgets: the step rules, the option dialogs,
// the country-to-currency rule, the strength meter, the e-mail checks, the submission's failure
// table and the whole road against the local backend (association, free subscription and
// administrator row created; sign-in refused until the address is confirmed, then accepted).
#include "auth_page_fixture.h"

#include "features/auth/login/login_page.h"
#include "features/auth/registration/registration_options.h"
#include "features/auth/registration/registration_page.h"
#include "features/auth/registration/widgets/password_field.h"
#include "features/auth/registration/widgets/registration_dropdown_field.h"
#include "features/auth/registration/widgets/registration_form.h"
#include "features/auth/welcome/welcome_survey_page.h"
#include "features/auth/widgets/error_banner.h"
#include "features/welcome/welcome_landing_page.h"

#include "core/widgets/window_title_bar.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

using namespace kelmar;
using namespace kelmar::authtest;

namespace {

// Drives the registration form by object name through the page on top of the navigator. The fill
// helpers only enter values; the test itself presses Continue, and each helper needs its own step
// to be showing. A failed ASSERT inside a helper ends that helper, not the test that called it.
class RegistrationTest : public AuthPageFixture {
protected:
    RegistrationForm *openForm() {
        auto *page = open(new RegistrationPage);
        return page->form();
    }
    // Searches below the navigator, whereas find() looks only below the current page. It gives
    // null when no dialog is open, which the tests use to see that one has closed.
    QWidget *dialog() const { return navigator->findChild<QWidget *>("optionDialog"); }
    void pickOption(const QString &fieldName, const QString &value) {
        press(fieldName);
        QWidget *d = dialog();
        ASSERT_NE(d, nullptr);
        // Rows are matched by their stored value, not by the text shown: the currency row is
        // picked with "EUR", though the field spells out names such as "British Pound (GBP)".
        for (QWidget *row : d->findChildren<QWidget *>("optionRow")) {
            if (row->property("optionValue").toString() == value) {
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                QApplication::processEvents();
                // Gives the event loop time to finish closing the dialog. Returning straight
                // afterwards also keeps the loop from touching further rows of a dialog that may
                // be gone.
                QTest::qWait(10);
                return;
            }
        }
        FAIL() << "no option " << value.toStdString();
    }
    // The spaces around the default name and around the state matter: SubmissionFailureTable
    // expects them unchanged in the request, while NoticeBodyIsTrimmed expects them removed.
    // Country and currency are left alone, so the request carries an empty country and "USD".
    void fillStep1(RegistrationForm *form,
                   const QString &name = QStringLiteral("  Riverside Club ")) {
        type("associationNameField", name);
        // Sets the year without the picker, which has its own check in OptionAndYearDialogs.
        form->chooseYear(1990);
        pickOption("associationTypeField", "Social Club");
        type("associationPhoneField", "+1 415 555 0100");
        type("stateField", " Ohio ");
    }
    // Typing the address starts a check with the backend, so tests that go on to step 3 first wait
    // until isCheckingEmail() is false. The role is not touched and stays "assoc_admin".
    void fillStep2(const QString &email,
                   const QString &password = QStringLiteral("Secret-pass-1")) {
        type("firstNameField", "Amara");
        // Three blanks satisfy the last name field; the full registration test expects them stored
        // as typed, and the notice test expects them to vanish from the full name.
        type("lastNameField", "   ");
        type("adminPhoneField", "+1 415 555 0142");
        type("adminEmailField", email);
        type("passwordField", password);
        type("confirmPasswordField", password);
    }
    // The object name tells an error snack bar from a success one, which the text alone does not.
    // Empty when none is showing.
    QString snackName() const {
        QWidget *s = navigator->currentSnackBar();
        return s ? s->objectName() : QString();
    }
    // Lets this run register without tripping the per-address limit of earlier runs.
    static void forgetEarlierRegistrationsFromHere() {
        // Ages the rows instead of deleting them, so the associations registered earlier keep
        // their records. Both loopback forms are listed because a local request can arrive over
        // IPv4 or IPv6.
        adminSql("update kelmar.association_registrations set created_at = created_at - "
                 "interval '2 hours' where client_address in ('127.0.0.1', '::1')");
    }
};

TEST_F(RegistrationTest, StepOneRulesAndTheCurrencyFollowingTheCountry) {
    useScriptedServer();
    auto *form = openForm();
    press("step1ContinueButton");
    EXPECT_EQ(fieldError("associationNameField"), "Association name required");
    EXPECT_EQ(fieldError("establishedYearField"), "Est. Year required");
    EXPECT_EQ(find<RegistrationDropdownField>("associationTypeField")->errorText(),
              "Association type is required");
    EXPECT_EQ(fieldError("associationPhoneField"), "Phone number is required");
    EXPECT_EQ(fieldError("stateField"), "State / Region is required");
    // Currency is the one required choice that starts with a value, so the untouched form reports
    // nothing for it.
    EXPECT_TRUE(find<RegistrationDropdownField>("currencyField")->errorText().isEmpty());
    EXPECT_EQ(form->currentStep(), 1);

    // Country to currency: offered currencies follow, others leave the choice.
    form->chooseCountry("AQ");
    EXPECT_EQ(form->currencyCode(), "USD");
    // With USD already chosen, the "AQ" case cannot tell keeping the choice from falling back to
    // USD. Picking EUR first settles it: "AF" must leave EUR standing, and "GB" must then move it
    // to GBP.
    pickOption("currencyField", "EUR");
    EXPECT_EQ(form->currencyCode(), "EUR");
    form->chooseCountry("AF");
    EXPECT_EQ(form->currencyCode(), "EUR");
    form->chooseCountry("GB");
    EXPECT_EQ(form->currencyCode(), "GBP");
    EXPECT_EQ(find<QLabel>("currencyFieldText")->text(), "British Pound (GBP)");

    // Spaces pass the required rules; no country is needed.
    form->chooseCountry(QString());
    type("associationNameField", "   ");
    form->chooseYear(2001);
    pickOption("associationTypeField", "Church");
    type("associationPhoneField", " ");
    type("stateField", " ");
    press("step1ContinueButton");
    EXPECT_EQ(form->currentStep(), 2);
    // These sizes pin the option tables, so adding or removing an entry means changing the number
    // here too.
    EXPECT_EQ(RegistrationOptions::associationTypes().size(), 57);
    EXPECT_EQ(RegistrationOptions::currencies().size(), 32);
    EXPECT_EQ(RegistrationOptions::countryCurrencies().size(), 175);
}

TEST_F(RegistrationTest, OptionAndYearDialogs) {
    useScriptedServer();
    auto *form = openForm();
    // Only the administrator role can be chosen; the rest say "(Edit Later)" and ignore taps.
    press("step1ContinueButton");
    // The press before this met an empty form and was refused, so step 1 is still showing and can
    // be filled.
    fillStep1(form);
    press("step1ContinueButton");
    ASSERT_EQ(form->currentStep(), 2);
    press("adminRoleField");
    ASSERT_NE(dialog(), nullptr);
    int later = 0;
    for (QWidget *row : dialog()->findChildren<QWidget *>("optionRow")) {
        const bool marked = row->findChild<QLabel *>("editLater") != nullptr;
        // The bool adds 0 or 1, so `later` ends as the number of marked rows: nine roles besides
        // "assoc_admin".
        later += marked;
        EXPECT_EQ(marked, row->property("optionValue").toString() != "assoc_admin");
        if (row->property("optionValue").toString() == "treasurer")
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    EXPECT_EQ(later, 9);
    QApplication::processEvents();
    ASSERT_NE(dialog(), nullptr); // a disabled row does not close it
    // Cancel must close the dialog and leave the role as it was. The dialog is looked up afresh
    // after the wait, since the old pointer may no longer be valid.
    QTest::mouseClick(dialog()->findChild<QWidget *>("optionDialogCancel"), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(form->roleSlug(), "assoc_admin");

    // The year picker opens at the newest year with the stored one tinted.
    press("step2BackButton");
    // The year field belongs to step 1, hence the step back before it is pressed.
    press("establishedYearField");
    auto *list = navigator->findChild<QListWidget *>("yearPickerList");
    ASSERT_NE(list, nullptr);
    // The list runs from the current year down to 1900, so a scroll value of 0 means the newest
    // year is in view even though 1990 is stored.
    EXPECT_EQ(list->item(0)->text().toInt(), QDate::currentDate().year());
    EXPECT_EQ(list->item(list->count() - 1)->text(), "1900");
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    QListWidgetItem *pick = list->findItems("1975", Qt::MatchExactly).value(0);
    ASSERT_NE(pick, nullptr);
    // Sends the list's own signal instead of a mouse click, because 1975 lies dozens of rows below
    // the top and a click would first need the list scrolled to it.
    emit list->itemClicked(pick);
    QTest::qWait(10);
    EXPECT_EQ(form->establishedYear(), 1975);
    EXPECT_EQ(find<auth::AuthTextField>("establishedYearField")->text(), "1975");
}

TEST_F(RegistrationTest, PasswordRulesAndStrengthMeter) {
    struct Case {
        QString text;
        double strength;
        QString caption;
    };
    // The expected values fit a quarter each for a lower-case letter, an upper-case letter, a
    // digit and a length of at least 8. "abc" has one of them (0.25), "abcdefgh" two (0.5),
    // "Abcde12" three because it has only 7 characters (0.75), and "Abcdef12" all four. Symbols
    // add nothing, so "!!!" stays at 0 with no caption and no meter.
    const QList<Case> cases = {
        {"abcdefgh", 0.5, "Fair password"},   {"Abcde12", 0.75, "Good password"},
        {"Abcdef12", 1.0, "Strong password"}, {"!!!", 0.0, ""},
        {"abc", 0.25, "Weak password"},
    };
    useScriptedServer();
    auto *form = openForm();
    fillStep1(form);
    press("step1ContinueButton");
    auto *password = find<PasswordField>("passwordField");
    for (const Case &c : cases) {
        type("passwordField", c.text);
        EXPECT_DOUBLE_EQ(password->strength(), c.strength) << c.text.toStdString();
        EXPECT_EQ(password->strengthCaption(), c.caption) << c.text.toStdString();
        EXPECT_EQ(password->isMeterShown(), c.strength > 0);
    }
    // "Abcde12" counts as a good password on the meter, yet its 7 characters are refused: the
    // meter only informs, and the length rule decides. One press reports both this and the
    // mismatch.
    type("passwordField", "Abcde12");
    type("confirmPasswordField", "Abcde13");
    press("step2ContinueButton");
    EXPECT_EQ(fieldError("passwordField"), "Password must be at least 8 characters");
    EXPECT_EQ(fieldError("confirmPasswordField"), "Passwords do not match");
    // type() clears the field before sending keys, so an empty text leaves it empty. An empty
    // password gets the "required" message, not the one about length.
    type("passwordField", "");
    type("confirmPasswordField", "");
    press("step2ContinueButton");
    EXPECT_EQ(fieldError("passwordField"), "Password required");
    EXPECT_EQ(fieldError("confirmPasswordField"), "Confirm password required");
    EXPECT_EQ(fieldError("firstNameField"), "First name required");
    EXPECT_EQ(fieldError("adminEmailField"), "Email required");

    // Back and forth keeps the entries; the password comes back hidden, without a meter.
    type("passwordField", "Abcdef12");
    // The password is made visible before leaving the step, so the hidden echo mode checked below
    // shows that returning resets it. A strong password would likewise show its meter if the meter
    // were not reset. The same field object is used before and after, because changing steps keeps
    // it.
    press("passwordFieldVisibility");
    press("step2BackButton");
    press("step1ContinueButton");
    EXPECT_EQ(password->text(), "Abcdef12");
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password->isMeterShown());
    EXPECT_EQ(find<auth::AuthTextField>("associationNameField")->text(), "  Riverside Club ");
}

// Sign Up from the landing page leaves the keyboard in the form, never in the window title
// bar's search box.
TEST_F(RegistrationTest, TheSignUpPageDoesNotStartInTheTitleBarsSearchBox) {
    useScriptedServer();
    open(new WelcomeLandingPage);
    navigator->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active. Without
    // this wait the loop below could start from null and check nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    ASSERT_NE(navigator->windowTitleBar(), nullptr);
    press("landingSignUpButton");
    ASSERT_NE(qobject_cast<RegistrationPage *>(top()), nullptr);
    QApplication::processEvents();
    // Walks up through the parents because the focus would sit on an input inside the title bar,
    // not on the bar itself.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        EXPECT_EQ(qobject_cast<WindowTitleBar *>(w), nullptr)
            << QApplication::focusWidget()->objectName().toStdString();
}

TEST_F(RegistrationTest, EmailChecksAgainstTheBackend) {
    useRealBackend();
    // The tenant's member supplies an address that the backend already knows.
    const TestTenant tenant = createTenant();
    auto *form = openForm();
    fillStep1(form);
    press("step1ContinueButton");
    // A window lower than the form: the form keeps its own height and scrolls.
    resize(1440, 560);
    fillStep2(uniqueEmail("free"));
    // The check of the free address must be over before the position is measured, so that the
    // later comparison sees only the effect of the "already registered" message.
    ASSERT_TRUE(waitUntil([&] { return !form->isCheckingEmail(); }));
    // Measured in the form's own frame (typing scrolls the form): the answer that the address
    // is taken moves nothing below the field.
    QWidget *below = find("passwordField");
    ASSERT_NE(below, nullptr);
    QWidget *frame = find("adminEmailField")->parentWidget();
    QApplication::processEvents();
    const int belowAt = below->mapTo(frame, QPoint()).y();
    type("adminEmailField", tenant.member.email);
    ASSERT_TRUE(
        waitUntil([&] { return form->emailError() == RegistrationForm::alreadyRegisteredText; }));
    EXPECT_EQ(fieldError("adminEmailField"), RegistrationForm::alreadyRegisteredText);
    QApplication::processEvents();
    EXPECT_EQ(below->mapTo(frame, QPoint()).y(), belowAt) << "the message moved the form";
    press("step2ContinueButton");
    // There is no event to wait for when nothing should happen, so the test allows a fixed 200 ms
    // in which a wrong move to step 3 would show.
    QTest::qWait(200);
    EXPECT_EQ(form->currentStep(), 2);

    // The form refuses a plus sign before the @ and a last domain part of one or five letters.
    for (const QString &bad : {QStringLiteral("a+b@club.org"), QStringLiteral("a@club.x"),
                               QStringLiteral("a@club.abcde")}) {
        type("adminEmailField", bad);
        // emailError() carries the backend's answer, and editing clears the earlier "already
        // registered". The complaint about the address's shape appears in the field only after
        // Continue is pressed.
        EXPECT_TRUE(form->emailError().isEmpty()); // cleared at once, no check
        press("step2ContinueButton");
        EXPECT_EQ(fieldError("adminEmailField"), "Please enter a valid email") << bad.toStdString();
    }
    type("adminEmailField", uniqueEmail("fresh"));
    ASSERT_TRUE(waitUntil([&] { return !form->isCheckingEmail(); }));
    press("step2ContinueButton");
    // Leaving step 2 is asynchronous, because Continue asks the backend about the address again
    // before it moves on.
    ASSERT_TRUE(waitUntil([&] { return form->currentStep() == 3; }));
}

// Each case plays the submission up to the request that fails. A refused registration needs one
// scripted answer, since the sign-up is not reached; the other two let the association be created
// and then fail the sign-up with a 422. Only the code for an existing user earns its own message.
TEST_F(RegistrationTest, SubmissionFailureTable) {
    struct Case {
        const char *name;
        QList<Action> script;
        QString snack;
    };
    const QByteArray created = R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"x"})";
    const QList<Case> cases = {
        {"registration refused",
         {Action::respond(400, R"({"error":"name is required"})")},
         RegistrationForm::failedText},
        {"address already known",
         {Action::respond(200, created),
          Action::respond(
              422,
              R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})")},
         RegistrationForm::alreadyRegisteredText},
        {"other sign-up error",
         {Action::respond(200, created),
          Action::respond(
              422, R"({"code":422,"error_code":"weak_password","msg":"Password is too weak"})")},
         RegistrationForm::failedText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts with no received requests and no leftover answers. The
        // client is therefore pointed at this one and not at the fixture's shared server.
        FaultHttpServer local;
        ASSERT_TRUE(local.listen());
        core::BackendConfig config;
        config.url = local.url(QString());
        config.publishableKey = QStringLiteral("pk-test");
        useClient(config);
        // The navigator is shared by the cases, so a message from the previous one could otherwise
        // be read as this one's.
        navigator->clearSnackBars();
        auto *form = openForm();
        fillStep1(form);
        press("step1ContinueButton");
        fillStep2("new@club.org");
        // "false" means the address is not registered. It is scripted twice: once for the check
        // that typing starts, and once for the check that Continue makes.
        local.script({Action::respond(200, "false")});
        ASSERT_TRUE(waitUntil([&] { return !form->isCheckingEmail(); }));
        local.script({Action::respond(200, "false")});
        press("step2ContinueButton");
        ASSERT_TRUE(waitUntil([&] { return form->currentStep() == 3; }));
        // This count is also the index of the next request. If 2 requests have arrived, the
        // registration will be element 2 of the received list.
        const int before = local.received().size();

        // Terms first: nothing is sent without them.
        press("createAccountButton");
        EXPECT_EQ(snackName(), "registrationErrorSnack");
        EXPECT_EQ(snackText(), RegistrationForm::termsText);
        EXPECT_EQ(local.received().size(), before);
        navigator->clearSnackBars();

        local.script(c.script);
        press("termsCheckBox");
        press("createAccountButton");
        ASSERT_TRUE(waitUntil([&] { return !form->isSubmitting(); }, 8000));
        EXPECT_EQ(snackText(), c.snack);
        // After a failure the user stays on the last step with the button enabled, so the
        // submission can be tried again.
        EXPECT_EQ(form->currentStep(), 3);
        EXPECT_TRUE(find("createAccountButton")->isEnabled());
        // value() gives an empty entry when no request arrived, so the checks below fail instead
        // of reading past the end.
        const auto sent = local.received().value(before);
        EXPECT_TRUE(sent.target.startsWith("/functions/v1/association-registration"));
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        // The registration request sends text as typed, spaces included. The chosen year 1990
        // becomes midnight on 1 January, and a country that was not chosen is sent as an empty
        // string.
        EXPECT_EQ(body.value("name").toString(), "  Riverside Club ");
        EXPECT_EQ(body.value("state").toString(), " Ohio ");
        EXPECT_EQ(body.value("establishment_date").toString(), "1990-01-01T00:00:00.000");
        EXPECT_EQ(body.value("country").toString(), "");
        EXPECT_EQ(body.value("currency").toString(), "USD");
        EXPECT_EQ(body.value("type").toString(), "Social Club");
    }
}

TEST_F(RegistrationTest, NoticeBodyIsTrimmed) {
    useScriptedServer();
    auto *form = openForm();
    fillStep1(form);
    press("step1ContinueButton");
    fillStep2("new@club.org");
    const QJsonObject notice = form->signupNoticeBody("assoc-1");
    // Pins the number of keys, so a field added to or dropped from the notice shows up here.
    EXPECT_EQ(notice.size(), 13);
    EXPECT_EQ(notice.value("associationName").toString(), "Riverside Club");
    EXPECT_EQ(notice.value("state").toString(), "Ohio");
    EXPECT_EQ(notice.value("adminName").toString(), "Amara"); // a blank last name drops out
    // toString() on a JSON number gives an empty string, so this also checks that the year is sent
    // as text, unlike the full date in the registration request.
    EXPECT_EQ(notice.value("establishmentYear").toString(), "1990");
    EXPECT_EQ(notice.value("adminRole").toString(), "assoc_admin");
}

TEST_F(RegistrationTest, LayoutBreakpoints) {
    useScriptedServer();
    auto *page = open(new RegistrationPage);
    auto *form = page->form();
    type("associationNameField", "Kept");
    // Each breakpoint is tried on both sides: 900 still counts as wide and 899 does not, and the
    // same goes for 768 and 600 further down.
    resize(900, 1000);
    EXPECT_TRUE(page->isWideLayout());
    EXPECT_TRUE(find("registrationBranding")->isVisible());
    resize(899, 1000);
    EXPECT_FALSE(page->isWideLayout());
    EXPECT_FALSE(find("registrationBranding")->isVisible());
    // Switching the layout must move the same form object, not build another, or the entries typed
    // so far would be lost.
    EXPECT_EQ(page->form(), form);
    EXPECT_EQ(find<auth::AuthTextField>("associationNameField")->text(), "Kept");
    // Name and year share a row from 768, state and country from 600.
    auto *name = find("associationNameField");
    auto *year = find("establishedYearField");
    // The window is still 899 wide here, which is above 768, so both fields sit on one row; at 767
    // the year drops below the name.
    EXPECT_EQ(name->y(), year->y());
    resize(767, 1000);
    EXPECT_LT(name->y(), year->y());
    EXPECT_EQ(find("stateField")->y(), find("countrySelector")->y());
    resize(599, 1000);
    EXPECT_LT(find("stateField")->y(), find("countrySelector")->y());
    // A short window shrinks the branding panel instead of clipping it.
    resize(1400, 420);
    // The layout depends on width alone: a height of 420 keeps the branding panel and only scales
    // it down, and at 2000 the scale is back at exactly 1.
    EXPECT_TRUE(page->isWideLayout());
    EXPECT_LT(page->brandingScale(), 1.0);
    resize(1400, 2000);
    EXPECT_DOUBLE_EQ(page->brandingScale(), 1.0);
    // Sign in replaces the page.
    press("signInButton");
    EXPECT_NE(qobject_cast<LoginPage *>(top()), nullptr);
    // One route left means that the login page took the registration page's place instead of being
    // stacked on it.
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(RegistrationTest, TheTermsContactNamesTheConfiguredAddresses) {
    useScriptedServer(); // its site is https://site.example
    // The variable belongs to the whole process, so its value is kept and put back at the end. A
    // null array means it was not set, which differs from set but empty; in that case it stays
    // unset.
    const QByteArray before = qgetenv("KELMAR_SUPPORT_EMAIL");
    qputenv("KELMAR_SUPPORT_EMAIL", " help@club.example ");
    openForm();
    auto *contact = find<QLabel>("termsContact");
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->text().endsWith("<br>help@club.example • site.example"))
        << contact->text().toStdString();
    qunsetenv("KELMAR_SUPPORT_EMAIL");
    // A second page is opened because the contact line is checked on a page built after the
    // variable was removed; it then shows the default address.
    auto *page = open(new RegistrationPage);
    EXPECT_TRUE(page->findChild<QLabel *>("termsContact")
                    ->text()
                    .endsWith("<br>support@kelmar.app • site.example"));
    if (!before.isNull())
        qputenv("KELMAR_SUPPORT_EMAIL", before);
}

TEST_F(RegistrationTest, RegistersConfirmsSignsInAnswersTheSurveyAndReachesTheDashboard) {
    useRealBackend();
    // A static value shared by the whole process, shortened so that the survey's opening does not
    // hold up the test; the last line sets it to 7000 ms again.
    WelcomeSurveyPage::celebrationDuration = std::chrono::milliseconds(30);
    forgetEarlierRegistrationsFromHere();
    // The database query below finds the association by name and expects one row, so the name must
    // differ from those of earlier runs.
    const QString name = unique("Riverside Club ");
    const QString email = uniqueEmail("founder");
    auto *form = openForm();
    fillStep1(form, name);
    press("step1ContinueButton");
    fillStep2(email);
    ASSERT_TRUE(waitUntil([&] { return !form->isCheckingEmail(); }));
    press("step2ContinueButton");
    ASSERT_TRUE(waitUntil([&] { return form->currentStep() == 3; }));
    press("termsCheckBox");
    press("createAccountButton");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginPage *>(top()) != nullptr; }, 10000));
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_EQ(snackName(), "registrationSuccessSnack");
    EXPECT_EQ(snackText(), RegistrationForm::successText);

    // Inner joins make this one check cover everything: if the association, its subscription, the
    // plan or the user row were missing, no row would come back.
    const SqlResult rows = adminSql(
        "select a.id::text, p.name, s.status, u.role_slug, u.first_name, u.last_name "
        "from public.associations a join public.subscriptions s on s.association_id = a.id "
        "join public.plans p on p.id = s.plan_id "
        "join public.users u on u.association_id = a.id where a.name = $1",
        {name.toUtf8()});
    ASSERT_EQ(rows.rows.size(), 1) << rows.error.toStdString();
    // mid(1) skips the generated id, which cannot be known in advance. The blank last name is
    // stored untrimmed.
    EXPECT_EQ(rows.rows[0].mid(1), (QStringList{"free", "active", "assoc_admin", "Amara", "   "}));

    // Refused until the address is confirmed.
    auto *login = qobject_cast<LoginPage *>(top());
    type("emailField", email);
    type("passwordField", "Secret-pass-1");
    press("loginButton");
    ASSERT_TRUE(waitUntil([&] { return !login->isLoading(); }, 8000));
    EXPECT_EQ(find<auth::ErrorBanner>("errorBanner")->message(), LoginPage::unconfirmedText);
    // The refusal must not leave a session behind, or the user would count as signed in without a
    // confirmed address.
    EXPECT_FALSE(client->auth().currentSession().has_value());

    const QString link = latestMailLink(email);
    ASSERT_FALSE(link.isEmpty());
    // The full name is needed because the fixture has a member called `http` that would hide the
    // function. Statuses from 300 to 399 are accepted too, since a confirmation link may answer
    // with a redirect.
    const HttpResult confirmed = kelmar::test::http("GET", backendTarget(link));
    EXPECT_TRUE(confirmed.status >= 200 && confirmed.status < 400) << confirmed.status;

    // Accepted now, and routed to the welcome survey with the association's name.
    press("loginButton");
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<WelcomeSurveyPage *>(top()) != nullptr; }, 10000));
    auto *survey = qobject_cast<WelcomeSurveyPage *>(top());
    EXPECT_EQ(survey->associationName(), name);
    // Options can be chosen only once the opening has given way to the questions, which is phase
    // 1.
    ASSERT_TRUE(waitUntil([&] { return survey->phase() == 1; }));
    // Three choice questions in order, then a fourth choice and a free text answer. Each answer is
    // given before Next is pressed, and the fifth Next submits the survey and leads to phase 2.
    for (const char *value : {"meetings", "50-200", "alumni"}) {
        survey->chooseOption(value);
        press("surveyNextButton");
    }
    survey->chooseOption("role-access");
    press("surveyNextButton");
    survey->setTextAnswer("Nothing more");
    press("surveyNextButton");
    ASSERT_TRUE(waitUntil([&] { return survey->phase() == 2; }, 8000));

    // After the survey: the administrator's first screen.
    press("goToDashboardButton");
    ASSERT_TRUE(waitUntil([&] { return top()->objectName() == "AssocAdminDashboard"; }, 10000));
    EXPECT_EQ(navigator->routes().size(), 1);
    WelcomeSurveyPage::celebrationDuration = std::chrono::milliseconds(7000);
}

} // namespace
