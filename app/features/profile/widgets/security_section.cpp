/*
 * Builds the security card of the profile page and runs the two server jobs behind it, account
 * verification and password change. Handlers, setters and coroutines change member state and then
 * call sync(), which redraws the widgets from that state and from the profile row. Stored values
 * reach the form through _loadUserProfileData(), and a successful verification writes back into
 * the same row before calling the update callback. The server coroutines raise a busy flag before
 * their first wait, so a second press returns at once. After a wait, a coroutine checks a QPointer
 * to the section before touching members, because the widget may have been destroyed meanwhile.
 */
#include "features/profile/widgets/security_section.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/country_dropdown.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_texts.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::profile {

namespace {

// A row that runs `onPress` when pressed anywhere on it.
class PressableRow final : public QWidget {
public:
    // An empty onPress is allowed: the row still shows the hand cursor, but pressing it does
    // nothing.
    PressableRow(std::function<void()> onPress, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onPress(std::move(onPress)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acting on release inside the row lets the user back out: press, drag off the row, let
        // go, and nothing runs. Other mouse buttons are ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onPress)
            m_onPress();
    }

private:
    std::function<void()> m_onPress;
};

// The card's style sheet colours a label by its tone; a changed tone needs a new polish.
void setTone(QLabel *label, const QString &tone) {
    // sync() passes both value labels through here on each refresh, so an unchanged tone returns
    // before the costlier restyling.
    if (label->property("tone").toString() == tone)
        return;
    label->setProperty("tone", tone);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

} // namespace

// The list is built on first use and lives until the program ends, so references into it stay
// valid. Its order is the order of the buttons in the gender sheet, and both lookups below search
// it by value.
const QList<SecuritySection::GenderOption> &SecuritySection::genderOptions() {
    static const QList<GenderOption> options{
        {QStringLiteral("male"), QStringLiteral("Male"), QStringLiteral("male")},
        {QStringLiteral("female"), QStringLiteral("Female"), QStringLiteral("female")},
        {QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("transgender")},
        {QString(""), QStringLiteral("Prefer not to say"), QStringLiteral("help_outline")},
    };
    return options;
}

// Tells three cases apart: no value asks for a choice, a listed value gives its label, and a value
// not in the list falls through to the last return.
QString SecuritySection::genderLabel(const std::optional<QString> &gender) {
    if (!gender)
        return QStringLiteral("Select Gender");
    for (const GenderOption &o : genderOptions())
        if (o.value == *gender)
            return o.label;
    return QStringLiteral("Prefer not to say");
}

// Unlike the label, the icon makes no difference between nothing chosen and an unlisted value;
// both end at the question mark.
QString SecuritySection::genderIcon(const std::optional<QString> &gender) {
    if (gender)
        for (const GenderOption &o : genderOptions())
            if (o.value == *gender)
                return o.icon;
    return QStringLiteral("help_outline");
}

// Builds the whole card once, with both forms in place; opening and closing them later changes
// only visibility. Labels created with empty text get their content from the sync() at the end.
SecuritySection::SecuritySection(ProfileMap profile, UpdateCallback onUpdate, QWidget *parent)
    : ProfileSection(QStringLiteral("securitySection"), std::move(profile), parent)
    , m_onUpdate(std::move(onUpdate)) {
    // Widgets here are created without a parent. They get one when their layout becomes part of
    // this column, and the section then owns and deletes them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);
    column->addWidget(toneLabel(QStringLiteral("Security"), 18, QStringLiteral("text"), 600));

    // Verification row.
    auto *verifyRow = new QHBoxLayout;
    verifyRow->setSpacing(12);
    m_verifyIcon = new QLabel;
    // The fixed size keeps the texts beside the icon in place when sync() swaps the pixmap.
    m_verifyIcon->setFixedSize(24, 24);
    verifyRow->addWidget(m_verifyIcon);
    auto *verifyTexts = new QVBoxLayout;
    verifyTexts->setSpacing(2);
    verifyTexts->addWidget(
        toneLabel(QStringLiteral("Account Verification"), 15, QStringLiteral("text"), 500));
    m_verifyStatus = toneLabel({}, 12, QStringLiteral("muted"), 400,
                               QStringLiteral("securityVerificationStatus"));
    verifyTexts->addWidget(m_verifyStatus);
    verifyRow->addLayout(verifyTexts, 1);
    m_verifyToggle = new QPushButton(QStringLiteral("Verify"));
    m_verifyToggle->setObjectName(QStringLiteral("securityVerifyToggle"));
    m_verifyToggle->setFlat(true);
    m_verifyToggle->setCursor(Qt::PointingHandCursor);
    m_verifyToggle->setStyleSheet(
        QStringLiteral("QPushButton{color:#7C3AED;font-weight:600;border:none;}"));
    // Closing the form with this button keeps what was entered, whereas Cancel clears it. A
    // profile change that arrives while the form is closed still replaces the kept values with the
    // stored ones.
    connect(m_verifyToggle, &QPushButton::clicked, this, [this] {
        m_formShown = !m_formShown;
        sync();
    });
    verifyRow->addWidget(m_verifyToggle);
    column->addLayout(verifyRow);

    // Verification form.
    m_verificationForm = new QWidget;
    m_verificationForm->setObjectName(QStringLiteral("verificationForm"));
    auto *form = new QVBoxLayout(m_verificationForm);
    form->setContentsMargins(0, 4, 0, 4);
    form->setSpacing(14);
    // Read once for the build. The eye actions of the password fields copy it into their handlers,
    // since this local is gone by the time they run.
    const ProfileColors colors = profileColors(darkTheme());
    // The dropdown starts with no selection. A choice made in it goes to setCountry(), and sync()
    // hands the stored pair back to it, so the members stay the source of what is shown.
    m_country = new CountryDropdown(
        {}, {},
        [this](const CountryRow &row) {
            setCountry(row.value(QStringLiteral("code")), row.value(QStringLiteral("name")));
        },
        colors.text, colors.muted, colors.muted);
    m_country->setObjectName(QStringLiteral("verificationCountry"));
    form->addWidget(m_country);
    auto *cityBox = new QVBoxLayout;
    cityBox->setSpacing(6);
    cityBox->addWidget(toneLabel(QStringLiteral("City"), 13, QStringLiteral("muted"), 500));
    // The city has no member copy: the text lives in this field alone, and city() and the save
    // read it from here. sync() leaves it untouched, so a refresh cannot disturb typing.
    m_city = new QLineEdit;
    m_city->setObjectName(QStringLiteral("verificationCity"));
    m_city->setPlaceholderText(QStringLiteral("Enter your city"));
    m_city->addAction(core::MaterialIcons::icon(QStringLiteral("location_city"), kAccent),
                      QLineEdit::LeadingPosition);
    cityBox->addWidget(m_city);
    form->addLayout(cityBox);

    // The returned task is dropped on purpose of the void handler: a QCoro task starts at once and
    // keeps running after its handle is destroyed.
    auto *genderRow = new PressableRow([this] { _showGenderBottomSheet(); });
    genderRow->setObjectName(QStringLiteral("verificationGender"));
    auto *genderLine = new QHBoxLayout(genderRow);
    genderLine->setContentsMargins(0, 4, 0, 4);
    genderLine->setSpacing(12);
    // m_gender is still unset here, so this is the question mark; the sync() that ends the
    // constructor replaces it once the profile has been read.
    m_genderIcon = iconLabel(genderIcon(m_gender), 22, kAccent);
    m_genderIcon->setObjectName(QStringLiteral("verificationGenderIcon"));
    genderLine->addWidget(m_genderIcon);
    auto *genderTexts = new QVBoxLayout;
    genderTexts->setSpacing(2);
    auto *genderTitle = toneLabel(QStringLiteral("Gender <span style=\"color:#EF4444\"> *</span>"),
                                  13, QStringLiteral("muted"), 500);
    // The title holds markup for the red asterisk of a required field, so it must be treated as
    // rich text and not shown literally.
    genderTitle->setTextFormat(Qt::RichText);
    genderTexts->addWidget(genderTitle);
    m_genderValue =
        toneLabel({}, 14, QStringLiteral("text"), 500, QStringLiteral("verificationGenderValue"));
    genderTexts->addWidget(m_genderValue);
    genderLine->addLayout(genderTexts, 1);
    genderLine->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, colors.muted));
    form->addWidget(genderRow);

