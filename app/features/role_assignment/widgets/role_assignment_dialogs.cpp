/*
 * Builds the two dialogs that change a member's leadership role, and turns a failed assignment
 * into text for the user. Each open function assembles its widgets, makes a shared ConfirmState
 * and a `redraw` closure over both, and awaits `present`, which shows the panel as a page or a
 * dialog. A click on the confirm button starts `confirmAssignment`, which calls the service,
 * writes the outcome into the state and redraws, then closes the panel with true on success. State
 * changes must be followed by `redraw` to become visible, and anything that resumes after an await
 * must first check that the panel is still shown.
 */
#include "features/role_assignment/widgets/role_assignment_dialogs.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/platform/clock.h"
#include "core/providers/future_provider.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/busy_spinner.h"
#include "features/role_assignment/providers/leadership_providers.h"
#include "features/role_assignment/services/role_assignment_service.h"
#include "features/role_assignment/widgets/role_assignment_widgets.h"
#include "features/shared/widgets/membership_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelmar::role_assignment {

namespace {

// Makes a message label that starts empty and hidden. An invalid colour, such as `QColor()`, falls
// back to the palette's text colour. Plain text format matters because member names and error
// messages end up here, and markup in them must appear literally.
QLabel *line(const QString &name, const QColor &color, bool bold) {
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:%1;%2")
                         .arg(color.isValid() ? color.name() : QStringLiteral("palette(text)"),
                              bold ? QStringLiteral("font-weight:700;") : QString()));
    // An explicit hide survives the parent being shown, so an unused line takes no room in the
    // layout until `setLine` gives it text.
    l->hide();
    return l;
}

// Empty text hides the label, so callers clear a line by passing an empty string. Put the label in
// its parent's layout before calling this, since making a parentless widget visible opens it as a
// window of its own.
void setLine(QLabel *l, const QString &text) {
    l->setText(text);
    l->setVisible(!text.isEmpty());
}

// Two conditions, because the QPointer turns null only once the widget is destroyed, while a panel
// that still exists may already have left its route.
bool stillShown(const QPointer<QWidget> &panel) {
    return panel && core::Route::of(panel) != nullptr;
}

// The filled look also sets a paler background for the disabled state, which the confirm buttons
// use while they are blocked or busy. In the outlined look one `arg` call fills both places marked
// %1.
void styleButton(QPushButton *b, bool filledLook) {
    const QColor a = leadership_colors::accent;
    b->setStyleSheet(filledLook
                         ? QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                          "border-radius:10px;padding:8px 16px;"
                                          "font-weight:600;}QPushButton:disabled{"
                                          "background:%2;}")
                               .arg(a.name(), a.lighter(140).name())
                         : QStringLiteral("QPushButton{border:1px solid %1;color:%1;"
                                          "border-radius:10px;padding:8px 16px;"
                                          "background:transparent;}")
                               .arg(a.name()));
}

// The state one dialog keeps while it is open.
struct ConfirmState {
    // True from the click until just before the panel closes, or until a failure is shown. It
    // disables the confirm button and makes the click handlers return early.
    bool busy = false;
    QString error;
    QString success;
};

// The shared confirm step. `redraw` brings the dialog in line with `state`.
QCoro::Task<> confirmAssignment(QPointer<QWidget> panel, std::shared_ptr<ConfirmState> state,
                                std::function<void()> redraw, LeadershipRole expected,
                                QString memberId, QString memberName, LeadershipRole role,
                                LeadershipSuitability suitability,
                                LeadershipAssignmentSource source) {
    // A QCoro task starts running as soon as it is called, so busy is already set when the click
    // handler returns and a second click finds it. Clearing both messages removes the error of an
    // earlier attempt before the retry.
    state->busy = true;
    state->error.clear();
    state->success.clear();
    redraw();
    // The shared pointer is held in the coroutine frame, which keeps the service alive across the
    // await.
    const std::shared_ptr<RoleAssignmentService> service =
        core::ProviderScope::root().read(roleAssignmentServiceProvider);
    // The exception is kept rather than handled in the catch block, so success and failure both
    // pass the same check that the panel is still shown before the state is touched.
    std::exception_ptr failure;
    try {
        co_await service->assignRole(expected, memberId, role, suitability, source);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillShown(panel))
        co_return;
    if (failure) {
        state->error = leadershipFailureText(failure);
        // Clearing busy before the redraw enables the button again, so the user can retry with the
        // error still on screen.
        state->busy = false;
        redraw();
        co_return;
    }
    // Busy stays true here on purpose of the flow: during the closing delay the success line is
    // visible and the confirm button cannot start a second assignment.
    state->success = memberName + QStringLiteral(" is now ") + labelOf(role) + QStringLiteral(".");
    redraw();
    auto sleepTask = platform::clock().sleep(leadershipCloseDelay);
    co_await sleepTask;
    // The user can close the panel during the delay, so the check is repeated; without it
    // `closePopup` could be called for a panel that is already gone.
    if (!stillShown(panel))
        co_return;
    state->busy = false;
    membership_ui::closePopup(panel, true);
}

