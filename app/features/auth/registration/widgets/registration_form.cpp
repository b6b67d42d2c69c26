/*
 * Walks a visitor through three pages and then creates an association and its administrator
 * account. The pages are built once and stay in a stacked widget, so entries survive moving back
 * and forth; m_currentStep says which one is shown. _continue() validates a page before advancing,
 * _back() returns without checks, and _handleSubmit() makes the two backend calls in order:
 * association first, then the sign-up that carries its id. Handlers change the state members and
 * then call sync(), which brings the pages, step circles, spinner and submit button in line. Code
 * that waits for the backend or a dialog holds a QPointer to the form and tests it before touching
 * the form again.
 */
#include "features/auth/registration/widgets/registration_form.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/platform_addresses.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "core/widgets/country_selector.h"
#include "features/auth/login/login_page.h"
#include "features/auth/registration/registration_options.h"
#include "features/auth/registration/widgets/password_field.h"
#include "features/auth/registration/widgets/registration_dropdown_field.h"
#include "features/auth/registration/widgets/year_picker.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/auth/widgets/loading_button.h"
#include "features/auth/widgets/page_mount.h"
#include "features/auth/widgets/pre_login_theme.h"
#include "features/auth/widgets/progress_ring.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>

namespace kelmar {

namespace {

// The label keeps Qt's automatic text format, so a value that looks like HTML is rendered as rich
// text; text coming from elsewhere has to be escaped first. A later setStyleSheet() on the label
// replaces the colour given here.
QLabel *text(const QString &value, const QString &name, const QFont &font, QWidget *parent,
             const QString &color = QStringLiteral("#160D1F")) {
    auto *l = new QLabel(value, parent);
    l->setObjectName(name);
    l->setFont(font);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color));
    return l;
}

QPushButton *button(const QString &label, const QString &name, const QString &variant,
                    QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    // An empty variant leaves the property unset instead of setting it to an empty string.
    if (!variant.isEmpty())
        b->setProperty("variant", variant);
    b->setMinimumHeight(46);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(core::AppTypography::font(15, QFont::DemiBold));
    return b;
}

auth::AuthTextField *field(const QString &name, const QString &label, const QString &hint,
                           const QString &icon, const QString &emptyMessage, QWidget *parent) {
    auto *f = new auth::AuthTextField(name, label, hint, icon, parent);
    // The rules do not trim: a value of spaces passes.
    f->setValidator(
        [emptyMessage](const QString &v) { return v.isEmpty() ? emptyMessage : QString(); });
    return f;
}

// Backend errors carry their message in text(); for other exceptions what() is taken and read as
// UTF-8.
QString errorText(const std::exception &e) {
    if (const auto *b = dynamic_cast<const core::BackendException *>(&e))
        return b->text();
    return QString::fromUtf8(e.what());
}

// Created without a parent; the callers pass it straight to the navigator's snack bar.
QLabel *snack(const QString &message, const QString &name, const QString &background) {
    auto *l = new QLabel(message);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setFont(core::AppTypography::font(14, QFont::Medium));
    l->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; color: white; border-radius: 10px;"
                       " padding: 14px 16px; }")
            .arg(background));
    return l;
}

} // namespace

// The three pages must be built before the closing sync(), which uses the stack, the email spinner
// from step 2 and the create button from step 3.
RegistrationForm::RegistrationForm(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("registrationForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    m_title = text(QStringLiteral("Create your account"), QStringLiteral("registrationTitle"),
                   core::AppTypography::font(28, QFont::Bold), this);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    auto *subtitle = text(QStringLiteral("Start free today. No credit card required."),
                          QStringLiteral("registrationSubtitle"), core::AppTypography::bodyLarge(),
                          this, QStringLiteral("#35134A"));
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);

    auto *indicator = new QHBoxLayout;
    indicator->addStretch(1);
    const QStringList captions = {QStringLiteral("Association"), QStringLiteral("Admin"),
                                  QStringLiteral("Complete")};
    // Connecting lines go only between circles, so three steps get two lines. _buildStep() also
    // appends each step to m_stepCircles, and that order is what sync() counts by.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("stepLine"));
            line->setFixedSize(48, 2);
            line->setStyleSheet(QStringLiteral("background-color: #C4A1FF;"));
            indicator->addWidget(line, 0, Qt::AlignVCenter);
        }
        indicator->addWidget(_buildStep(i + 1, captions[i]));
    }
    indicator->addStretch(1);
    column->addLayout(indicator);

    m_steps = new QStackedWidget(this);
    m_steps->setObjectName(QStringLiteral("registrationSteps"));
    // Pages are added in step order, because sync() shows step n as index n - 1.
    m_steps->addWidget(buildStep1());
    m_steps->addWidget(buildStep2());
    m_steps->addWidget(buildStep3());
    column->addWidget(m_steps);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *prompt = text(QStringLiteral("Already have an account?"), QStringLiteral("signInPrompt"),
                        core::AppTypography::bodyMedium(), this, QStringLiteral("#35134A"));
    prompt->setWordWrap(false);
    footer->addWidget(prompt);
    auto *signIn = button(QStringLiteral("Sign in"), QStringLiteral("signInButton"),
                          QStringLiteral("text"), this);
    connect(signIn, &QPushButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->pushReplacement(new LoginPage);
    });
    footer->addWidget(signIn);
    footer->addStretch(1);
    column->addLayout(footer);
    sync();
}