    auto *dateRow = new PressableRow([this] { _selectDateOfBirth(); });
    dateRow->setObjectName(QStringLiteral("verificationDateOfBirth"));
    auto *dateLine = new QHBoxLayout(dateRow);
    dateLine->setContentsMargins(0, 4, 0, 4);
    dateLine->setSpacing(12);
    dateLine->addWidget(iconLabel(QStringLiteral("cake"), 22, kAccent));
    auto *dateTexts = new QVBoxLayout;
    dateTexts->setSpacing(2);
    dateTexts->addWidget(
        toneLabel(QStringLiteral("Date of Birth"), 13, QStringLiteral("muted"), 500));
    m_dateValue =
        toneLabel({}, 14, QStringLiteral("text"), 500, QStringLiteral("verificationDateValue"));
    dateTexts->addWidget(m_dateValue);
    dateLine->addLayout(dateTexts, 1);
    dateLine->addWidget(iconLabel(QStringLiteral("calendar_today"), 22, colors.muted));
    form->addWidget(dateRow);

    auto *formButtons = new QHBoxLayout;
    formButtons->setSpacing(12);
    auto *cancelVerify =
        outlinedButton(QStringLiteral("Cancel"), kAccent, QStringLiteral("verificationCancel"));
    // clearVerificationForm() changes the values without redrawing, so sync() has to come last to
    // hide the form and show the emptied state.
    connect(cancelVerify, &QPushButton::clicked, this, [this] {
        m_formShown = false;
        clearVerificationForm();
        sync();
    });
    m_verifySubmit = filledButton(QStringLiteral("Verify Account"), kAccent,
                                  QStringLiteral("verificationSubmit"));
    connect(m_verifySubmit, &QPushButton::clicked, this, [this] { _saveProfileAndVerify(); });
    formButtons->addWidget(cancelVerify, 1);
    formButtons->addWidget(m_verifySubmit, 1);
    form->addLayout(formButtons);
    column->addWidget(m_verificationForm);
    column->addWidget(divider());

