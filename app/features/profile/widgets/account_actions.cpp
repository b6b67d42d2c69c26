/*
 * Builds the logout and delete-account card and runs both jobs as coroutines that open bottom
 * sheets and await their results. Deletion first reads the user's row: a lone association
 * administrator goes through the appointment sheet, and both paths meet at the typed confirmation,
 * after which the account is deleted, the session ended and the farewell page shown. Two busy
 * flags, copied onto the buttons by sync(), disable them while a sign-out or deletion is under
 * way. The card can be destroyed while a step waits, so the flows hold a QPointer to it and test
 * that before touching its flags or buttons.
 */
#include "features/profile/widgets/account_actions.h"
#include "core/services/count_text.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_spinner.h"
#include "features/profile/pages/farewell_page.h"
#include "features/profile/widgets/member_selection_sheet.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_texts.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/welcome/welcome_landing_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::profile {

namespace {

// Makes a 64 px circle with a 32 px icon in its middle: the corner radius of 32 is half the side,
// and the fill is the icon's colour at 15% opacity. A colour of (239, 68, 68) gives
// "rgba(239,68,68,0.15)". The label is returned without a parent; it gets one when the caller adds
// it to a sheet's layout.
QLabel *roundBadge(const QString &icon, const QColor &color) {
    auto *badge = new QLabel;
    badge->setFixedSize(64, 64);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,0.15);border-radius:32px;")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
    badge->setPixmap(core::MaterialIcons::pixmap(icon, 32, color));
    return badge;
}

// Cuts a text at its first line break, so that a long error fits a snack: "Denied\nDetails" gives
// "Denied". A text without a break comes back whole, and an empty one stays empty.
QString firstLine(const QString &text) {
    return text.section(QLatin1Char('\n'), 0, 0);
}

// The confirmation sheet's own state lives with the sheet.
class DeleteConfirmationSheet final : public QWidget {
public:
    DeleteConfirmationSheet() {
        setObjectName(QStringLiteral("deleteAccountSheet"));
        const ProfileColors colors = profileColors(darkTheme());
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 12, 24, 20);
        column->setSpacing(14);
        column->addWidget(sheetHandle(), 0, Qt::AlignHCenter);
        column->addWidget(roundBadge(QStringLiteral("delete_forever"), kRed), 0, Qt::AlignHCenter);
        auto *title = textLabel(QStringLiteral("Delete Account"), 20, colors.text, 700);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *warning = textLabel(QStringLiteral("This action cannot be undone. All your data will "
                                                 "be permanently deleted."),
                                  13, kRed, 500);
        // Appended to the label's present style, because setStyleSheet replaces the whole sheet
        // and would drop whatever textLabel had put there.
        warning->setStyleSheet(warning->styleSheet() +
                               QStringLiteral("background:rgba(239,68,68,0.1);border:1px solid "
                                              "rgba(239,68,68,0.3);border-radius:12px;"
                                              "padding:12px;"));
        column->addWidget(warning);
        column->addWidget(
            textLabel(QStringLiteral("Type \"DELETE\" to confirm"), 14, colors.text, 500));
        m_field = new QLineEdit;
        m_field->setObjectName(QStringLiteral("deleteAccountConfirmField"));
        m_field->setPlaceholderText(QStringLiteral("Enter DELETE"));
        column->addWidget(m_field);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        m_cancel = outlinedButton(QStringLiteral("Cancel"), kAccent,
                                  QStringLiteral("deleteAccountCancel"));
        m_confirm = filledButton(QStringLiteral("Delete Account"), kRed,
                                 QStringLiteral("deleteAccountConfirm"));
        buttons->addWidget(m_cancel, 1);
        buttons->addWidget(m_confirm, 1);
        column->addLayout(buttons);
        // Each edit is judged anew, so changing the text after a match disables the button again.
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_confirmed = isDeleteConfirmed(text);
            sync();
        });
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_deletingNow)
                membership_ui::closePopup(this);
        });
        // The sheet deletes nothing itself. It closes with true, and
        // _showDeleteConfirmationDialog, which awaits that value, starts the deletion. Setting
        // m_deletingNow before closing makes a second click fall out at the check above, so the
        // sheet is closed with a result only once.
        connect(m_confirm, &QPushButton::clicked, this, [this] {
            if (!m_confirmed || m_deletingNow)
                return;
            m_deletingNow = true;
            sync();
            membership_ui::closePopup(this, QVariant(true));
        });
        // Puts the buttons into their first state; with m_confirmed still false, the delete button
        // starts disabled.
        sync();
    }

