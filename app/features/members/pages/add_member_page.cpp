/*
 * Draws the form for adding a member and, on save, inserts a pending row into
 * association_join_requests. The constructor starts _loadAssociationId, whose answers arrive later
 * and are read by _validateEmail and _saveMember. A save checks the fields, then the address on
 * the server, then that the association is known, and only then inserts and shows a dialog that
 * can lead to PendingRequestsPage. The state is in m_isLoading, m_role and m_emailError, and
 * sync() carries it to the widgets. The page can be destroyed while a coroutine waits, which is
 * why they hold a QPointer to it.
 */
#include "features/members/pages/add_member_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/members/pages/pending_requests_page.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::members {

using membership_ui::styledLabel;

namespace {

const QString kFieldCss = QStringLiteral(
    "QLineEdit{border:1px solid palette(mid);border-radius:12px;padding:10px 12px;font-size:14px;}"
    "QLineEdit:focus{border:2px solid #7C3AED;}");
const QString kErrorCss = QStringLiteral("color:#EF4444;font-size:12px;");
// The same colour as #7C3AED in the style sheets; change them together.
const QColor kAccent(0x7C, 0x3A, 0xED);

QLineEdit *lineEdit(const QString &name, const QString &hint) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setStyleSheet(kFieldCss);
    return e;
}

// Stacks a label, the input and its error line in one box, which becomes the parent of all three.
// A null `error` leaves the line out, as for the phone number, which is not checked. The error
// label has to start hidden, because _saveMember and sync() take a hidden label to mean that the
// field has no error.
QWidget *field(const QString &label, const QString &icon, QLineEdit *input, QLabel *error) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(styledLabel(label, QStringLiteral("font-weight:600;font-size:13px;")));
    input->addAction(core::MaterialIcons::icon(icon, QColor(0x6B, 0x72, 0x80)),
                     QLineEdit::LeadingPosition);
    v->addWidget(input);
    if (error) {
        error->setStyleSheet(kErrorCss);
        error->hide();
        v->addWidget(error);
    }
    return box;
}