    // Password.
    auto *passwordItem = new PressableRow([this] {
        m_expanded = !m_expanded;
        sync();
    });
    passwordItem->setObjectName(QStringLiteral("securityChangePassword"));
    auto *itemLine = new QHBoxLayout(passwordItem);
    itemLine->setContentsMargins(0, 4, 0, 4);
    itemLine->setSpacing(12);
    itemLine->addWidget(iconLabel(QStringLiteral("lock_outline"), 24, kAccent));
    auto *itemTexts = new QVBoxLayout;
    itemTexts->setSpacing(2);
    itemTexts->addWidget(
        toneLabel(QStringLiteral("Change Password"), 15, QStringLiteral("text"), 500));
    itemTexts->addWidget(
        toneLabel(QStringLiteral("Update your account password"), 12, QStringLiteral("muted")));
    itemLine->addLayout(itemTexts, 1);
    m_expandArrow = new QLabel;
    m_expandArrow->setFixedSize(24, 24);
    itemLine->addWidget(m_expandArrow);
    column->addWidget(passwordItem);

    m_passwordForm = new QWidget;
    m_passwordForm->setObjectName(QStringLiteral("passwordForm"));
    auto *pw = new QVBoxLayout(m_passwordForm);
    pw->setContentsMargins(0, 0, 0, 0);
    pw->setSpacing(6);
    // The position in these arrays is a fixed meaning shared with m_fields and m_errors: 0 is the
    // current password, 1 the new one, 2 its confirmation. _changePassword() reads the fields by
    // these numbers, so a new order must be made there too.
    const QString labels[3] = {QStringLiteral("Current Password"), QStringLiteral("New Password"),
                               QStringLiteral("Confirm New Password")};
    const QString names[3] = {QStringLiteral("passwordCurrent"), QStringLiteral("passwordNew"),
                              QStringLiteral("passwordConfirm")};
    for (int i = 0; i < 3; ++i) {
        pw->addWidget(toneLabel(labels[i], 13, QStringLiteral("muted"), 500));
        auto *edit = new QLineEdit;
        edit->setObjectName(names[i]);
        edit->setEchoMode(QLineEdit::Password);
        if (i == 1)
            edit->setPlaceholderText(QStringLiteral("Minimum 8 characters"));
        QAction *eye = edit->addAction(
            core::MaterialIcons::icon(QStringLiteral("visibility_off"), colors.muted),
            QLineEdit::TrailingPosition);
        eye->setObjectName(names[i] + QStringLiteral("Eye"));
        // The line edit is the context object, so the connection ends with it and the captured
        // pointers are not used after it is gone.
        connect(eye, &QAction::triggered, edit, [edit, eye, colors] {
            // The mode is read before it is switched, and the icon shows the resulting state: a
            // masked field becomes plain text with the open eye, and the next press masks it again
            // with the crossed eye.
            const bool masked = edit->echoMode() == QLineEdit::Password;
            edit->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
            eye->setIcon(core::MaterialIcons::icon(masked ? QStringLiteral("visibility")
                                                          : QStringLiteral("visibility_off"),
                                                   colors.muted));
        });
        m_fields[i] = edit;
        pw->addWidget(edit);
        // The error label stays in the layout for good. Setting its text is enough to report a
        // problem, because sync() shows the labels that have text and hides the rest.
        m_errors[i] = textLabel({}, 12, kRed, 400, names[i] + QStringLiteral("Error"));
        m_errors[i]->hide();
        pw->addWidget(m_errors[i]);
    }
    auto *pwButtons = new QHBoxLayout;
    pwButtons->setSpacing(12);
    auto *cancelPassword =
        outlinedButton(QStringLiteral("Cancel"), kAccent, QStringLiteral("passwordCancel"));
    connect(cancelPassword, &QPushButton::clicked, this, [this] { collapsePasswordForm(); });
    m_updatePassword =
        filledButton(QStringLiteral("Update Password"), kAccent, QStringLiteral("passwordUpdate"));
    connect(m_updatePassword, &QPushButton::clicked, this, [this] { _changePassword(); });
    pwButtons->addWidget(cancelPassword, 1);
    pwButtons->addWidget(m_updatePassword, 1);
    pw->addSpacing(8);
    pw->addLayout(pwButtons);
    column->addWidget(m_passwordForm);
    column->addWidget(divider());

