/*
 * Shows the secretary's managed meetings as tiles and runs the actions behind each tile's menu.
 * MeetingManagement turns the dashboard data it is given into tiles; each tile holds its own copy
 * of one record and is not updated afterwards. Actions go through the create page or the meetings
 * service and then invalidate the shared dashboard provider, so new data comes from there and not
 * from edits to a tile. They are coroutines that can outlast their widget, so they either leave it
 * alone after a co_await or check a QPointer before using it again.
 */
#include "features/secretary/widgets/meeting_management.h"
#include "core/services/count_text.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::secretary {

using meetings::MeetingsRole;
using meetings::MeetingStatus;

namespace {

constexpr int kNarrowBelow = 768;
const QColor kViolet("#7C3AED");

// Touches no widget, so an action may call it after its tile or card has been destroyed.
void refreshSecretaryMeetings() {
    core::ProviderScope::root().invalidate(
        meetings::meetingsDashboardProvider(MeetingsRole::secretary));
}

// Rethrows the stored exception to get its type back. The first matching handler wins, so
// MeetingsException has to stay ahead of std::exception. The pointer must not be null; callers
// pass std::current_exception() from inside a catch block.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const meetings::MeetingsException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached only through catch (...), for something thrown that is neither of the types above.
    return QStringLiteral("Unknown error");
}

// A failure is red and stays 3000 ms, a success is violet and stays 2000 ms; the object names
// differ too, so tests can tell them apart. Callers check that the context widget still exists
// first.
void snack(QWidget *context, const QString &text, bool failed) {
    membership_ui::showColoredSnackBar(context, text, failed ? QColor("#EF4444") : kViolet,
                                       std::chrono::milliseconds(failed ? 3000 : 2000),
                                       failed ? QStringLiteral("meetingActionErrorSnack")
                                              : QStringLiteral("meetingActionSnack"));
}

} // namespace

std::pair<QString, QColor> meetingStatusPill(MeetingStatus status) {
    switch (status) {
    case MeetingStatus::draft:
        return {QStringLiteral("Planning"), QColor("#F59E0B")};
    case MeetingStatus::upcoming:
        return {QStringLiteral("Upcoming"), kViolet};
    case MeetingStatus::live:
        return {QStringLiteral("Scheduled"), QColor("#10B981")};
    case MeetingStatus::completed:
        return {QStringLiteral("Completed"), QColor("#6B7280")};
    case MeetingStatus::cancelled:
        return {QStringLiteral("Cancelled"), QColor("#EF4444")};
    }
    // The switch has no default, which lets a compiler warn when a new status is not handled. A
    // value outside the listed ones gets an empty label and an invalid colour.
    return {};
}