RegistrationForm::~RegistrationForm() = default;

// The circle and caption have the same object names in each step, so they must be searched for
// within one step widget, not from the form.
QWidget *RegistrationForm::_buildStep(int number, const QString &caption) {
    auto *step = new QWidget(this);
    step->setObjectName(QStringLiteral("step%1").arg(number));
    auto *v = new QVBoxLayout(step);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *circle = new QLabel(QString::number(number), step);
    circle->setObjectName(QStringLiteral("stepCircle"));
    // sync() draws the circle with a radius of 18, half this size; change both together or it
    // stops being round.
    circle->setFixedSize(36, 36);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFont(core::AppTypography::font(15, QFont::Bold));
    v->addWidget(circle, 0, Qt::AlignHCenter);
    auto *label = new QLabel(caption, step);
    label->setObjectName(QStringLiteral("stepCaption"));
    label->setFont(core::AppTypography::font(12, QFont::Medium));
    v->addWidget(label, 0, Qt::AlignHCenter);
    m_stepCircles << step;
    return step;
}

// Has no parent until the page's layout takes it in.
QWidget *RegistrationForm::_buildSectionHeader(const QString &title) {
    return text(title, QStringLiteral("sectionHeader"),
                core::AppTypography::font(20, QFont::DemiBold), nullptr);
}

// Creates the association's fields and returns the page without a parent; the stacked widget takes
// it over. Choices made in the dropdowns are mirrored into string members, which the request
// bodies read instead of the widgets.
QWidget *RegistrationForm::buildStep1() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("registrationStep1"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(_buildSectionHeader(QStringLiteral("Association Details")));

    m_name = field(QStringLiteral("associationNameField"), QStringLiteral("Association name"),
                   QStringLiteral("Riverside Community Association"), QStringLiteral("business"),
                   QStringLiteral("Association name required"), page);
    m_year =
        new auth::AuthTextField(QStringLiteral("establishedYearField"), QStringLiteral("Est. Year"),
                                QStringLiteral("YYYY"), QStringLiteral("calendar_today"), page);
    m_year->setValidator([](const QString &v) {
        if (v.isEmpty())
            return QStringLiteral("Est. Year required");
        // Ends with \z rather than $, because $ would also accept a line break after the four
        // digits. The pattern is static, so it is compiled once.
        static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}\\z"));
        if (!fourDigits.match(v).hasMatch())
            return QStringLiteral("Enter a valid year (YYYY)");
        return QString();
    });
    // The year is picked, not typed: a tap opens the picker. The text shown here and
    // m_establishedYear, from which the requests are built, are both set by chooseYear().
    m_year->setTapOnly(true);
    auto *arrow = new QLabel;
    arrow->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("arrow_drop_down"), 24,
                                                 QColor(0x6B, 0x72, 0x80)));
    m_year->setTrailing(arrow);
    connect(m_year, &auth::AuthTextField::tapped, this, [this] { _selectEstablishmentYear(); });
    // Kept as a member so that relayout() can turn the row into a column. Side by side, the name
    // gets two thirds of the stretch and the year one third.
    m_nameRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_nameRow->setSpacing(12);
    m_nameRow->addWidget(m_name, 2);
    m_nameRow->addWidget(m_year, 1);
    v->addLayout(m_nameRow);

    // Starts without a value, so step 1 cannot be left until a type has been chosen.
    m_type = new RegistrationDropdownField(
        QStringLiteral("associationTypeField"), QStringLiteral("category"),
        QStringLiteral("Association type"), RegistrationOptions::associationTypes(), {}, false,
        page);
    connect(m_type, &RegistrationDropdownField::valueChanged, this,
            [this](const QString &v) { m_associationType = v; });
    v->addWidget(m_type);

    m_phone = field(QStringLiteral("associationPhoneField"), QStringLiteral("Phone number"),
                    QStringLiteral("+1 (555) 000-0000"), QStringLiteral("phone"),
                    QStringLiteral("Phone number is required"), page);
    v->addWidget(m_phone);

    m_state = field(QStringLiteral("stateField"), QStringLiteral("State / Region"),
                    QStringLiteral("California"), QStringLiteral("location_on"),
                    QStringLiteral("State / Region is required"), page);
    m_country = new CountrySelector(
        QString(),
        [this](const CountryRow &row) { chooseCountry(row.value(QStringLiteral("code"))); },
        QColor(0xE5, 0xE7, 0xEB), QColor(0x11, 0x18, 0x27), QColor(),
        QStringLiteral("You will not be able to change this later. Choose the country where the "
                       "bank account receiving your payments is located."),
        page);
    m_country->setObjectName(QStringLiteral("countrySelector"));
    m_stateRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_stateRow->setSpacing(12);
    m_stateRow->addWidget(m_state, 1);
    m_stateRow->addWidget(m_country, 1, Qt::AlignTop);
    v->addLayout(m_stateRow);

    m_currency = new RegistrationDropdownField(
        QStringLiteral("currencyField"), QStringLiteral("attach_money"), QStringLiteral("Currency"),
        RegistrationOptions::currencies(),
        QStringLiteral("Choose the currency your association will operate with. This selection "
                       "cannot be changed later."),
        false, page);
    // setValue() emits nothing, so the member and the dropdown start equal here, and the
    // connection below only carries later choices made by the user.
    m_currency->setValue(m_currencyCode);
    connect(m_currency, &RegistrationDropdownField::valueChanged, this,
            [this](const QString &v) { m_currencyCode = v; });
    v->addWidget(m_currency);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *next =
        button(QStringLiteral("Continue"), QStringLiteral("step1ContinueButton"), {}, page);
    connect(next, &QPushButton::clicked, this, [this] { _continue(); });
    row->addWidget(next);
    v->addLayout(row);
    return page;
}