    // The order matters: the members must hold the profile's values, and all widgets must exist,
    // before sync() draws from them.
    _loadUserProfileData();
    restyle();
    sync();
}

QString SecuritySection::city() const {
    return m_city->text();
}

// Takes the code and the name together so that the two cannot drift apart; the check before saving
// looks at both.
void SecuritySection::setCountry(const QString &code, const QString &name) {
    m_countryCode = code;
    m_countryName = name;
    sync();
}

// Passing no value returns the row to its muted "Select Gender" state.
void SecuritySection::setGender(std::optional<QString> gender) {
    m_gender = std::move(gender);
    sync();
}

// Passing no value brings back the muted DD/MM/YYYY hint.
void SecuritySection::setDateOfBirth(std::optional<QDate> date) {
    m_dateOfBirth = date;
    sync();
}

// Overwrites the form's values with those of the profile row, unsaved input included, which is why
// profileChanged() calls it for a closed form only. It does not redraw; the caller follows with
// sync().
void SecuritySection::_loadUserProfileData() {
    const QJsonObject &row = *profile();
    m_city->setText(textOf(row, QStringLiteral("city")));
    const QString code = textOf(row, QStringLiteral("country_code"));
    const QString name = textOf(row, QStringLiteral("country"));
    // An empty text becomes no value, so that a missing country counts as not chosen instead of as
    // a choice with a blank name.
    m_countryCode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    m_countryName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    m_dateOfBirth = readDate(row.value(QStringLiteral("date_of_birth")));
    // Anything other than a JSON string, such as null or a missing key, leaves the gender
    // unchosen.
    const QJsonValue gender = row.value(QStringLiteral("gender"));
    m_gender = gender.isString() ? std::optional<QString>(gender.toString()) : std::nullopt;
}

