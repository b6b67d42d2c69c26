/*
 * Builds the invitation form, checks it and sends it through the directory service. Each text
 * input is created by one helper, which also records it with its error label and rules in a shared
 * list; checking, moving focus and sending all work from that list, so its order matters. A press
 * on the button runs the check, locks the button, waits for the service and then either closes the
 * page with true or shows the error and unlocks the button. The page may be destroyed during that
 * wait, so it is tested before each later use.
 */
#include "features/super_admin/admins/create_super_admin_page.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/super_admin_directory_service.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

// The colour is read from the theme at the moment of the call, so a label already built keeps its
// colour if the theme changes later.
QLabel *sectionTitle(const QString &text) {
    // Violet, lighter on the dark theme's ground.
    return membership_ui::styledLabel(
        text.toUpper(),
        QStringLiteral("font-size:11px;font-weight:700;letter-spacing:1px;color:%1;")
            .arg(core::AppTheme::current().palette().isDark()
                     ? QStringLiteral("#C4A1FF")
                     : QStringLiteral("rgba(124,58,237,0.75)")));
}

} // namespace

// The inputs must be created in the order first name, last name, email, phone, job title,
// department: sending picks them by position, and the enter key follows the same order.
CreateSuperAdminPage::CreateSuperAdminPage(bool canCreateOwner, QWidget *parent)
    : QWidget(parent)
    , m_canCreateOwner(canCreateOwner) {
    setObjectName(QStringLiteral("CreateSuperAdminPage"));
    const bool compact = false;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(membership_ui::appBar(this, QStringLiteral("Add Super Admin"),
                                           QStringLiteral("createAdminBack")));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *center = new QHBoxLayout(holder);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("createAdminCard"));
    // On a wider page the card stops growing at 720 and the layout centres it.
    card->setMaximumWidth(720);
    // The selector names the card, so the border is not inherited by the labels and inputs inside
    // it.
    card->setStyleSheet(
        QStringLiteral("#createAdminCard{border:1px solid palette(mid);border-radius:16px;}"));
    center->addWidget(card);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(10);
    auto *tile = new QLabel;
    tile->setPixmap(
        core::MaterialIcons::icon(QStringLiteral("admin_panel_settings"), QColor(0x7C, 0x3A, 0xED))
            .pixmap(28, 28));
    v->addWidget(tile);
    v->addWidget(membership_ui::styledLabel(QStringLiteral("Invite a platform administrator"),
                                            QStringLiteral("font-size:20px;font-weight:700;")));
    v->addWidget(membership_ui::styledLabel(
        QStringLiteral("Choose the platform role, then send a secure Kelmar email so the "
                       "administrator can set a password before access is activated."),
        QStringLiteral("color:#6B7280;")));
    v->addWidget(sectionTitle(QStringLiteral("Administrator identity")));
    auto *names = new QBoxLayout(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stacks an input above its error label, which it finds through the property set by _field.
    // Placing the label here also gives it a parent; an input that is not wrapped would have an
    // error label outside the page.
    auto wrap = [](QLineEdit *input) {
        auto *w = new QWidget;
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(input);
        l->addWidget(input->property("errorLabel").value<QLabel *>());
        return w;
    };
    names->addWidget(wrap(_field("firstNameField", "First name", "person", true)));
    names->addWidget(wrap(_field("lastNameField", "Last name", "person_outline", true)));
    v->addLayout(names);
    v->addWidget(wrap(_field("emailField", "Work email address", "alternate_email", true, true)));
    v->addWidget(wrap(_field("phoneField", "Phone number (optional)", "phone")));
    v->addWidget(sectionTitle(QStringLiteral("Platform role")));
    v->addWidget(new QLabel(QStringLiteral("Super Admin role")));
    m_levelInput = new QComboBox;
    m_levelInput->setObjectName(QStringLiteral("levelField"));
    m_levelInput->addItem(QStringLiteral("Platform Administrator"), QStringLiteral("admin"));
    m_levelInput->addItem(QStringLiteral("Platform Support"), QStringLiteral("support"));
    m_levelInput->addItem(QStringLiteral("Platform Auditor"), QStringLiteral("auditor"));
    // Offered last and only with the flag, so levels() returns four values with it and three
    // without.
    if (canCreateOwner)
        m_levelInput->addItem(QStringLiteral("Platform Owner"), QStringLiteral("owner"));
    // This signal comes from the user's choice, not from changes made in code. Until then the
    // level stays "admin", which matches the first entry, the one shown at the start; reordering
    // the menu means changing that default too.
    connect(m_levelInput, &QComboBox::activated, this, [this](int index) {
        m_level = index >= 0 ? m_levelInput->itemData(index).toString() : QStringLiteral("admin");
    });
    v->addWidget(m_levelInput);
    v->addWidget(sectionTitle(QStringLiteral("Operational profile")));
    QLineEdit *job = _field("jobTitleField", "Job title", "badge");
    // A starting text only: this field and the department are not required, so both may be edited
    // or cleared.
    job->setText(QStringLiteral("Platform Super Admin"));
    v->addWidget(wrap(job));
    QLineEdit *department = _field("departmentField", "Department", "apartment");
    department->setText(QStringLiteral("Kelmar Platform Operations"));
    v->addWidget(wrap(department));
    auto *note = membership_ui::styledLabel(
        canCreateOwner
            ? QStringLiteral("As a Platform Owner, you may create another protected Platform "
                             "Owner. Owners cannot be deleted or changed through this page.")
            : QStringLiteral("You can invite non-owner Super Admins. Only a Platform Owner can "
                             "create, change, or remove an Owner account."),
        QStringLiteral("background:rgba(124,58,237,0.08);border-radius:10px;padding:10px;"),
        QStringLiteral("inviteNote"));
    v->addWidget(note);
    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("sendInvitation"));
    m_send->setIcon(core::MaterialIcons::icon(QStringLiteral("send"), Qt::white));
    m_send->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                         "border-radius:10px;padding:12px;}"
                                         "QPushButton:disabled{background:#A78BFA;}"));
    connect(m_send, &QPushButton::clicked, this, [this] { _submit(); });
    v->addWidget(m_send);
    // Gives the button its first label as well as its state, so it has to run after the button
    // exists.
    setBusy(false);
    // The holder already has its layout at this point, as QScrollArea requires for the content to
    // show. The scroll area then owns the holder.
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
}