// A dialog of `width` over the pages, or a whole-window page with a top bar when `fullScreen`.
QCoro::Task<QVariant> present(QWidget *context, QWidget *panel, QWidget *body, QWidget *buttons,
                              const QString &title, bool fullScreen, int width,
                              const QString &closeName) {
    // Without a navigator nothing is shown and the result is an invalid QVariant, which both
    // callers read as "not assigned".
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return QVariant();
    auto *col = new QVBoxLayout(panel);
    if (fullScreen) {
        auto *bar = new QHBoxLayout;
        auto *close = new QToolButton;
        close->setObjectName(closeName);
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        QObject::connect(close, &QToolButton::clicked, panel,
                         [panel] { membership_ui::closePopup(panel, false); });
        bar->addWidget(close);
        auto *t = new QLabel(title);
        t->setObjectName(QStringLiteral("leadershipDialogTitle"));
        t->setTextFormat(Qt::PlainText);
        t->setStyleSheet(QStringLiteral("font-size:15pt;font-weight:800;"));
        bar->addWidget(t, 1);
        col->addLayout(bar);
        // Only the body scrolls. The buttons are added to the outer column below the scroll area,
        // so they stay in view however long the body gets.
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(body);
        col->addWidget(scroll, 1);
        col->addWidget(buttons);
        panel->setProperty("fullWindow", true);
        // The panel is not used after this await, as it may no longer exist when the navigator
        // hands back the result.
        const QVariant result = co_await nav->push(panel);
        co_return result;
    }
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("leadershipDialogTitle"));
    t->setTextFormat(Qt::PlainText);
    t->setStyleSheet(QStringLiteral("font-size:15pt;font-weight:800;"));
    col->addWidget(t);
    body->setFixedWidth(width);
    col->addWidget(body);
    col->addWidget(buttons);
    panel->setProperty("fullWindow", false);
    const QVariant result = co_await nav->showDialog(panel);
    co_return result;
}

} // namespace

// A RoleAssignmentException already carries a sentence for the user and is returned unchanged.
// Other exceptions are described generically, and a null pointer gives an empty string, which
// hides the error line.
QString leadershipFailureText(const std::exception_ptr &error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const RoleAssignmentException &e) {
        return e.message();
    } catch (...) {
    }
    QString text = core::detail::describeException(error);
    // Drops the first "Exception: " from the description; the 11 is the length of that text
    // including the space. "Exception: Timed out" becomes "Timed out".
    const int at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// Lets the user pick both the role and the assignment flow, and returns true only when the panel