void SecuritySection::profileChanged() {
    // What is being typed into an open form stays; a hidden one takes the stored values.
    if (!m_formShown)
        _loadUserProfileData();
    // Needed even when the open form was left alone: the verified flag may have changed, and
    // sync() then updates the status and hides the form.
    sync();
}

// Resets the values only. Whether the form is shown, and the redraw, are left to the caller.
void SecuritySection::clearVerificationForm() {
    m_city->clear();
    m_countryCode.reset();
    m_countryName.reset();
    m_dateOfBirth.reset();
    m_gender.reset();
}

// Empties the fields as well as hiding them, so no typed password remains in a closed form and no
// old error greets the user on the next opening.
void SecuritySection::collapsePasswordForm() {
    m_expanded = false;
    for (int i = 0; i < 3; ++i) {
        m_fields[i]->clear();
        m_errors[i]->clear();
    }
    sync();
}

// Brings the widgets in line with the members and the profile row. It can be called any number of
// times, and must be called after a change to the state it reads, since nothing else here
// refreshes the texts, icons and visibility together.
void SecuritySection::sync() {
    // A missing or non-boolean flag reads as false, so such an account is shown as not verified.
    const bool verified = profile()->value(QStringLiteral("is_email_verified")).toBool();
    m_verifyIcon->setPixmap(core::MaterialIcons::pixmap(verified ? QStringLiteral("verified")
                                                                 : QStringLiteral("warning_amber"),
                                                        24, verified ? kGreen : kAmber));
    m_verifyStatus->setText(verified ? QStringLiteral("Verified") : QStringLiteral("Not verified"));
    m_verifyToggle->setVisible(!verified);
    // Being verified wins over m_formShown: once the flag is set, the form disappears even if it
    // was open.
    m_verificationForm->setVisible(!verified && m_formShown);
    m_country->setSelection(m_countryCode.value_or(QString()), m_countryName.value_or(QString()));
    const bool chosen = m_gender.has_value();
    m_genderValue->setText(genderLabel(m_gender));
    m_genderIcon->setPixmap(core::MaterialIcons::pixmap(genderIcon(m_gender), 22, kAccent));
    setTone(m_genderValue, chosen ? QStringLiteral("text") : QStringLiteral("muted"));
    m_dateValue->setText(m_dateOfBirth ? formatDate(*m_dateOfBirth) : QStringLiteral("DD/MM/YYYY"));
    setTone(m_dateValue, m_dateOfBirth ? QStringLiteral("text") : QStringLiteral("muted"));
    // The disabled button shows the user that a save is under way; the m_saving test in
    // _saveProfileAndVerify() also covers direct calls that do not come from the button.
    m_verifySubmit->setEnabled(!m_saving);
    BusySpinner::showInButton(m_verifySubmit, m_saving, QStringLiteral("Verify Account"));
    m_expandArrow->setPixmap(core::MaterialIcons::pixmap(
        m_expanded ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
        24, profileColors(darkTheme()).muted));
    m_passwordForm->setVisible(m_expanded);
    // Whether a label has text is the whole error state; there is no separate flag to keep in
    // step.
    for (QLabel *error : m_errors)
        error->setVisible(!error->text().isEmpty());
    m_updatePassword->setEnabled(!m_running);
    BusySpinner::showInButton(m_updatePassword, m_running, QStringLiteral("Update Password"));
}