// Text and visibility change together: nullopt empties the label and hides it. The label's hidden
// state therefore doubles as the record of whether the field passed.
void showError(QLabel *label, const std::optional<QString> &text) {
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace

// The order matters. The form starts with the last entry, so "member" must stay at the end, and
// the role sheet answers with an index into this list. The table is built once and never changed,
// so references and pointers to its entries stay valid.
const QList<RoleOption> &AddMemberPage::roles() {
    static const QList<RoleOption> table{
        {"assoc_admin", "Association Administrator", "admin_panel_settings",
         "Full access to all features and settings"},
        {"president", "President", "emoji_events",
         "Presidential oversight and strategic decisions"},
        {"chairperson", "Chairperson", "gavel", "Chair meetings and lead discussions"},
        {"vice_chairperson", "Vice Chairperson", "assistant",
         "Support chairperson and deputize when needed"},
        {"treasurer", "Treasurer", "account_balance_wallet", "Manage finances and budgets"},
        {"secretary", "Secretary", "description", "Handle documentation and records"},
        {"assistant_secretary", "Assistant Secretary", "note_add",
         "Support secretary with documentation"},
        {"financial_secretary", "Financial Secretary", "receipt",
         "Manage financial records and transactions"},
        {"public_relations_officer", "Public Relations Officer", "campaign",
         "Handle communications and media relations"},
        {"member", "Member", "people", "Standard member access"},
    };
    return table;
}

// Gives the label that goes into the request's message. A slug from the table takes its label
// there, except assoc_admin, which becomes the shorter "Association Admin". An unknown slug is
// split at its underscores and each word gets a capital, so "board_member" becomes "Board Member".
// No slug, or an empty one, gives "Member".
QString AddMemberPage::_resolveActorRoleLabel(const std::optional<QString> &slug) {
    if (!slug || slug->isEmpty())
        return QStringLiteral("Member");
    for (const RoleOption &role : roles()) {
        if (role.value == *slug && !role.label.isEmpty())
            return *slug == QLatin1String("assoc_admin") ? QStringLiteral("Association Admin")
                                                         : role.label;
    }
    QStringList words;
    // SkipEmptyParts is what makes piece[0] valid: "board__member" would otherwise yield an empty
    // piece between the underscores.
    for (QString piece : slug->split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        piece[0] = piece[0].toUpper();
        words.append(piece);
    }
    return words.join(QLatin1Char(' '));
}

std::optional<QString> AddMemberPage::emailFieldError(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[\\w\\-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Email is required");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("Enter a valid email address");
    return std::nullopt;
}

AddMemberPage::AddMemberPage(QWidget *parent)
    : QWidget(parent)
    , m_role(roles().last()) {
    setObjectName(QStringLiteral("AddMemberPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(membership_ui::appBar(this, QStringLiteral("Add Member"),
                                           QStringLiteral("addMemberBack"),
                                           palette().color(QPalette::WindowText)));

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the form take the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(24, 8, 24, 24);
    v->setSpacing(16);
    m_first = lineEdit(QStringLiteral("addFirstName"), QStringLiteral("Enter first name"));
    m_last = lineEdit(QStringLiteral("addLastName"), QStringLiteral("Enter last name"));
    m_email = lineEdit(QStringLiteral("addEmail"), QStringLiteral("Enter email address"));
    // A hint for on-screen keyboards. It does not stop other characters from being typed, so the
    // address still needs its check on save.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phone = lineEdit(QStringLiteral("addPhone"), QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_firstError = new QLabel;
    m_firstError->setObjectName(QStringLiteral("addFirstNameError"));
    m_lastError = new QLabel;
    m_lastError->setObjectName(QStringLiteral("addLastNameError"));
    m_emailFieldError = new QLabel;
    m_emailFieldError->setObjectName(QStringLiteral("addEmailError"));
    v->addWidget(
        field(QStringLiteral("First Name"), QStringLiteral("person"), m_first, m_firstError));
    v->addWidget(field(QStringLiteral("Last Name"), QStringLiteral("person"), m_last, m_lastError));
    v->addWidget(
        field(QStringLiteral("Email Address"), QStringLiteral("mail"), m_email, m_emailFieldError));
    v->addWidget(field(QStringLiteral("Phone Number"), QStringLiteral("phone"), m_phone, nullptr));

    auto *roleCard = new QPushButton;
    roleCard->setObjectName(QStringLiteral("roleCard"));
    roleCard->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;border:1px solid palette(mid);border-radius:12px;"
        "padding:12px;text-align:left;}"));
    auto *rc = new QHBoxLayout(roleCard);
    m_roleIcon = new QLabel;
    m_roleIcon->setFixedSize(40, 40);
    m_roleIcon->setAlignment(Qt::AlignCenter);
    m_roleIcon->setStyleSheet(QStringLiteral("background:#EDE9FE;border-radius:10px;"));
    rc->addWidget(m_roleIcon);
    auto *rt = new QVBoxLayout;
    rt->addWidget(
        styledLabel(QStringLiteral("Role"), QStringLiteral("color:#6B7280;font-size:12px;")));
    m_roleLabel =
        styledLabel({}, QStringLiteral("font-weight:600;"), QStringLiteral("roleCardLabel"));
    rt->addWidget(m_roleLabel);
    rc->addLayout(rt, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("chevron_right"), 22, QColor(0x9C, 0xA3, 0xAF)));
    rc->addWidget(chevron);
    // A push button takes its size hint from its own text and icon, not from a layout inside it.
    // Without this minimum the icon and the two lines of text would be squeezed.
    roleCard->setMinimumHeight(68);
    connect(roleCard, &QPushButton::clicked, this, [this] { _showRoleBottomSheet(); });
    v->addWidget(roleCard);

    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("addMemberButton"));
    m_save->setIcon(core::MaterialIcons::icon(QStringLiteral("person_add"), Qt::white));
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                         "border-radius:12px;padding:14px;font-weight:600;}"
                                         "QPushButton:disabled{background:#A78BFA;}"));
    connect(m_save, &QPushButton::clicked, this, [this] { _saveMember(); });
    v->addWidget(m_save);
    v->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);
    // Writes to the role card, the save button and the address error label, so it has to wait
    // until all of them exist.
    sync();
    // Dropping the returned task does not stop the coroutine, which goes on by itself while the
    // form is already in use. A save pressed before the association has arrived may end with
    // "Unable to determine association".
    _loadAssociationId();
}

AddMemberPage::~AddMemberPage() = default;