// Creates the administrator's fields. The password field has to come before the confirm field,
// which is given a pointer to it for the comparison.
QWidget *RegistrationForm::buildStep2() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("registrationStep2"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(_buildSectionHeader(QStringLiteral("Administrator Details")));
    m_firstName = field(QStringLiteral("firstNameField"), QStringLiteral("First name"),
                        QStringLiteral("Jane"), QStringLiteral("person_outline"),
                        QStringLiteral("First name required"), page);
    m_lastName =
        field(QStringLiteral("lastNameField"), QStringLiteral("Last name"), QStringLiteral("Doe"),
              QStringLiteral("person_outline"), QStringLiteral("Last name required"), page);
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    names->addWidget(m_firstName, 1);
    names->addWidget(m_lastName, 1);
    v->addLayout(names);
    m_adminPhone = field(QStringLiteral("adminPhoneField"), QStringLiteral("Phone number"),
                         QStringLiteral("+1 (555) 000-0000"), QStringLiteral("phone"),
                         QStringLiteral("Phone number is required"), page);
    v->addWidget(m_adminPhone);
    m_email = new auth::AuthTextField(
        QStringLiteral("adminEmailField"), QStringLiteral("Email address"),
        QStringLiteral("admin@your-association.org"), QStringLiteral("email"), page);
    // Three rules in order: not empty, well formed, and not reported as taken. The last one
    // returns the stored answer of the backend check, so a later validate() keeps that message
    // rather than clearing it.
    m_email->setValidator([this](const QString &v) {
        if (v.isEmpty())
            return QStringLiteral("Email required");
        if (!_isValidEmail(v))
            return QStringLiteral("Please enter a valid email");
        return m_emailError;
    });
    m_emailSpinner = new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 18);
    m_emailSpinner->setObjectName(QStringLiteral("emailCheckSpinner"));
    m_email->setTrailing(m_emailSpinner);
    // The check's answer comes while the user types: its message must not move the fields below.
    m_email->reserveErrorLine();
    connect(m_email, &auth::AuthTextField::textEdited, this,
            [this](const QString &t) { onEmailEdited(t); });
    v->addWidget(m_email);
    // The `true` makes the options' enabled marks count here, unlike in the dropdowns of step 1:
    // unmarked roles are listed but cannot be picked.
    m_role = new RegistrationDropdownField(
        QStringLiteral("adminRoleField"), QStringLiteral("admin_panel_settings"),
        QStringLiteral("Administrator role"), RegistrationOptions::adminRoles(), {}, true, page);
    m_role->setValue(m_roleSlug);
    connect(m_role, &RegistrationDropdownField::valueChanged, this,
            [this](const QString &v) { m_roleSlug = v; });
    v->addWidget(m_role);
    m_password =
        new PasswordField(QStringLiteral("passwordField"), QStringLiteral("Password"),
                          QStringLiteral("Create a strong password"), false, nullptr, page);
    v->addWidget(m_password);
    // Confirm mode, bound to m_password: it shows no strength meter and must equal that field's
    // text when validated.
    m_confirm = new PasswordField(QStringLiteral("confirmPasswordField"),
                                  QStringLiteral("Confirm password"),
                                  QStringLiteral("Confirm your password"), true, m_password, page);
    v->addWidget(m_confirm);
    auto *row = new QHBoxLayout;
    auto *back = button(QStringLiteral("Back"), QStringLiteral("step2BackButton"),
                        QStringLiteral("outlined"), page);
    connect(back, &QPushButton::clicked, this, &RegistrationForm::_back);
    row->addWidget(back);
    row->addStretch(1);
    auto *next =
        button(QStringLiteral("Continue"), QStringLiteral("step2ContinueButton"), {}, page);
    connect(next, &QPushButton::clicked, this, [this] { _continue(); });
    row->addWidget(next);
    v->addLayout(row);
    return page;
}