// Checks the input locally, proves the current password by signing in with it, then asks the
// server for the change. The outcome is gathered in wrongCurrent and failure, and the widgets are
// touched again only after the last wait.
QCoro::Task<> SecuritySection::_changePassword() {
    // Taken before the first suspension. It turns null when the section is destroyed, which a
    // plain this could not reveal.
    QPointer<SecuritySection> self(this);
    if (m_running)
        co_return;
    // Old messages go first, so a field corrected since the last attempt does not keep its error.
    for (QLabel *error : m_errors)
        error->clear();
    // Copies are taken because the fields stay editable while the server answers; the sign-in and
    // the update must use the same current password.
    const QString current = m_fields[0]->text();
    const QString next = m_fields[1]->text();
    const QString confirmation = m_fields[2]->text();
    // The check names the field at fault by its index, which picks the label under that field.
    // Nothing is sent in this case, and m_running has not been raised yet, so it needs no reset.
    if (const std::optional<FieldError> invalid =
            checkPasswordChange(current, next, confirmation)) {
        m_errors[invalid->field]->setText(invalid->message);
        sync();
        co_return;
    }
    // Must be set before the first co_await, since control returns to the event loop there and
    // another click could arrive.
    m_running = true;
    sync();
    std::optional<QString> failure;
    bool wrongCurrent = false;
    try {
        core::AuthClient &auth = core::BackendClient::instance().auth();
        // The sign-in needs an email address. Without a user or an address, the throw lands in the
        // outer handler and is reported like any other failure.
        const std::optional<core::User> user = auth.currentUser();
        if (!user || user->email.isEmpty())
            throw std::runtime_error("User not found");
        const QString email = user->email;
        // The inner try keeps the sign-in apart from the update: an exception here marks the
        // current password field and skips the update, while one from the update reaches the outer
        // handlers.
        try {
            co_await auth.signInWithPassword(email, current);
        } catch (const std::exception &) {
            wrongCurrent = true;
        }
        if (!wrongCurrent) {
            core::UserAttributes attributes;
            attributes.password = next;
            attributes.currentPassword = current;
            co_await auth.updateUser(attributes);
        }
    } catch (const core::AuthException &e) {
        // The server may refuse the current password at the update step too. That code leads to
        // the same message under the field as a failed sign-in, not to a snack bar.
        if (e.code() == QLatin1String("current_password_mismatch"))
            wrongCurrent = true;
        else
            failure = core::errorMessage(e);
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    // Up to this point only locals were used since the wait, so leaving here is enough when the
    // section is gone.
    if (!self)
        co_return;
    if (wrongCurrent) {
        // Only the text is set here; the sync() at the end makes the label visible.
        m_errors[0]->setText(QStringLiteral("Current password is incorrect"));
    } else if (failure) {
        showRedSnack(this, QStringLiteral("Failed to change password: ") + *failure,
                     QStringLiteral("passwordErrorSnack"));
    } else {
        showGreenSnack(this, QStringLiteral("Password changed successfully"),
                       QStringLiteral("passwordChangedSnack"), std::chrono::milliseconds(4000));
        collapsePasswordForm();
    }
    // Reached by all three outcomes. collapsePasswordForm() has already redrawn with the flag
    // still up, so the sync() after this line is what enables the button again and removes the
    // spinner.
    m_running = false;
    sync();
}

// Shows the options in a bottom sheet and waits for the sheet to close with a result. The choice
// changes only the form; the server sees it when the form is submitted.
QCoro::Task<> SecuritySection::_showGenderBottomSheet() {
    QPointer<SecuritySection> self(this);
    // Looked up before the sheet is created, so that giving up here leaves no widget without an
    // owner.
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    const ProfileColors colors = profileColors(darkTheme());
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("genderSheet"));
    QVBoxLayout *column =
        choiceSheetFrame(sheet, QStringLiteral("person"), QStringLiteral("Select Gender"),
                         QStringLiteral("genderSheetClose"));
    const std::optional<QString> current = m_gender;
    bool first = true;
    for (const GenderOption &option : genderOptions()) {
        // A divider goes before each option but the first, so four options get three dividers and
        // none at the edges.
        if (!first)
            column->addWidget(divider());
        first = false;
        // With nothing chosen yet, no option is marked.
        const bool selected = current && *current == option.value;
        // The icon in its tile, the label, and a check mark at the end of the current choice.
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("genderOption_") +
                              (option.value.isEmpty() ? QStringLiteral("none") : option.value));
        button->setAccessibleName(option.label);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(56);
        button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;%1}")
                                  .arg(selected ? QStringLiteral("background:rgba(124,58,237,0.1);"
                                                                 "border-radius:12px;")
                                                : QString()));
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        auto *tile = iconLabel(option.icon, 20, selected ? QColor(Qt::white) : kAccent);
        tile->setObjectName(QStringLiteral("genderOptionTile"));
        tile->setFixedSize(36, 36);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(
            QStringLiteral("background:%1;border-radius:10px;")
                .arg(selected ? kAccent.name() : QStringLiteral("rgba(124,58,237,0.1)")));
        line->addWidget(tile);
        QLabel *label =
            textLabel(option.label, 15, selected ? kAccent : colors.text, selected ? 600 : 400);
        label->setObjectName(QStringLiteral("genderOptionLabel"));
        line->addWidget(label, 1);
        if (selected) {
            QLabel *check = iconLabel(QStringLiteral("check_circle"), 22, kAccent);
            check->setObjectName(QStringLiteral("genderOptionCheck"));
            line->addWidget(check);
        }
        // The labels cover most of the button. Letting mouse events pass through them makes a
        // click on the icon or text count as a click on the button.
        for (QLabel *l : button->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString value = option.value;
        // The chosen value travels as the result of closing the sheet and comes out of the
        // co_await below, so this handler does not touch the section.
        connect(button, &QPushButton::clicked, sheet,
                [sheet, value] { membership_ui::closePopup(sheet, QVariant(value)); });
        column->addWidget(button);
    }
    const QVariant chosen = co_await nav->showBottomSheet(sheet);
    // An invalid variant means the sheet closed without a choice, and the earlier gender stays.
    // Validity is what counts here, not the text inside.
    if (!self || !chosen.isValid())
        co_return;
    setGender(chosen.toString());
}