// was closed after a successful assignment. The dashboard is a snapshot: the administrator count
// and current holders shown here are not refreshed while the dialog is open.
QCoro::Task<bool> openAssignRoleDialog(QWidget *context, LeadershipDashboardData dashboard,
                                       LeadershipMemberRecord member, QString viewerId) {
    // The layout is chosen once, at opening, and resizing the window later does not change it. A
    // null context selects the dialog form.
    const bool fullScreen =
        context && context->window() && context->window()->width() < assignDialogFullScreenWidth;
    // Testing `fullScreen` first also guards the pointers, since it can be true only when context
    // and its window are non-null.
    const bool compactLabel =
        fullScreen && context->window()->width() < confirmDialogFullScreenWidth;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("leadershipAssignDialog"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    auto *name = new QLabel(member.fullName);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:800;"));
    col->addWidget(name);
    auto *roleBox = new QComboBox;
    roleBox->setObjectName(QStringLiteral("assignNewRole"));
    for (LeadershipRole r : allLeadershipRoles())
        roleBox->addItem(labelOf(r), int(r));
    auto *flowBox = new QComboBox;
    flowBox->setObjectName(QStringLiteral("assignFlow"));
    for (LeadershipAssignmentSource s : allLeadershipAssignmentSources())
        flowBox->addItem(labelOf(s), int(s));
    col->addWidget(new QLabel(QStringLiteral("New role")));
    col->addWidget(roleBox);
    col->addWidget(new QLabel(QStringLiteral("Assignment flow")));
    col->addWidget(flowBox);
    QLabel *info = line(QStringLiteral("assignInfoLine"), QColor(), false);
    QLabel *selfLine = line(QStringLiteral("assignSelfLine"), QColor(), true);
    QLabel *replacement =
        line(QStringLiteral("assignReplacementLine"), leadership_colors::red, true);
    QLabel *error = line(QStringLiteral("assignError"), leadership_colors::red, true);
    QLabel *success = line(QStringLiteral("assignSuccess"), leadership_colors::green, true);
    for (QLabel *l : {info, selfLine, replacement, error, success})
        col->addWidget(l);
    col->addStretch(1);
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("assignCancel"));
    auto *confirm = new QPushButton;
    confirm->setObjectName(QStringLiteral("assignConfirm"));
    styleButton(cancel, false);
    styleButton(confirm, true);
    if (fullScreen) {
        row->addWidget(cancel, 1);
        row->addWidget(confirm, 1);
    } else {
        row->addStretch(1);
        row->addWidget(cancel);
        row->addWidget(confirm);
    }

    // Starts on the role the member suits best. If that is plain member, the current role is
    // preselected instead. For an administrator whose best match is member, the dialog therefore
    // opens on administrator with the button reading "Already assigned" and disabled.
    LeadershipRole initial = member.bestSuitability().role;
    if (initial == LeadershipRole::member)
        initial = member.currentRole;
    // Uses the enum value as a row index, so `allLeadershipRoles()` has to list the roles in enum
    // order starting at 0.
    roleBox->setCurrentIndex(int(initial));
    auto state = std::make_shared<ConfirmState>();
    // Counts the member being edited too if they are an active administrator, which is why the
    // test in `redraw` is for fewer than 2 and not for 0.
    int activeAdmins = 0;
    for (const LeadershipMemberRecord &m : std::as_const(dashboard.members))
        if (m.currentRole == LeadershipRole::assocAdmin && m.isActive)
            ++activeAdmins;
    QPointer<QWidget> guard(panel);
    const auto selected = [roleBox] {
        return LeadershipRole(roleBox->currentData().toInt());
    };
    // Recomputes every line and the button from the selected role and the shared state. It
    // captures by value, so copies held by the coroutine own their data, but the label and button
    // pointers are valid only while the panel lives; hence the guard comes first.
    const std::function<void()> redraw = [=] {
        if (!guard)
            return;
        const LeadershipRole role = selected();
        const bool holds = member.currentRole == role;
        const bool self = member.id == viewerId && role != LeadershipRole::assocAdmin;
        // Applies when viewers move themselves to a role other than administrator. With one active
        // administrator the change is blocked and the warning is red; with two it is allowed and
        // the warning is amber.
        const bool blocked = self && activeAdmins < 2;
        // Finds the first other member with the selected role, active or not. The pointer refers
        // into the captured dashboard and is used only within this call.
        const LeadershipMemberRecord *holder = nullptr;
        for (const LeadershipMemberRecord &m : std::as_const(dashboard.members))
            if (m.id != member.id && m.currentRole == role) {
                holder = &m;
                break;
            }
        // Blocked is tested before holds, here and in the button text below, because both can be
        // true at once and the handoff message must win.
        if (blocked)
            setLine(info, QStringLiteral("You are currently the only active association "
                                         "administrator. First appoint another member as "
                                         "Association Administrator, then return here to change "
                                         "your own role."));
        else if (holds)
            setLine(info, member.fullName + QStringLiteral(" already holds the ") + labelOf(role) +
                              QStringLiteral(" role. Choose a different role to continue."));
        else
            setLine(info, member.suitabilityFor(role).summary);
        if (self) {
            selfLine->setStyleSheet(
                QStringLiteral("color:%1;font-weight:700;")
                    .arg((blocked ? leadership_colors::red : leadership_colors::amber).name()));
            setLine(selfLine,
                    blocked ? QStringLiteral("Confirm Assignment is disabled for your protection "
                                             "until another active Association Administrator "
                                             "exists.")
                            : QStringLiteral("Another active Association Administrator is already "
                                             "onboard, so this self-role change can proceed "
                                             "carefully."));
        } else {
            setLine(selfLine, {});
        }
        // Plain member is left out, since sharing that role replaces nobody. The line is only a
        // warning and does not disable the button.
        setLine(replacement, holder && role != LeadershipRole::member
                                 ? holder->fullName + QStringLiteral(" is already serving as ") +
                                       labelOf(role) +
                                       QStringLiteral(". You can still continue, but review the "
                                                      "leadership replacement impact carefully.")
                                 : QString());
        setLine(error, state->error);
        setLine(success, state->success);
        const QString text = blocked        ? QStringLiteral("Admin handoff required")
                             : holds        ? QStringLiteral("Already assigned")
                             : compactLabel ? QStringLiteral("Confirm")
                                            : QStringLiteral("Confirm assignment");
        BusySpinner::showInButton(confirm, state->busy, text);
        confirm->setEnabled(!blocked && !holds && !state->busy);
    };
    // Connected after the initial `setCurrentIndex`, so that call does not trigger a redraw. The
    // flow box needs no connection, as its value is read only on confirm.
    QObject::connect(roleBox, &QComboBox::currentIndexChanged, panel, [redraw] { redraw(); });
    QObject::connect(cancel, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel, false); });
    QObject::connect(confirm, &QPushButton::clicked, panel, [=] {
        if (state->busy)
            return;
        const LeadershipRole role = selected();
        // Passes the role from the loaded record as the expected one, which lets the service
        // refuse the change if the stored role has moved on since. Role and flow are read at the
        // click, so later changes in the boxes do not affect a running assignment.
        confirmAssignment(guard, state, redraw, member.currentRole, member.id, member.fullName,
                          role, member.suitabilityFor(role),
                          LeadershipAssignmentSource(flowBox->currentData().toInt()));
    });
    // The first call gives the confirm button its text and fills the lines for the preselected
    // role; the button is blank until then.
    redraw();
    auto presentTask =
        present(context, panel, body, buttons, QStringLiteral("Assign leadership role"), fullScreen,
                460, QStringLiteral("assignClose"));
    const QVariant result = co_await presentTask;
    co_return result.isValid() && result.toBool();
}