// Reads the signed-in user's own row first and the association's name second. The id and the role
// label are stored before the second query, so a failure there costs just the name, which serves
// the text about a pending request. If the user has no row, the members keep their starting
// values.
QCoro::Task<> AddMemberPage::_loadAssociationId() {
    QPointer<AddMemberPage> self(this);
    try {
        auto ownUserRowTask =
            membership_ui::ownUserRow(QStringLiteral("association_id, role_slug"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        core::BackendClient &backend = core::BackendClient::instance();
        if (!self || !row)
            co_return;
        // An association id that is not text counts as none.
        const QJsonValue association = row->value("association_id");
        m_associationId =
            association.isString() ? std::optional<QString>(association.toString()) : std::nullopt;
        // Going through QVariant also accepts a slug that is not a JSON string, such as a number.
        // Null and undefined must be told apart first, so that they become "Member".
        const QJsonValue slug = row->value("role_slug");
        m_actorRoleLabel =
            _resolveActorRoleLabel(slug.isNull() || slug.isUndefined()
                                       ? std::nullopt
                                       : std::optional<QString>(slug.toVariant().toString()));
        if (m_associationId) {
            const core::PostgrestQuery name =
                backend.from("associations").select("name").eq("id", *m_associationId);
            const std::optional<QJsonObject> a = co_await name.maybeSingle();
            if (self && a)
                m_associationName = a->value("name").toString();
        }
    } catch (...) {
        // The page keeps "Member" and no association; a save says so.
    }
}

// Returns true when no check objects to the address, which the caller has already trimmed and put
// in lower case. It first asks about members and approved requests, then about pending ones;
// without an association just the first question is asked. A refusal leaves its text in
// m_emailError for the caller's sync() to show. A std::exception is logged and counts as not
// passed, so a failed check never leads to an insert. `email` is taken by value because the
// coroutine needs its own copy across the waits.
QCoro::Task<bool> AddMemberPage::_validateEmail(QString email) {
    QPointer<AddMemberPage> self(this);
    try {
        core::BackendClient &backend = core::BackendClient::instance();
        auto ask = [&backend](const QString &procedure, const QJsonObject &args) {
            return backend.rpc(procedure, args).execute();
        };
        const QJsonObject emailOnly{{QStringLiteral("p_email"), email}};
        const QJsonObject here{
            {QStringLiteral("p_email"), email},
            {QStringLiteral("p_association_id"), m_associationId.value_or(QString())}};
        // Other associations' rows are hidden from this user: the true/false procedures answer.
        auto memberAnswer = ask(QStringLiteral("check_email_exists"), emailOnly);
        const bool member = (co_await memberAnswer).toBool();
        bool invited = false;
        if (m_associationId) {
            auto invitedAnswer = ask(QStringLiteral("check_approved_request"), here);
            invited = (co_await invitedAnswer).toBool();
        }
        if (!self)
            co_return false;
        if (member || invited) {
            m_emailError = QStringLiteral("This email is already a member of an association");
            co_return false;
        }
        bool pendingHere = false;
        if (m_associationId) {
            auto pendingHereAnswer = ask(QStringLiteral("check_pending_request"), here);
            pendingHere = (co_await pendingHereAnswer).toBool();
        }
        bool pendingElsewhere = false;
        // A request pending here already settles the matter, so the second question is saved.
        if (!pendingHere && m_associationId) {
            auto pendingElsewhereAnswer = ask(QStringLiteral("check_pending_request_other"), here);
            pendingElsewhere = (co_await pendingElsewhereAnswer).toBool();
        }
        if (!self)
            co_return false;
        if (pendingHere || pendingElsewhere) {
            // Only the actor's own association is ever named; one elsewhere stays "another
            // association".
            const QString where = pendingHere && m_associationName
                                      ? *m_associationName
                                      : QStringLiteral("another association");
            m_emailError = QStringLiteral("This email already has a pending request for ") + where;
            co_return false;
        }
        // Without this, sync() would bring back the refusal of an earlier address after a good
        // one.
        m_emailError.reset();
        co_return true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error validating email: " + QString::fromUtf8(e.what());
    }
    co_return false;
}

// Runs one save from the press of the button to its result. m_isLoading turns away a second save,
// and sync() disables the button meanwhile. Each early return that leaves the page open must
// therefore clear the flag and call sync() again, or the button would stay on "Adding...".
QCoro::Task<> AddMemberPage::_saveMember() {
    if (m_isLoading)
        co_return;
    QPointer<AddMemberPage> self(this);
    m_isLoading = true;
    sync();
    auto required = [](QLineEdit *e, const char *text) -> std::optional<QString> {
        return e->text().trimmed().isEmpty() ? std::optional<QString>(QString::fromUtf8(text))
                                             : std::nullopt;
    };
    // All three checks run before the test below, so that the faulty fields are marked together. A
    // field that passes also loses its message from an earlier try, including the text of an
    // earlier server check.
    showError(m_firstError, required(m_first, "First name is required"));
    showError(m_lastError, required(m_last, "Last name is required"));
    showError(m_emailFieldError, emailFieldError(m_email->text()));
    // isHidden() tells whether the label itself was hidden. isVisible() would not do: it is also
    // false while the page around the label is not shown, and errors would go unnoticed.
    if (!m_firstError->isHidden() || !m_lastError->isHidden() || !m_emailFieldError->isHidden()) {
        m_isLoading = false;
        sync();
        co_return;
    }
    // Stored addresses are compared in lower case; a capital must not slip past the checks.
    const QString email = m_email->text().trimmed().toLower();
    if (!co_await _validateEmail(email)) {
        if (self) {
            m_isLoading = false;
            // The field check left the address label hidden, so this call can put the server
            // check's text there.
            sync();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The row below dereferences m_associationId, which is empty while the load is still running
    // or after it has failed.
    if (!m_associationId) {
        membership_ui::showColoredSnackBar(this, QStringLiteral("Unable to determine association"),
                                           membership_ui::kRed, std::chrono::milliseconds(4000),
                                           QStringLiteral("noAssociationSnack"));
        m_isLoading = false;
        sync();
        co_return;
    }
    const QString phone = m_phone->text().trimmed();
    // A blank phone number is sent as JSON null, not as an empty text. The message names the role
    // of the person adding, for example "Added by Treasurer".
    const QJsonObject row{
        {QStringLiteral("association_id"), *m_associationId},
        {QStringLiteral("first_name"), m_first->text().trimmed()},
        {QStringLiteral("last_name"), m_last->text().trimmed()},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone.isEmpty() ? QJsonValue() : QJsonValue(phone)},
        {QStringLiteral("message"), QStringLiteral("Added by ") + m_actorRoleLabel},
        {QStringLiteral("status"), QStringLiteral("pending")}};
    // Carries the error text out of the handler, so that the page test and the clearing of
    // m_isLoading serve both outcomes. The success dialog also has to be awaited outside the try
    // block: C++ allows no co_await in a handler, and a failure of the dialog must not be shown as
    // a failed insert.
    std::optional<QString> failure;
    try {
        auto executeTask =
            core::BackendClient::instance().from("association_join_requests").insert(row).execute();
        co_await executeTask;
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    // If the page has gone, the insert still stands; only the messages are dropped.
    if (!self)
        co_return;
    m_isLoading = false;
    sync();
    if (failure)
        membership_ui::showColoredSnackBar(this, QStringLiteral("Error: ") + *failure,
                                           membership_ui::kRed, std::chrono::milliseconds(4000),
                                           QStringLiteral("addMemberErrorSnack"));
    else
        co_await _showSuccessDialog();
}

// Shows the roles in a bottom sheet and waits for the answer. A row closes the sheet with its
// index in roles(), the close button without a value. The present role is marked by comparing the
// slugs in `value`, not the labels.
QCoro::Task<> AddMemberPage::_showRoleBottomSheet() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<AddMemberPage> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("roleSheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(20, 12, 20, 20);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#D1D5DB;border-radius:2px;"));
    v->addWidget(handle, 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("admin_panel_settings"), 24, kAccent));
    header->addWidget(icon);
    header->addWidget(styledLabel(QStringLiteral("Select Role"),
                                  QStringLiteral("font-size:18px;font-weight:700;")),
                      1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("roleSheetClose"));
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), QColor(0x6B, 0x72, 0x80)));
    close->setAutoRaise(true);
    // The sheet is the connection's context and the lambda captures nothing else, so it does not
    // depend on the page being alive.
    QObject::connect(close, &QToolButton::clicked, sheet,
                     [sheet] { membership_ui::closePopup(sheet); });
    header->addWidget(close);
    v->addLayout(header);
    v->addWidget(styledLabel(QStringLiteral("Choose a role for the new member"),
                             QStringLiteral("color:#6B7280;")));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *lv = new QVBoxLayout(list);
    lv->setSpacing(0);
    for (int i = 0; i < roles().size(); ++i) {
        const RoleOption &role = roles()[i];
        const bool selected = role.value == m_role.value;
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("roleRow_") + role.value);
        row->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton{background:#F5F3FF;border:1px solid #7C3AED;"
                                 "border-radius:10px;text-align:left;}")
                : QStringLiteral("QPushButton{border:none;border-bottom:1px solid palette(mid);"
                                 "text-align:left;}"));
        // Needed for the same reason as the minimum height of the role card: the button does not
        // measure the layout inside it.
        row->setMinimumHeight(60);
        auto *rh = new QHBoxLayout(row);
        auto *ri = new QLabel;
        ri->setPixmap(core::MaterialIcons::pixmap(role.icon, 22, kAccent));
        rh->addWidget(ri);
        auto *rt = new QVBoxLayout;
        rt->addWidget(styledLabel(role.label, selected ? QStringLiteral("font-weight:700;")
                                                       : QStringLiteral("font-weight:500;")));
        rt->addWidget(
            styledLabel(role.description, QStringLiteral("color:#6B7280;font-size:12px;")));
        rh->addLayout(rt, 1);
        if (selected) {
            auto *check = new QLabel;
            check->setPixmap(
                core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 20, kAccent));
            rh->addWidget(check);
        }
        // `i` is captured by value because the loop has long ended when the row is clicked.
        QObject::connect(row, &QPushButton::clicked, sheet,
                         [sheet, i] { membership_ui::closePopup(sheet, i); });
        lv->addWidget(row);
    }
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    const QVariant chosen = co_await nav->showBottomSheet(sheet);
    // The test is for validity, not for a value other than zero: index 0 is the first role and a
    // proper choice. An invalid answer leaves m_role as it was.
    if (!self || !chosen.isValid())
        co_return;
    // The second argument keeps the present role if the index lies outside the list.
    m_role = roles().value(chosen.toInt(), m_role);
    sync();
}