// One numbered entry of the terms. The badge's radius of 12 is half its 24 pixels, which makes it
// round, and the body is indented by 32 so that it starts to the right of the badge.
QWidget *RegistrationForm::_buildTermSection(const QString &number, const QString &title,
                                             const QString &body) {
    auto *section = new QWidget;
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *head = new QHBoxLayout;
    auto *badge = new QLabel(number, section);
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: #7C3AED; color: white;"
                                        " border-radius: 12px; font-weight: 700; }"));
    head->addWidget(badge);
    head->addWidget(text(title, QStringLiteral("termTitle"),
                         core::AppTypography::font(15, QFont::Bold), section),
                    1);
    v->addLayout(head);
    auto *b = text(body, QStringLiteral("termBody"), core::AppTypography::bodyMedium(), section,
                   QStringLiteral("#35134A"));
    b->setContentsMargins(32, 0, 0, 0);
    v->addWidget(b);
    return section;
}

QWidget *RegistrationForm::_buildFeatureList(const QStringList &lines) {
    auto *list = new QWidget;
    auto *v = new QVBoxLayout(list);
    // The same indent as a term's body, so the ticks sit below the text of the section they belong
    // to.
    v->setContentsMargins(32, 0, 0, 0);
    v->setSpacing(4);
    for (const QString &line : lines) {
        auto *row = new QHBoxLayout;
        auto *check = new QLabel(list);
        check->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 16,
                                                     QColor(0x10, 0xB9, 0x81)));
        row->addWidget(check, 0, Qt::AlignTop);
        row->addWidget(text(line, QStringLiteral("featureLine"), core::AppTypography::bodySmall(),
                            list, QStringLiteral("#35134A")),
                       1);
        v->addLayout(row);
    }
    return list;
}