MeetingTile::MeetingTile(meetings::MeetingRecord meeting, QWidget *parent)
    : QFrame(parent)
    , m_meeting(std::move(meeting)) {
    setObjectName(QStringLiteral("meetingTile"));
    // Read once, so the tile keeps these colours until it is built again.
    const bool dark = core::AppTheme::current().palette().isDark();
    // The #meetingTile selector keeps the border and background off the child labels. Eight-digit
    // colours start with the alpha: 4D is 77 of 255, about 30 % opaque.
    setStyleSheet(QStringLiteral("QFrame#meetingTile{background:%1;border:1px solid %2;"
                                 "border-radius:12px;}")
                      .arg(dark ? "#0A0C10" : "#F8FAFF", dark ? "#4D2A2E35" : "#4DE5E7EB"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("event"), 20, kViolet));
    icon->setStyleSheet(QStringLiteral("background:#1A7C3AED;border-radius:10px;"));
    row->addWidget(icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *title = new QLabel(m_meeting.title, this);
    // Without this QLabel guesses the format, and a title typed as <b>Budget</b> would be drawn in
    // bold instead of as written.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size:13px;font-weight:500;color:%1;")
                             .arg(dark ? "#F5F7FA" : "#35134A"));
    auto *detail =
        new QLabel(core::AssociationTime::date(m_meeting.startAt) + QStringLiteral(" • ") +
                       core::AssociationTime::time(m_meeting.startAt) + QStringLiteral(" • ") +
                       core::countOf(m_meeting.participants.size(), QStringLiteral("participant"),
                                     QStringLiteral("participants")),
                   this);
    detail->setObjectName(QStringLiteral("meetingTileDetail"));
    detail->setStyleSheet(
        QStringLiteral("font-size:10px;color:%1;").arg(dark ? "#6B7280" : "#9CA3AF"));
    // Ignored drops the width the text asks for, so a long title is cut off at the label's edge
    // instead of widening the tile. Both labels get their width from the stretch of 1 given to the
    // text column, after the icon, pill and menu button have taken theirs.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(title);
    text->addWidget(detail);
    row->addLayout(text, 1);
    const auto [label, color] = meetingStatusPill(m_meeting.status);
    auto *pill = new QLabel(label, this);
    pill->setObjectName(QStringLiteral("meetingTileStatus"));
    // One colour serves as the text and, at alpha 26 of 255, as the background. For an upcoming
    // meeting #7C3AED gives rgba(124,58,237,26).
    pill->setStyleSheet(QStringLiteral("font-size:9px;color:%1;background:rgba(%2,%3,%4,26);"
                                       "border-radius:8px;padding:2px 6px;")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    row->addWidget(pill);
    auto *menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("meetingTileMenu"));
    menuButton->setIcon(core::MaterialIcons::icon(QStringLiteral("more_vert"),
                                                  QColor(dark ? "#9AA3B4" : "#5A6B7C")));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the button is made the menu's parent to have it
    // deleted along with the tile.
    auto *menu = new QMenu(menuButton);
    // The value is the key the two handlers below compare against; a label can be reworded freely,
    // but a changed value must be changed there as well.
    const struct {
        const char *value, *label, *icon, *color;
    } entries[] = {{"edit", "Edit Meeting", "edit", "#7C3AED"},
                   {"remind", "Send Reminder", "notifications", "#F59E0B"},
                   {"cancel", "Cancel Meeting", "cancel", "#EF4444"}};
    for (const auto &e : entries) {
        QAction *action = menu->addAction(
            core::MaterialIcons::icon(QLatin1String(e.icon), QColor(QLatin1String(e.color))),
            QLatin1String(e.label));
        action->setData(QLatin1String(e.value));
    }
    // A reminder still under way is not offered again.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Looked up at each opening because a tile can live through several reminders, and the
        // state it was built with would go stale.
        for (QAction *action : menu->actions())
            if (action->data().toString() == QLatin1String("remind"))
                action->setEnabled(!meetings::MeetingsService::isReminderUnderWay(m_meeting.id));
    });
    // The tasks returned here are dropped on purpose of the call: a QCoro task starts at once and
    // runs on to its end without its handle.
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        const QString value = action->data().toString();
        if (value == QLatin1String("edit"))
            edit();
        else if (value == QLatin1String("remind"))
            remind();
        else if (value == QLatin1String("cancel"))
            cancel();
    });
    menuButton->setMenu(menu);
    row->addWidget(menuButton);
}

// Opens the create page filled with this tile's record and refreshes once the push completes,
// whatever its result. No member is used after the co_await, so no QPointer is needed.
QCoro::Task<> MeetingTile::edit() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto pushTask =
        nav->push(new meetings::CreateMeetingPage(MeetingsRole::secretary, false, m_meeting));
    co_await pushTask;
    refreshSecretaryMeetings();
}

// Sends the reminder, then reports the outcome if the tile still exists. The failure text is kept
// in a local so that the message and the refresh can both depend on it after the try block.
QCoro::Task<> MeetingTile::remind() {
    QPointer<MeetingTile> self(this);
    // Copied because m_meeting goes away with the tile, which may be destroyed while the reminder
    // is being sent.
    const meetings::MeetingRecord meeting = m_meeting;
    std::optional<QString> failure;
    try {
        // Inside the try, so that a failure to obtain the service is reported like a failed send.
        const auto service = core::ProviderScope::root().read(meetings::meetingsServiceProvider);
        co_await service->sendReminder(meeting);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // Told before the refresh, which builds the card's tiles (this one too) again.
    if (self) {
        if (failure)
            snack(this, QStringLiteral("Unable to send reminder: ") + *failure, true);
        else
            snack(this, QStringLiteral("Reminder sent for ") + meeting.title, false);
    }
    // Done even when the tile is gone, since the reminder was sent all the same. After a failure
    // the dashboard data is left as it was.
    if (!failure)
        refreshSecretaryMeetings();
}

// Asks first, then sets the meeting's status to cancelled through the service. Without a navigator
// there is nowhere to ask, so nothing happens.
QCoro::Task<> MeetingTile::cancel() {
    QPointer<MeetingTile> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // Taken before the dialog opens, so the question, the update and the final message all speak
    // of the same meeting.
    const meetings::MeetingRecord meeting = m_meeting;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("cancelMeetingDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto *title = new QLabel(QStringLiteral("Cancel meeting?"), dialog);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    layout->addWidget(title);
    auto *line = new QLabel(QStringLiteral("This will notify participants that ") + meeting.title +
                                QStringLiteral(" has been cancelled."),
                            dialog);
    line->setWordWrap(true);
    layout->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *keep = new QPushButton(QStringLiteral("Keep meeting"), dialog);
    keep->setObjectName(QStringLiteral("keepMeetingButton"));
    keep->setFlat(true);
    auto *confirm = new QPushButton(QStringLiteral("Cancel meeting"), dialog);
    confirm->setObjectName(QStringLiteral("confirmCancelButton"));
    confirm->setStyleSheet(QStringLiteral("background:#7C3AED;color:white;border-radius:8px;"
                                          "padding:8px 14px;"));
    // Both buttons only close the dialog with an answer; the work itself follows below, once
    // showDialog() has returned that answer.
    QObject::connect(keep, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog, false); });
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog, true); });
    buttons->addWidget(keep);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    const QVariant answer = co_await nav->showDialog(dialog);
    // Only an explicit true continues. Keep meeting gives false, and an empty QVariant differs
    // from true as well. If the tile vanished while the dialog was open, no update is sent.
    if (!self || answer != QVariant(true))
        co_return;
    std::optional<QString> failure;
    try {
        const auto service = core::ProviderScope::root().read(meetings::meetingsServiceProvider);
        co_await service->updateMeetingStatus(meeting.id, MeetingStatus::cancelled);
        // Placed after the update inside the try, so it is skipped when the update throws.
        refreshSecretaryMeetings();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The tile may have been destroyed during the update, and the snack bar needs it as context.
    if (!self)
        co_return;
    if (failure)
        snack(this, QStringLiteral("Unable to cancel meeting: ") + *failure, true);
    else
        snack(this, meeting.title + QStringLiteral(" cancelled"), false);
}