// Lets the user pick a date between the fixed first day and the latest birth date allowed by
// kYoungestAgeDays, counted back from today.
QCoro::Task<> SecuritySection::_selectDateOfBirth() {
    QPointer<SecuritySection> self(this);
    const QDate today = platform::clock().now().date();
    DatePickerRequest request;
    request.first = QDate(1900, 1, 1);
    request.last = today.addDays(-kYoungestAgeDays);
    // Opens on the date already chosen, or on a default age when there is none, which spares the
    // user paging back from today.
    request.initial = m_dateOfBirth ? *m_dateOfBirth : today.addDays(-kDefaultAgeDays);
    request.title = QStringLiteral("Select Date of Birth");
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    // Cancelling and picking the same date again both end here without a redraw.
    if (!self || !picked || (m_dateOfBirth && *picked == *m_dateOfBirth))
        co_return;
    setDateOfBirth(*picked);
}

// Saves the form, sets the verified flag and updates the auth account, in that order, each step
// awaited before the next. An exception skips the remaining steps, so the flag is not written when
// saving the details has failed.
QCoro::Task<> SecuritySection::_saveProfileAndVerify() {
    QPointer<SecuritySection> self(this);
    if (m_saving)
        co_return;
    // The code below dereferences the country, gender and date without further tests, so it relies
    // on this check having refused missing values.
    if (const std::optional<QString> invalid = checkVerification(
            m_countryCode, m_countryName, m_city->text(), m_gender, m_dateOfBirth)) {
        showRedSnack(this, *invalid, QStringLiteral("verificationCheckSnack"));
        co_return;
    }
    m_saving = true;
    sync();
    // These copies are what is sent and later written into the profile row, so edits made during
    // the waits cannot make the two differ.
    const QString city = m_city->text().trimmed();
    const QString country = *m_countryName;
    const QString countryCode = *m_countryCode;
    const QString dateOfBirth = m_dateOfBirth->toString(Qt::ISODate);
    // "Prefer not to say" is stored as no gender.
    const QJsonValue gender = m_gender->isEmpty() ? QJsonValue() : QJsonValue(*m_gender);
    std::optional<QString> failure;
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const std::optional<core::User> user = client.auth().currentUser();
        if (!user)
            throw std::runtime_error("User not found");
        const QString userId = user->id;
        const QString email = user->email;
        const QJsonObject details{{QStringLiteral("city"), city},
                                  {QStringLiteral("country"), country},
                                  {QStringLiteral("country_code"), countryCode},
                                  {QStringLiteral("date_of_birth"), dateOfBirth},
                                  {QStringLiteral("gender"), gender}};
        core::PostgrestQuery first = client.from(QStringLiteral("users"));
        first.update(details).eq(QStringLiteral("id"), userId);
        co_await first.execute();
        const QJsonObject verified{{QStringLiteral("is_email_verified"), true}};
        core::PostgrestQuery second = client.from(QStringLiteral("users"));
        second.update(verified).eq(QStringLiteral("id"), userId);
        co_await second.execute();
        core::UserAttributes attributes;
        attributes.email = email;
        auto updateUserTask = client.auth().updateUser(attributes);
        co_await updateUserTask;
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    if (!self)
        co_return;
    // Lowered before the outcomes part, so the sync() in either branch enables the button again.
    m_saving = false;
    if (failure) {
        showRedSnack(this, QStringLiteral("Error: ") + *failure,
                     QStringLiteral("verificationErrorSnack"));
        // The form stays open with its input, so the user can try again without retyping.
        sync();
        co_return;
    }
    showGreenSnack(this, QStringLiteral("Profile updated and email verified successfully!"),
                   QStringLiteral("verificationDoneSnack"), std::chrono::milliseconds(4000));
    // Updating the local row spares a new fetch. It has to happen before sync(), which takes the
    // verified flag from this row and hides the form and the Verify button because of it.
    QJsonObject &row = *profile();
    row.insert(QStringLiteral("city"), city);
    row.insert(QStringLiteral("country"), country);
    row.insert(QStringLiteral("country_code"), countryCode);
    row.insert(QStringLiteral("date_of_birth"), dateOfBirth);
    row.insert(QStringLiteral("is_email_verified"), true);
    m_formShown = false;
    sync();
    if (m_onUpdate)
        m_onUpdate();
    // The save is already complete here; without a navigator only the closing dialog is left out.
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("verificationSuccessDialog"));
    dialog->setMaximumWidth(420);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    auto *title = new QHBoxLayout;
    title->addWidget(iconLabel(QStringLiteral("verified"), 24, kGreen));
    title->addWidget(
        textLabel(QStringLiteral("Account Verified"), 18, profileColors(darkTheme()).text, 600), 1);
    column->addLayout(title);
    column->addWidget(textLabel(QStringLiteral("Your account has been successfully verified. You "
                                               "now have full access to all features."),
                                14, profileColors(darkTheme()).muted));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("verificationSuccessOk"));
    ok->setFlat(true);
    connect(ok, &QPushButton::clicked, dialog, [dialog] { membership_ui::closePopup(dialog); });
    column->addWidget(ok, 0, Qt::AlignRight);
    // Nothing follows this wait, so no check of self is needed after it.
    co_await nav->showDialog(dialog);
}

} // namespace kelmar::profile