// Builds the terms text, the consent box and the submit button. The terms scroll inside a panel of
// fixed height, so their length does not push the consent box and buttons down the page.
QWidget *RegistrationForm::buildStep3() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("registrationStep3"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(_buildSectionHeader(QStringLiteral("Review & Confirm")));

    auto *panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("termsPanel"));
    panel->setFixedHeight(400);
    panel->setStyleSheet(QStringLiteral("#termsPanel { background-color: white; border: 1px solid"
                                        " #E5E7EB; border-radius: 12px; }"));
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto *doc = new QLabel(panel);
    doc->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("description"), 20, QColor(0x7C, 0x3A, 0xED)));
    header->addWidget(doc);
    header->addWidget(text(QStringLiteral("Terms of Service & Privacy Policy"),
                           QStringLiteral("termsHeader"),
                           core::AppTypography::font(15, QFont::Bold), panel),
                      1);
    pv->addLayout(header);
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("termsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("termsBody"));
    body->setStyleSheet(QStringLiteral("#termsBody { background: white; }"));
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(16, 8, 16, 16);
    bv->setSpacing(14);
    auto *welcome = text(QStringLiteral("Welcome to Kelmar! By creating your account, you agree to "
                                        "our Terms of Service and Privacy Policy."),
                         QStringLiteral("termsWelcome"), core::AppTypography::bodyMedium(), body);
    // Replaces the style set by text(), colour included, which is why the colour is given again.
    welcome->setStyleSheet(QStringLiteral("QLabel { background-color: #EDE4FF; color: #35134A;"
                                          " border-radius: 10px; padding: 10px 12px; }"));
    bv->addWidget(welcome);
    const QList<QStringList> sections = {
        {"1", "Introduction & Acceptance",
         "These Terms of Service constitute a binding agreement between you and Kelmar regarding "
         "your access to and use of the platform."},
        {"2", "Description of Service",
         "Kelmar is a comprehensive association management platform that helps you manage "
         "members, process payments, organize events, and streamline communications."},
        {"3", "Account Responsibilities",
         "You are responsible for maintaining the security of your account and for all "
         "activities that occur under your account."},
        {"4", "Subscription & Billing",
         "Paid plans are billed monthly or annually. We offer a 7-day money-back guarantee for "
         "new paid subscriptions."},
        {"5", "Acceptable Use Policy",
         "You agree to use the Service only for lawful purposes. Prohibited activities include "
         "illegal conduct, spamming, and harassment."},
    };
    for (const QStringList &s : sections) {
        bv->addWidget(_buildTermSection(s[0], s[1], s[2]));
        // The list of features is placed directly after section 2, the service description. It is
        // tied to that number, so renumbering the sections moves or drops it.
        if (s[0] == QLatin1String("2"))
            bv->addWidget(_buildFeatureList(
                {QStringLiteral("Member Management - Centralized member profiles and tracking"),
                 QStringLiteral("Event Management - Full event lifecycle support"),
                 QStringLiteral("Payment Processing - Secure dues and donation collection"),
                 QStringLiteral(
                     "Communication Tools - Email campaigns and member notifications")}));
    }
    // The template contains tags and is shown as rich text, so the two inserted values are escaped
    // to appear literally.
    auto *contact = text(QStringLiteral("<b>Questions? Contact Us</b><br>%1 • %2")
                             .arg(core::platformContactEmail().toHtmlEscaped(),
                                  core::platformWebsiteHost().toHtmlEscaped()),
                         QStringLiteral("termsContact"), core::AppTypography::bodySmall(), body);
    contact->setStyleSheet(QStringLiteral("QLabel { background-color: #F9FAFB; color: #35134A;"
                                          " border-radius: 10px; padding: 10px 12px; }"));
    bv->addWidget(contact);
    auto *closing =
        text(QStringLiteral("By creating an account, you agree to these Terms of Service"),
             QStringLiteral("termsClosing"), core::AppTypography::font(12, QFont::Normal, true),
             body, QStringLiteral("#35134A"));
    closing->setAlignment(Qt::AlignCenter);
    bv->addWidget(closing);
    scroll->setWidget(body);
    pv->addWidget(scroll, 1);
    v->addWidget(panel);

    auto *agree = new QHBoxLayout;
    m_terms = new QCheckBox(page);
    m_terms->setObjectName(QStringLiteral("termsCheckBox"));
    // The member follows the box in both directions. Going back a step does not clear it, so
    // consent given earlier still stands on return.
    connect(m_terms, &QCheckBox::toggled, this, [this](bool on) { m_termsAccepted = on; });
    agree->addWidget(m_terms);
    auto *agreeText = new QLabel(page);
    agreeText->setObjectName(QStringLiteral("termsAgreement"));
    agreeText->setTextFormat(Qt::RichText);
    agreeText->setText(
        QStringLiteral("I agree to the <span style='color:#7C3AED'>Terms of Service</span> and "
                       "<span style='color:#7C3AED'>Privacy Policy</span>"));
    agree->addWidget(agreeText, 1);
    v->addLayout(agree);

    auto *row = new QHBoxLayout;
    auto *back = button(QStringLiteral("Back"), QStringLiteral("step3BackButton"),
                        QStringLiteral("outlined"), page);
    connect(back, &QPushButton::clicked, this, &RegistrationForm::_back);
    row->addWidget(back);
    row->addStretch(1);
    m_create = new auth::LoadingButton(QStringLiteral("createAccountButton"),
                                       QStringLiteral("Create Account"), page);
    // A fixed size keeps the button from changing width when sync() swaps its label for the
    // loading text.
    m_create->setFixedSize(200, 48);
    connect(m_create, &QPushButton::clicked, this, [this] { _handleSubmit(); });
    row->addWidget(m_create);
    v->addLayout(row);
    return page;
}

// The validator and the check while typing share this one rule, so a text that the field rejects
// as malformed is not sent to the backend.
bool RegistrationForm::_isValidEmail(const QString &text) {
    return auth::isValidEmailFormat(text);
}

// Gives true only for a definite boolean true. A failed call or an answer of another type counts
// as "not registered", so an outage here does not stop the visitor; a duplicate can still come
// back as an error from the sign-up in _handleSubmit(). The address is taken by value because a
// reference could dangle once the coroutine is suspended.
QCoro::Task<bool> RegistrationForm::_checkEmailExists(QString email) {
    // The remote procedure answers only true or false: the form never reads `users` itself.
    try {
        auto &client = core::BackendClient::instance();
        auto call =
            client.rpc(QStringLiteral("check_email_exists"), {{QStringLiteral("p_email"), email}})
                .execute();
        const QJsonValue answer = co_await call;
        co_return answer.isBool() && answer.toBool();
    } catch (...) {
        co_return false;
    }
}