MeetingManagement::MeetingManagement(std::function<void()> onInitialLoadComplete, QWidget *parent)
    : MeetingListCard(QStringLiteral("MeetingManagement"), MeetingsRole::secretary,
                      {QStringLiteral("Upcoming Meetings"),
                       QStringLiteral("No upcoming meetings yet."),
                       QStringLiteral("Unable to load meetings right now."), 12, false},
                      std::move(onInitialLoadComplete), parent) {
    auto *schedule = new QPushButton(QStringLiteral("Schedule Meeting"), this);
    schedule->setObjectName(QStringLiteral("scheduleMeeting"));
    schedule->setCursor(Qt::PointingHandCursor);
    schedule->setStyleSheet(
        QStringLiteral("background:transparent;color:#7C3AED;font-weight:600;border:none;"));
    connect(schedule, &QPushButton::clicked, this, [this] { _openCreatePage(); });
    // placeScheduleButton() dereferences m_schedule, so it must be set before the first call.
    m_schedule = schedule;
    placeScheduleButton();
    // Called at this level because a virtual call made during the base constructor would not yet
    // reach this class's rowsFor().
    render();
}

// Moves the one button between two layouts instead of keeping a copy in each. It runs on every
// resize, so it returns early when the button is already where it belongs; needless removing and
// adding would invalidate the layouts each time.
void MeetingManagement::placeScheduleButton() {
    // In the header from 768 px of window width, under the list below it.
    const bool narrow = window()->width() < kNarrowBelow;
    if (narrow && m_schedule->parentWidget() && footer()->indexOf(m_schedule) >= 0)
        return;
    if (!narrow && headerButtons()->indexOf(m_schedule) >= 0)
        return;
    // Removing a widget from a layout that does not hold it does nothing, so both are asked
    // without working out which one has it. The button itself is not deleted.
    headerButtons()->removeWidget(m_schedule);
    footer()->removeWidget(m_schedule);
    if (narrow) {
        footer()->addWidget(m_schedule, 0, Qt::AlignLeft);
    } else {
        headerButtons()->addWidget(m_schedule);
    }
}

// The window's width is looked at only when this card is resized, so this is what moves the button
// after construction.
void MeetingManagement::resizeEvent(QResizeEvent *event) {
    MeetingListCard::resizeEvent(event);
    placeScheduleButton();
}

// Like MeetingTile::edit(), but passes an empty value where that passes the record. It refreshes
// after the push even if nothing was created, and uses no member after the co_await.
QCoro::Task<> MeetingManagement::_openCreatePage() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto pushTask = nav->push(new meetings::CreateMeetingPage(MeetingsRole::secretary, false, {}));
    co_await pushTask;
    refreshSecretaryMeetings();
}

// managedMeetings() decides which meetings appear and in what order; this adds one tile for each.
// The card is made the parent so that the tiles have an owner before they are laid out, and each
// copies its record, so data need not outlive the call. With no managed meetings the list is
// empty.
QList<QWidget *> MeetingManagement::rowsFor(const meetings::MeetingsDashboardData &data) {
    QList<QWidget *> rows;
    for (const meetings::MeetingRecord &m : dashboards::managedMeetings(data.meetings))
        rows << new MeetingTile(m, this);
    return rows;
}

} // namespace kelmar::secretary