// Creates an input with its hidden error label and registers both in m_fields. The label is
// returned only indirectly, as a property of the input, so that the caller can place the two
// together.
QLineEdit *CreateSuperAdminPage::_field(const QString &name, const QString &label,
                                        const QString &icon, bool required, bool email) {
    auto *input = new QLineEdit;
    input->setObjectName(name);
    input->setPlaceholderText(label);
    input->addAction(core::MaterialIcons::icon(icon, QColor(0x6B, 0x72, 0x80)),
                     QLineEdit::LeadingPosition);
    auto *error = new QLabel;
    error->setObjectName(name + QStringLiteral("Error"));
    error->setStyleSheet(QStringLiteral("color:#EF4444;font-size:12px;"));
    error->hide();
    input->setProperty("errorLabel", QVariant::fromValue(error));
    // The enter key moves on and never sends.
    connect(input, &QLineEdit::returnPressed, this, [this, input] {
        // The bound stops one short of the end, so enter in the last input does nothing.
        for (int i = 0; i + 1 < m_fields.size(); ++i)
            if (m_fields[i].input == input)
                m_fields[i + 1].input->setFocus();
    });
    m_fields.append({input, error, label, required, email});
    return input;
}

// Read back from the menu itself, so the result cannot differ from what is offered.
QStringList CreateSuperAdminPage::levels() const {
    QStringList out;
    for (int i = 0; i < m_levelInput->count(); ++i)
        out.append(m_levelInput->itemData(i).toString());
    return out;
}

QString CreateSuperAdminPage::validate(const QString &value, const QString &label, bool required,
                                       bool email) {
    const QString text = value.trimmed();
    if (required && text.isEmpty())
        return label + QStringLiteral(" is required.");
    static const QRegularExpression address(QStringLiteral("^\\S+@\\S+\\.\\S+$"));
    if (email && !text.isEmpty() && !address.match(text).hasMatch())
        return QStringLiteral("Enter a valid email address.");
    return {};
}

// Goes through every field even after a failure, so that all messages appear at once and those of
// corrected fields disappear.
bool CreateSuperAdminPage::validateForm() {
    bool ok = true;
    for (const Field &f : m_fields) {
        const QString message = validate(f.input->text(), f.label, f.required, f.email);
        f.error->setText(message);
        f.error->setVisible(!message.isEmpty());
        ok = ok && message.isEmpty();
    }
    return ok;
}

void CreateSuperAdminPage::setBusy(bool busy) {
    m_busy = busy;
    m_send->setEnabled(!busy);
    BusySpinner::showBesideLabel(m_send, busy, QStringLiteral("Send Super Admin invitation"),
                                 QStringLiteral("Sending invitation..."));
}

// Sends at most one invitation at a time: a call while busy, or with an invalid form, ends before
// anything is changed or sent.
QCoro::Task<> CreateSuperAdminPage::_submit() {
    if (m_busy || !validateForm())
        co_return;
    QPointer<CreateSuperAdminPage> self(this);
    setBusy(true);
    // Copied before the wait, so typing during the request does not alter what is sent. The
    // positions are those of m_fields, while the level sits fourth because the request's members
    // are in that order.
    const CreateSuperAdminRequest request{
        m_fields[0].input->text(), m_fields[1].input->text(), m_fields[2].input->text(), m_level,
        m_fields[3].input->text(), m_fields[4].input->text(), m_fields[5].input->text()};
    try {
        // Lives in the coroutine's frame until the call is over, which matters because the awaited
        // method uses the service after it resumes.
        const SuperAdminDirectoryService service;
        co_await service.invite(request);
        if (self) {
            membership_ui::showColoredSnackBar(
                self, QStringLiteral("Super Admin invitation sent successfully."),
                membership_ui::kGreen, std::chrono::seconds(4), QStringLiteral("inviteSnack"));
            // Unlocked before the pop, since the page may not outlive it; the return below then
            // skips the common unlocking at the end.
            self->setBusy(false);
            if (core::AppNavigator *nav = core::AppNavigator::of(self))
                nav->pop(true);
        }
        co_return;
    } catch (const std::exception &e) {
        // The page stays open with its inputs kept, so the user can correct them and send again.
        // The technical prefix is cut from the message first.
        if (self)
            membership_ui::showColoredSnackBar(self, withoutBadState(QString::fromUtf8(e.what())),
                                               membership_ui::kRed, std::chrono::seconds(4),
                                               QStringLiteral("inviteSnack"));
    }
    if (self)
        self->setBusy(false);
}

} // namespace kelmar::super_admin