// Runs for each edit, so several calls can be waiting at once. A malformed text clears the old
// message without asking the backend. For a well-formed one the spinner shows while the answer is
// pending, and the form may be gone by the time it comes.
QCoro::Task<> RegistrationForm::onEmailEdited(QString value) {
    QPointer<RegistrationForm> self(this);
    // Clears both the stored message and the displayed one: the validator reads the first, the
    // field shows the second.
    if (!_isValidEmail(value)) {
        m_emailError.clear();
        m_email->setErrorText({});
        sync();
        co_return;
    }
    // Set and synced before the call, so that the spinner is visible during the wait.
    m_checkingEmail = true;
    sync();
    auto check = _checkEmailExists(value);
    const bool exists = co_await check;
    if (!self)
        co_return;
    self->m_checkingEmail = false;
    // A late answer for a text that has changed since is dropped.
    if (self->m_email->text() == value) {
        self->m_emailError = exists ? alreadyRegisteredText : QString();
        self->m_email->setErrorText(self->m_emailError);
    }
    self->sync();
}

// Both Continue buttons lead here, and m_currentStep decides what is checked. Step 1 is settled
// without waiting; step 2 asks the backend about the email before step 3 opens. A call in any
// other step does nothing.
QCoro::Task<> RegistrationForm::_continue() {
    QPointer<RegistrationForm> self(this);
    if (m_currentStep == 1) {
        bool ok = true;
        for (auth::AuthTextField *f : {m_name, m_year, m_phone, m_state})
            ok = f->validate() && ok;
        ok = m_type->validate() && ok;
        ok = m_currency->validate() && ok;
        if (!ok)
            co_return;
        m_currentStep = 2;
        // Step 2 opens with the passwords masked and no meter, also when it was visited before;
        // the typed texts remain.
        m_password->resetView();
        m_confirm->resetView();
        sync();
        co_return;
    }
    if (m_currentStep != 2)
        co_return;
    bool ok = true;
    for (auth::AuthTextField *f : {m_firstName, m_lastName, m_adminPhone, m_email,
                                   static_cast<auth::AuthTextField *>(m_password),
                                   static_cast<auth::AuthTextField *>(m_confirm)})
        ok = f->validate() && ok;
    ok = m_role->validate() && ok;
    if (!ok)
        co_return;
    // The address is checked again here, because the check started by typing may still be pending
    // or may have failed.
    const QString email = m_email->text();
    auto check = _checkEmailExists(email);
    const bool exists = co_await check;
    // The wait leaves room for other taps. If Back was pressed meanwhile, the step is 1 and the
    // visitor is not pulled forward; if a second tap on Continue finished first, the step is
    // already 3 and nothing is done twice.
    if (!self || self->m_currentStep != 2)
        co_return;
    if (exists) {
        // Stored as well as shown, so the email validator keeps rejecting this address until the
        // text is edited.
        self->m_emailError = alreadyRegisteredText;
        self->m_email->setErrorText(alreadyRegisteredText);
        self->sync();
        co_return;
    }
    self->m_currentStep = 3;
    self->sync();
}

// Needs no validation, and does nothing on step 1. From 3 to 2 the password fields are masked
// again; from 2 to 1 they are left as they are, because _continue() resets them on the way
// forward.
void RegistrationForm::_back() {
    if (m_currentStep <= 1)
        return;
    --m_currentStep;
    if (m_currentStep == 2) {
        m_password->resetView();
        m_confirm->resetView();
    }
    sync();
}

// The one place that sets the year, keeping the number used in requests and the text seen by the
// validator together.
void RegistrationForm::chooseYear(int year) {
    m_establishedYear = year;
    m_year->setText(QString::number(year));
}

// A country with a known currency also selects that currency, overwriting an earlier choice; for
// any other country the currency stays as it was. The user can still change it afterwards in the
// dropdown.
void RegistrationForm::chooseCountry(const QString &code) {
    m_countryCode = code;
    m_country->setSelectedCode(code);
    if (const auto currency = RegistrationOptions::currencyForCountry(code)) {
        // Both are assigned because setValue() does not emit valueChanged, so the connection that
        // normally fills the member stays silent.
        m_currencyCode = *currency;
        m_currency->setValue(*currency);
    }
}