private:
    // Derives both buttons from the two flags, so it has to run after either of them changes.
    // Confirming needs the typed word and no earlier confirmation; cancelling needs only the
    // latter.
    void sync() {
        m_confirm->setEnabled(m_confirmed && !m_deletingNow);
        m_cancel->setEnabled(!m_deletingNow);
        BusySpinner::showInButton(m_confirm, m_deletingNow, QStringLiteral("Delete Account"));
    }

    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    bool m_confirmed = false;
    bool m_deletingNow = false;
};

} // namespace

AccountActions::AccountActions(QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("accountActions"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(
        toneLabel(QStringLiteral("Account Actions"), 18, QStringLiteral("text"), 600));
    m_logoutButton =
        outlinedButton(QStringLiteral("Logout"), kAccent, QStringLiteral("accountLogoutButton"));
    m_logoutButton->setIcon(core::MaterialIcons::icon(QStringLiteral("logout"), kAccent));
    // A QCoro task starts at once and runs on when its handle is dropped, so the click handler
    // need not keep or await it.
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { _logout(); });
    column->addWidget(m_logoutButton);

    auto *danger = new QFrame;
    danger->setObjectName(QStringLiteral("accountDangerZone"));
    // The id selector limits the border and fill to this frame. Bare properties would also apply
    // to the labels and the button inside it.
    danger->setStyleSheet(QStringLiteral("#accountDangerZone{background:rgba(239,68,68,0.06);"
                                         "border:1px solid rgba(239,68,68,0.4);"
                                         "border-radius:14px;}"));
    auto *box = new QVBoxLayout(danger);
    box->setContentsMargins(16, 14, 16, 16);
    box->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(QStringLiteral("error_outline"), 20, kRed));
    header->addWidget(textLabel(QStringLiteral("Danger Zone"), 15, kRed, 600), 1);
    box->addLayout(header);
    box->addWidget(textLabel(QStringLiteral("Delete Account"), 14, kRed, 600));
    box->addWidget(textLabel(
        QStringLiteral("Permanently delete your account and all associated data."), 13, kRed));
    m_deleteButton = outlinedButton(QStringLiteral("Delete Account"), kRed,
                                    QStringLiteral("accountDeleteButton"));
    m_deleteButton->setIcon(core::MaterialIcons::icon(QStringLiteral("delete_outline"), kRed));
    connect(m_deleteButton, &QPushButton::clicked, this,
            [this] { _showDeleteAccountConfirmation(); });
    box->addWidget(m_deleteButton);
    column->addWidget(danger);
    // Needs the object name set at the top of the constructor, since the card style is built from
    // it.
    restyle();
    sync();
}

// Rebuilds only the card's own style from the current theme; the danger zone keeps the fixed
// colours given in the constructor.
void AccountActions::restyle() {
    setStyleSheet(cardStyle(profileColors(darkTheme()), objectName()));
}

// Copies the busy flags onto the buttons. Code that changes m_loggingOut or m_deleting must call
// this afterwards, or the buttons show the old state.
void AccountActions::sync() {
    m_logoutButton->setEnabled(!m_loggingOut);
    m_deleteButton->setEnabled(!m_deleting);
}

// Logout ----------------------------------------------------------------------------------------