// Tells the user that the request is stored and waits for an answer. Only true, which the button
// sends, leads on to the pending requests; any other answer leaves the form as it is, with its
// fields still filled. The navigator gets a QPointer of its own because it, too, can be destroyed
// during the wait.
QCoro::Task<> AddMemberPage::_showSuccessDialog() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<core::AppNavigator> navigator(nav);
    QPointer<AddMemberPage> self(this);
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("memberAddedDialog"));
    dialog->setMaximumWidth(400);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(14);
    auto *badge = new QLabel;
    badge->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("check"), 36, membership_ui::kGreen));
    badge->setFixedSize(72, 72);
    badge->setAlignment(Qt::AlignCenter);
    // The radius is half of the 72 pixel side, which turns the square into a circle.
    badge->setStyleSheet(QStringLiteral("background:#D1FAE5;border-radius:36px;"));
    v->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = styledLabel(QStringLiteral("Member Added!"),
                              QStringLiteral("font-size:20px;font-weight:700;"));
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto *text =
        styledLabel(QStringLiteral("The member is now waiting for your review. Approve the "
                                   "request before an email is sent to complete their "
                                   "registration."),
                    QStringLiteral("color:#4B5563;"));
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto *view = new QPushButton(QStringLiteral("View Pending Requests"));
    view->setObjectName(QStringLiteral("viewPendingRequestsButton"));
    view->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                       "border-radius:12px;padding:12px;font-weight:600;}"));
    QObject::connect(view, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog, true); });
    v->addWidget(view);
    core::PopupOptions options;
    // A click beside the dialog must not close it, so the notice that approval is still needed is
    // not dismissed by accident.
    options.barrierDismissible = false;
    const QVariant answer = co_await nav->showDialog(dialog, options);
    if (!navigator || !self || !answer.toBool())
        co_return;
    // The new page is created only once a route is found, so it is never left without an owner. It
    // takes this page's place, so going back does not return to the filled form.
    if (core::Route *route = core::Route::of(self))
        navigator->replace(route, new PendingRequestsPage);
}

// Call this after a change to m_role, m_isLoading or m_emailError, since nothing else carries them
// to the widgets. It works from the current state alone, so an extra call does no harm.
void AddMemberPage::sync() {
    // Stays null if the role's value is not in the table; the card then falls back to the "people"
    // icon.
    const RoleOption *match = nullptr;
    for (const RoleOption &role : roles())
        if (role.value == m_role.value)
            match = &role;
    m_roleIcon->setPixmap(
        core::MaterialIcons::pixmap(match ? match->icon : QStringLiteral("people"), 22, kAccent));
    m_roleLabel->setText(m_role.label);
    m_save->setEnabled(!m_isLoading);
    m_save->setText(m_isLoading ? QStringLiteral("Adding...") : QStringLiteral("Add Member"));
    m_save->setCursor(m_isLoading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The address check's text shows under the field unless its own check reports.
    if (m_emailFieldError->isHidden() && m_emailError)
        showError(m_emailFieldError, m_emailError);
}

} // namespace kelmar::members