// Offers the years from 1900 to the current one and opens on the year chosen before, or on the
// current year the first time. The picker's callback pops the dialog with the year, which then
// arrives as the result of the wait. Dismissing it gives an invalid value and keeps the earlier
// choice.
QCoro::Task<> RegistrationForm::_selectEstablishmentYear() {
    QPointer<RegistrationForm> self(this);
    auto *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    const int thisYear = platform::clock().now().date().year();
    // The callback is held by the picker, so it watches the navigator through a guarded pointer
    // instead of a raw one.
    QPointer<core::AppNavigator> navigator(nav);
    auto *picker =
        new YearPicker(1900, thisYear, m_establishedYear.value_or(thisYear), [navigator](int year) {
            if (navigator)
                navigator->pop(year);
        });
    auto shown = nav->showDialog(picker);
    const QVariant year = co_await shown;
    if (self && year.isValid())
        self->chooseYear(year.toInt());
}

// Body of the request that creates the association. Texts are sent as typed, without trimming.
QJsonObject RegistrationForm::registrationBody() const {
    QJsonValue established = QJsonValue::Null;
    if (m_establishedYear)
        established = QDateTime(QDate(*m_establishedYear, 1, 1), QTime(0, 0))
                          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return {{QStringLiteral("name"), m_name->text()},
            {QStringLiteral("type"), m_associationType},
            {QStringLiteral("establishment_date"), established},
            {QStringLiteral("phone"), m_phone->text()},
            {QStringLiteral("state"), m_state->text()},
            {QStringLiteral("country"), m_countryCode},
            {QStringLiteral("currency"), m_currencyCode}};
}

// Body of the notice about a new sign-up. Unlike registrationBody(), it trims the texts and sends
// the year as a string of digits, such as "1998", or null.
QJsonObject RegistrationForm::signupNoticeBody(const QString &associationId) const {
    const QString adminName =
        (m_firstName->text().trimmed() + QLatin1Char(' ') + m_lastName->text().trimmed()).trimmed();
    return {{QStringLiteral("associationId"), associationId},
            {QStringLiteral("associationName"), m_name->text().trimmed()},
            {QStringLiteral("associationType"), m_associationType.trimmed()},
            {QStringLiteral("establishmentYear"),
             m_establishedYear ? QJsonValue(QString::number(*m_establishedYear))
                               : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("associationPhone"), m_phone->text().trimmed()},
            {QStringLiteral("state"), m_state->text().trimmed()},
            {QStringLiteral("country"), m_countryCode.trimmed()},
            {QStringLiteral("currency"), m_currencyCode.trimmed()},
            {QStringLiteral("adminName"), adminName},
            {QStringLiteral("adminEmail"), m_email->text().trimmed()},
            {QStringLiteral("adminPhone"), m_adminPhone->text().trimmed()},
            {QStringLiteral("adminRole"), m_roleSlug.trimmed()},
            {QStringLiteral("registeredAt"), nowTimestampText()}};
}

// Started without being awaited, so errors have to be handled here: they are logged and go no
// further. After the wait it uses no member of the form, which may have been replaced by then, and
// the body is its own copy.
QCoro::Task<> RegistrationForm::_notifyAssociationSignup(QJsonObject body) {
    try {
        auto call = core::BackendClient::instance().functions().invoke(
            QStringLiteral("association-signup-notify"), body);
        co_await call;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Association signup email notification failed: " + errorText(e);
    }
}

// The message is given to the navigator, not to the form, since the form's page is replaced right
// afterwards. Without a navigator nothing is shown.
void RegistrationForm::_showSuccess() {
    if (auto *nav = core::AppNavigator::of(this))
        nav->showSnackBar(snack(successText, QStringLiteral("registrationSuccessSnack"),
                                QStringLiteral("#10B981")),
                          successDuration);
}

void RegistrationForm::_showError(const QString &message) {
    if (auto *nav = core::AppNavigator::of(this))
        nav->showSnackBar(
            snack(message, QStringLiteral("registrationErrorSnack"), QStringLiteral("#EF4444")),
            errorDuration);
}