QCoro::Task<> AccountActions::_logout() {
    QPointer<AccountActions> self(this);
    // The two tests cover different times: m_logoutSheet is set while the question is open,
    // m_loggingOut once it has been confirmed. With the flag alone, a second call could open a
    // second sheet before the user answers.
    if (m_loggingOut || m_logoutSheet)
        co_return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    const ProfileColors colors = profileColors(darkTheme());
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("logoutSheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 12, 24, 20);
    column->setSpacing(14);
    column->addWidget(sheetHandle(), 0, Qt::AlignHCenter);
    column->addWidget(roundBadge(QStringLiteral("logout"), kAmber), 0, Qt::AlignHCenter);
    auto *title = textLabel(QStringLiteral("Logout"), 20, colors.text, 700);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *question =
        textLabel(QStringLiteral("Are you sure you want to logout?"), 14, colors.muted);
    question->setAlignment(Qt::AlignCenter);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel =
        outlinedButton(QStringLiteral("Cancel"), kAccent, QStringLiteral("logoutCancel"));
    auto *confirm = filledButton(QStringLiteral("Logout"), kAmber, QStringLiteral("logoutConfirm"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);
    // The sheet is the context object here, so the connection ends with it and the captured
    // pointer is not used after its destruction.
    connect(cancel, &QPushButton::clicked, sheet, [sheet] { membership_ui::closePopup(sheet); });
    QPointer<QPushButton> cancelButton(cancel);
    QPointer<QPushButton> confirmButton(confirm);
    // The card is the context object, because the handler works on the card's flag and sync(); if
    // the card goes first, a click no longer reaches this code.
    connect(confirm, &QPushButton::clicked, this, [this, sheet, cancelButton, confirmButton] {
        if (m_loggingOut)
            return;
        // 1. busy; 2. the page caches go before the session does; 3. sign out (local first,
        // whatever the server answers); 4. the landing page alone, if the sheet is still open.
        m_loggingOut = true;
        sync();
        if (cancelButton)
            cancelButton->setEnabled(false);
        if (confirmButton) {
            confirmButton->setEnabled(false);
            BusySpinner::showInButton(confirmButton, true, QStringLiteral("Logout"));
        }
        UiCacheManager::clearAllInMemoryUiCaches();
        // Guarded pointers for the time after the sign-out, when the card, the sheet and the
        // navigator may each be gone independently of the others.
        QPointer<AccountActions> card(this);
        QPointer<QWidget> openSheet(sheet);
        QPointer<core::AppNavigator> navigator(core::AppNavigator::of(this));
        // The pointers are passed as parameters and not captured, because a coroutine keeps its
        // parameters in its own frame. Captures live in the lambda object, a temporary that is
        // destroyed at the end of this statement, while the coroutine is still waiting for the
        // sign-out.
        [](QPointer<AccountActions> card, QPointer<QWidget> openSheet,
           QPointer<core::AppNavigator> navigator) -> QCoro::Task<> {
            auto signOutTask = core::BackendClient::instance().auth().signOut();
            co_await signOutTask;
            if (openSheet) {
                membership_ui::closePopup(openSheet);
                if (navigator)
                    navigator->pushAndRemoveUntil(new WelcomeLandingPage, {},
                                                  core::removeEveryRoute());
            }
            // Runs whether or not the sheet was still open, so a card that outlives the sign-out
            // gets its logout button back.
            if (card) {
                card->m_loggingOut = false;
                card->sync();
            }
        }(card, openSheet, navigator);
    });
    m_logoutSheet = sheet;
    co_await nav->showBottomSheet(sheet);
    // Cleared by hand, since a QPointer turns null only when the widget is destroyed, which need
    // not have happened yet when the wait ends. A pointer left set would make the next logout
    // return at the top.
    if (self)
        m_logoutSheet.clear();
}

// Deletion --------------------------------------------------------------------------------------

QCoro::Task<> AccountActions::_showDeleteAccountConfirmation() {
    QPointer<AccountActions> self(this);
    core::BackendClient &client = core::BackendClient::instance();
    const std::optional<core::User> user = client.auth().currentUser();
    if (!user)
        co_return;
    std::optional<QJsonObject> row;
    try {
        core::PostgrestQuery query = client.from(QStringLiteral("users"));
        query.select(QStringLiteral("association_id, role_slug, first_name, last_name"))
            .eq(QStringLiteral("id"), user->id);
        row = co_await query.maybeSingle();
    } catch (const std::exception &e) {
        // Without the row the role is unknown, and so is whether an administrator would be left;
        // the flow stops here and does not go on to the confirmation.
        qDebug().noquote() << "Error reading the account: " + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self || !row)
        co_return;
    const QJsonValue association = row->value(QStringLiteral("association_id"));
    if (row->value(QStringLiteral("role_slug")).toString() == QLatin1String("assoc_admin") &&
        association.isString() && !association.toString().isEmpty()) {
        const QString associationId = association.toString();
        const int admins = co_await m_service.getAdminCount(associationId);
        if (!self)
            co_return;
        // The count includes the user. With 2 administrators one remains and the confirmation
        // follows; with 1 a successor must be appointed. A failed count arrives as 0 and also
        // takes the appointment path, so a failure does not let the last administrator skip it.
        if (admins <= 1) {
            co_await _showAdminAppointmentFlow(associationId);
            co_return;
        }
    }
    co_await _showDeleteConfirmationDialog();
}

// Lets the user pick successors, appoints them, logs each appointment and then goes on to the
// deletion confirmation. The association id is taken by value, so the coroutine has its own copy
// across the waits.
QCoro::Task<> AccountActions::_showAdminAppointmentFlow(QString associationId) {
    QPointer<AccountActions> self(this);
    const QList<QJsonObject> members = co_await m_service.fetchAssociationMembers(associationId);
    if (!self)
        co_return;
    const std::optional<core::User> actor = core::BackendClient::instance().auth().currentUser();
    const QString actorId = actor ? actor->id : QString();
    QString actorName;
    try {
        // Unlike _logActivity, this read passes its failure on. It is caught here, before a sheet
        // is open or a flag is set, so there is nothing to undo.
        actorName = co_await _getCurrentUserName();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error reading the account: " + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self)
        co_return;
    const QList<QJsonObject> eligible = eligibleMembers(members, actorId);
    // A failed member fetch comes back as an empty list and so ends here too, with the same
    // message and no deletion.
    if (eligible.isEmpty()) {
        showRedSnack(this,
                     QStringLiteral("No eligible members to appoint as admins. You cannot delete "
                                    "your account."),
                     QStringLiteral("noEligibleAdminsSnack"));
        co_return;
    }
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *sheet = new MemberSelectionSheet(eligible);
    const QVariant result = co_await nav->showBottomSheet(sheet);
    if (!self)
        co_return;
    // A sheet closed without a value gives an invalid QVariant, which converts to an empty list;
    // cancelling therefore leaves the flow before an appointment is made.
    const QStringList chosen = result.toStringList();
    if (chosen.isEmpty())
        co_return;
    // Set only now, so the delete button stays disabled through the appointments, their log
    // entries and the confirmation that follows.
    m_deleting = true;
    sync();
    bool failed = false;
    try {
        // Throws at the first failed appointment, which skips the log entries and the confirmation
        // below; they are reached only when the whole choice went through.
        co_await m_service.appointAdmins(associationId, chosen);
        if (actor) {
            // One entry per appointed member, in the eligible list's order.
            for (const QJsonObject &member : eligible) {
                if (!chosen.contains(member.value(QStringLiteral("id")).toString()))
                    continue;
                const QString name = fullName(member);
                auto logActivityTask = _logActivity(QStringLiteral("update"), associationId,
                                                    actorName + QStringLiteral(" appointed ") +
                                                        name + QStringLiteral(" as administrator"),
                                                    name, QStringLiteral("member_update"),
                                                    QStringLiteral("success"), actorId, actorName);
                co_await logActivityTask;
            }
        }
        if (self) {
            showGreenSnack(
                this,
                core::countOf(chosen.size(), QStringLiteral("member"), QStringLiteral("members")) +
                    QStringLiteral(" appointed as admin successfully!"),
                QStringLiteral("adminsAppointedSnack"), std::chrono::milliseconds(2000));
            co_await _showDeleteConfirmationDialog();
        }
    } catch (const std::exception &) {
        failed = true;
    }
    // The handler above only records the failure. The card is checked here once for both outcomes,
    // before the snack and the flag touch it.
    if (!self)
        co_return;
    if (failed)
        showRedSnack(this, QStringLiteral("Failed to appoint admins. Please try again."),
                     QStringLiteral("appointAdminsFailedSnack"));
    m_deleting = false;
    sync();
}

// Opens the typed confirmation and deletes on a true result; a sheet closed without a value
// converts to false. When the appointment flow calls this, m_deleting is already set, and both
// functions clear it on their way out, which does no harm.
QCoro::Task<> AccountActions::_showDeleteConfirmationDialog() {
    QPointer<AccountActions> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *sheet = new DeleteConfirmationSheet;
    const QVariant confirmed = co_await nav->showBottomSheet(sheet);
    if (!self || !confirmed.toBool())
        co_return;
    m_deleting = true;
    sync();
    co_await _deleteAccount();
    if (!self)
        co_return;
    m_deleting = false;
    sync();
}

QCoro::Task<> AccountActions::_deleteAccount() {
    QPointer<AccountActions> self(this);
    core::BackendClient &client = core::BackendClient::instance();
    const std::optional<core::User> user = client.auth().currentUser();
    if (!user)
        co_return;
    // Held as locals, since both are still needed after the waits below.
    const QString userId = user->id;
    const QString email = user->email;
    // Looked up before the first wait, while the card surely exists; the page change at the end
    // uses this pointer even if the card is gone by then. A card outside a navigator falls back to
    // the application-wide one.
    QPointer<core::AppNavigator> navigator(core::AppNavigator::of(this));
    if (!navigator)
        navigator = core::appNavigatorKey.currentState();
    std::optional<QString> failure;
    bool deleted = false;
    try {
        core::PostgrestQuery query = client.from(QStringLiteral("users"));
        query.select(QStringLiteral("first_name, last_name, association_id"))
            .eq(QStringLiteral("id"), userId);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        const QString name = row ? fullName(*row) : QString();
        const QJsonValue association =
            row ? row->value(QStringLiteral("association_id")) : QJsonValue();
        // The leave entry needs both an association and a name, and is written before the deletion
        // because the users row it draws on goes with the account. Without either of them the
        // deletion goes ahead unlogged.
        if (association.isString() && !association.toString().isEmpty() && !name.isEmpty()) {
            auto logActivityTask = _logActivity(QStringLiteral("leave"), association.toString(),
                                                name + QStringLiteral(" left the association"),
                                                name, QStringLiteral("member_leave"),
                                                QStringLiteral("warning"), userId, name);
            co_await logActivityTask;
        }
        co_await m_service.deleteUserAccount(userId, email);
        deleted = true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // On failure the session, the caches and the page stay as they are, and the user sees the
    // first line of the error.
    if (!deleted) {
        if (self && failure)
            showRedSnack(this, QStringLiteral("Failed to delete account: ") + firstLine(*failure),
                         QStringLiteral("deleteAccountFailedSnack"));
        co_return;
    }
    // The account is gone: whatever follows, the user ends on the farewell page, signed out.
    if (self)
        showGreenSnack(this, QStringLiteral("Account deleted successfully"),
                       QStringLiteral("accountDeletedSnack"), std::chrono::milliseconds(2000));
    // These last steps do not depend on the card: they use only the shared client and the guarded
    // navigator, so they also run when the card was destroyed during the deletion.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto signOutTask = client.auth().signOut();
    co_await signOutTask;
    if (navigator)
        navigator->pushAndRemoveUntil(new FarewellPage, {}, core::removeEveryRoute());
}

// Writes one row to activity_logs and swallows a std::exception after printing it, so a lost log
// entry does not turn a successful appointment into a failure or stop a deletion. The strings are
// taken by value to stay alive in the coroutine while the insert waits.
QCoro::Task<> AccountActions::_logActivity(QString action, QString associationId,
                                           QString description, QString entityName,
                                           QString iconType, QString severity, QString userId,
                                           QString userName) {
    try {
        const QJsonObject row{{QStringLiteral("association_id"), associationId},
                              {QStringLiteral("user_id"), userId},
                              {QStringLiteral("user_name"), userName},
                              {QStringLiteral("action"), action},
                              {QStringLiteral("entity_type"), QStringLiteral("member")},
                              {QStringLiteral("entity_id"), userId},
                              {QStringLiteral("entity_name"), entityName},
                              {QStringLiteral("description"), description},
                              {QStringLiteral("icon_type"), iconType},
                              {QStringLiteral("severity"), severity},
                              {QStringLiteral("created_at"), nowTimestampText()}};
        core::PostgrestQuery insert =
            core::BackendClient::instance().from(QStringLiteral("activity_logs"));
        insert.insert(row);
        co_await insert.execute();
        qCDebug(service_support::debugConsole).noquote() << "✅ Activity logged: " + description;
    } catch (const std::exception &e) {
        qDebug().noquote() << "❌ Failed to log activity: " + QString::fromUtf8(e.what());
    }
}

// Gives an empty string when nobody is signed in or the row is absent; a failed query is thrown to
// the caller.
QCoro::Task<QString> AccountActions::_getCurrentUserName() {
    core::BackendClient &client = core::BackendClient::instance();
    const std::optional<core::User> user = client.auth().currentUser();
    if (!user)
        co_return QString();
    core::PostgrestQuery query = client.from(QStringLiteral("users"));
    query.select(QStringLiteral("first_name, last_name")).eq(QStringLiteral("id"), user->id);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    co_return row ? fullName(*row) : QString();
}

} // namespace kelmar::profile