// The short form for a role that is already chosen. It receives no dashboard, so it cannot count
// administrators or spot the current holder: it only words the prompt as a warning for a
// self-change and leaves refusals to `assignRole`, whose message appears in the error line.
QCoro::Task<bool> openConfirmRoleDialog(QWidget *context, LeadershipMemberRecord member,
                                        LeadershipRole role, QString viewerId) {
    const bool fullScreen =
        context && context->window() && context->window()->width() < confirmDialogFullScreenWidth;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("leadershipConfirmDialog"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    const bool self = member.id == viewerId && role != LeadershipRole::assocAdmin;
    auto *prompt = new QLabel(
        self ? QStringLiteral("You are changing your own role to ") + labelOf(role) +
                   QStringLiteral(". If you are the only active association administrator, first "
                                  "appoint another member as Association Administrator so the "
                                  "association does not lose platform management access.")
             : QStringLiteral("Assign ") + member.fullName + QStringLiteral(" to ") +
                   labelOf(role) + QStringLiteral("?"));
    prompt->setObjectName(QStringLiteral("confirmPrompt"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    col->addWidget(prompt);
    QLabel *error = line(QStringLiteral("confirmError"), leadership_colors::red, false);
    QLabel *success = line(QStringLiteral("confirmSuccess"), leadership_colors::green, false);
    col->addWidget(error);
    col->addWidget(success);
    col->addStretch(1);
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto *confirm = new QPushButton(QStringLiteral("Confirm"));
    confirm->setObjectName(QStringLiteral("confirmConfirm"));
    styleButton(cancel, false);
    styleButton(confirm, true);
    if (fullScreen) {
        row->addWidget(cancel, 1);
        row->addWidget(confirm, 1);
    } else {
        row->addStretch(1);
        row->addWidget(cancel);
        row->addWidget(confirm);
    }
    auto state = std::make_shared<ConfirmState>();
    QPointer<QWidget> guard(panel);
    // Only the state can change here, since role and prompt are fixed at opening, so the button
    // depends on busy alone.
    const std::function<void()> redraw = [=] {
        if (!guard)
            return;
        setLine(error, state->error);
        setLine(success, state->success);
        BusySpinner::showInButton(confirm, state->busy, QStringLiteral("Confirm"));
        confirm->setEnabled(!state->busy);
    };
    QObject::connect(cancel, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel, false); });
    QObject::connect(confirm, &QPushButton::clicked, panel, [=] {
        if (state->busy)
            return;
        // The source is fixed to recommendation because this dialog offers no flow choice.
        confirmAssignment(guard, state, redraw, member.currentRole, member.id, member.fullName,
                          role, member.suitabilityFor(role),
                          LeadershipAssignmentSource::recommendation);
    });
    redraw();
    auto presentTask =
        present(context, panel, body, buttons, QStringLiteral("Confirm role assignment"),
                fullScreen, 460, QStringLiteral("confirmClose"));
    const QVariant result = co_await presentTask;
    // Cancel and the close button pass false, and an invalid result also counts as false, so
    // callers can treat true as "the role was changed".
    co_return result.isValid() && result.toBool();
}

} // namespace kelmar::role_assignment