// Creates the association, then signs up the administrator with the association's id in the
// metadata. Values are copied from the form before the first wait, so both calls can finish even
// if the page is closed in between; only the steps that touch the form depend on `self`. Any
// std::exception on the way leads to one error message at the end, and the button is released
// whether or not the calls succeeded.
QCoro::Task<> RegistrationForm::_handleSubmit() {
    QPointer<RegistrationForm> self(this);
    // Stops a second tap from creating a second association while the first submission is running.
    // It must come before the flag is set below.
    if (m_isSubmitting)
        co_return;
    if (!m_termsAccepted) {
        _showError(termsText);
        co_return;
    }
    m_isSubmitting = true;
    sync();
    const QJsonObject body = registrationBody();
    const QString email = m_email->text();
    const QString password = m_password->text();
    const QJsonObject metadataBase{{QStringLiteral("first_name"), m_firstName->text()},
                                   {QStringLiteral("last_name"), m_lastName->text()},
                                   {QStringLiteral("phone"), m_adminPhone->text()},
                                   {QStringLiteral("role_slug"), m_roleSlug}};
    // Looked up while the form is certainly alive, and guarded because the navigator could also go
    // away during the waits.
    QPointer<core::AppNavigator> nav(core::AppNavigator::of(this));
    QString failure;
    // Kept apart from the text, as an exception may carry an empty message and would then look
    // like success.
    bool failed = false;
    try {
        auto &client = core::BackendClient::instance();
        auto create = client.functions().invoke(QStringLiteral("association-registration"), body);
        const core::FunctionResponse created = co_await create;
        // Going through QVariant accepts an id sent as a string or as a number: 42 becomes "42". A
        // missing id becomes an empty string.
        const QString associationId =
            created.data.toObject().value(QStringLiteral("id")).toVariant().toString();
        if (associationId.isEmpty())
            throw std::runtime_error("association-registration replied without an id");
        QJsonObject metadata = metadataBase;
        metadata.insert(QStringLiteral("association_id"), associationId);
        // The one-time secret that makes this sign-up the association's administrator; the
        // backend keeps only its digest and takes it out of the stored metadata.
        const QJsonValue claimSecret =
            created.data.toObject().value(QStringLiteral("claim_secret"));
        // Left out of the metadata altogether when the reply has no such string, rather than sent
        // as null.
        if (claimSecret.isString())
            metadata.insert(QStringLiteral("claim_secret"), claimSecret);
        auto signUp = client.auth().signUp(email, password, metadata);
        const core::AuthResponse reply = co_await signUp;
        if (reply.user && self) {
            // Not awaited: the registration does not depend on the notice.
            self->_notifyAssociationSignup(self->signupNoticeBody(associationId));
            // The message comes before the page change, because _showSuccess() finds the navigator
            // through this form, which must still be in place.
            self->_showSuccess();
            // The form can exist and yet no longer be on screen; in that case the visitor has
            // moved elsewhere and is not sent to the login page.
            if (nav && auth::isMounted(self))
                nav->pushReplacement(new LoginPage);
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
        failed = true;
    }
    if (failed) {
        // The log gets the original message, while the visitor sees one of two fixed texts. An
        // error that contains "already registered", in any letter case, is shown as a taken email;
        // the others get the general text.
        qWarning().noquote() << "Registration error: " + failure;
        if (self)
            self->_showError(failure.toLower().contains(QLatin1String("already registered"))
                                 ? alreadyRegisteredText
                                 : failedText);
    }
    // Reached after success and failure alike, so the button does not stay in its loading state.
    if (self) {
        self->m_isSubmitting = false;
        self->sync();
    }
}

void RegistrationForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Measures the window, not the form, because the form may fill only part of it. At 800 pixels the
// title is 26 points and both rows are side by side; at 700 the name and year stack while state
// and country stay together; at 500 both rows stack.
void RegistrationForm::relayout() {
    const int w = window() ? window()->width() : width();
    m_title->setFont(core::AppTypography::font(w >= 900 ? 32 : 26, QFont::Bold));
    m_nameRow->setDirection(w >= 768 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_stateRow->setDirection(w >= 600 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Derives the view from the state members and can be repeated without harm. It changes no state
// itself, so callers set their members first.
void RegistrationForm::sync() {
    m_steps->setCurrentIndex(m_currentStep - 1);
    for (int i = 0; i < m_stepCircles.size(); ++i) {
        // Steps already passed stay highlighted: on step 2, circles 1 and 2 are purple and circle
        // 3 is pale.
        const bool reached = m_currentStep >= i + 1;
        auto *circle = m_stepCircles[i]->findChild<QLabel *>(QStringLiteral("stepCircle"));
        auto *caption = m_stepCircles[i]->findChild<QLabel *>(QStringLiteral("stepCaption"));
        m_stepCircles[i]->setProperty("reached", reached);
        circle->setStyleSheet(reached ? QStringLiteral("QLabel { background-color: #7C3AED;"
                                                       " color: white; border-radius: 18px; }")
                                      : QStringLiteral("QLabel { background-color: #EDE4FF;"
                                                       " color: #9CA3AF; border-radius: 18px; }"));
        caption->setStyleSheet(reached ? QStringLiteral("QLabel { color: #7C3AED; font-weight: 700;"
                                                        " background: transparent; }")
                                       : QStringLiteral("QLabel { color: #9CA3AF;"
                                                        " background: transparent; }"));
    }
    m_emailSpinner->setVisible(m_checkingEmail);
    m_create->setLoading(m_isSubmitting, QStringLiteral("Creating Account..."));
}

} // namespace kelmar
