/*
 * Shows the notices held by the notification controller as a list of row widgets and turns taps,
 * swipes and menu choices into backend actions. Data flows one way: the controller's state
 * changes, the watch calls sync(), and sync() matches the rows to the state by id. The actions run
 * as coroutines that ask the backend first and change the local state only after it has answered.
 * The page may be destroyed while they wait, so they hold a QPointer to it and test that before
 * touching members again. A tap goes on from marking the notice read to finding the viewer's role
 * and then the target.
 */
#include "features/messaging/pages/notifications_page.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/messaging/notifications/list_parts.h"
#include "features/messaging/notifications/notice_pages.h"
#include "features/messaging/notifications/notification_actions.h"
#include "features/messaging/notifications/notification_row.h"
#include "features/messaging/notifications/notifications_state.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace kelmar::messaging {

namespace {

constexpr std::chrono::milliseconds kSnackDuration{4000};

// Cancel answers no, "Delete All" yes; closing the dialog any other way counts as no.
QWidget *clearAllDialog(core::AppNavigator *nav) {
    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("clearAllDialog"));
    dialog->setMinimumWidth(400);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->addWidget(
        membership_ui::styledLabel(QStringLiteral("Clear All Notifications"),
                                   QStringLiteral("font-size:18px;font-weight:700;")));
    column->addWidget(membership_ui::styledLabel(
        QStringLiteral("Are you sure you want to delete all notifications? This action cannot be "
                       "undone."),
        QStringLiteral("font-size:14px;")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // The buttons hold the navigator through a QPointer, so a click after the navigator is gone
    // does nothing instead of calling a dead object.
    QPointer<core::AppNavigator> guard(nav);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("clearAllCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (guard)
            guard->pop(false);
    });
    auto *confirm = new QPushButton(QStringLiteral("Delete All"));
    confirm->setObjectName(QStringLiteral("clearAllConfirm"));
    confirm->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:#EF4444;font-weight:600;}"));
    QObject::connect(confirm, &QPushButton::clicked, dialog, [guard] {
        if (guard)
            guard->pop(true);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    return dialog;
}

} // namespace

NotificationsPage::NotificationsPage(QWidget *parent)
    : PagedListPage(QStringLiteral("NotificationsPage"), QStringLiteral("Notifications"),
                    QStringLiteral("notifications"),
                    emptyListView(QStringLiteral("notifications_none"),
                                  QStringLiteral("No notifications yet"),
                                  QStringLiteral("When you receive notifications, they will "
                                                 "appear here")),
                    parent)
    , m_menuButton(new QToolButton) {
    const QColor ink = core::AppTheme::current().palette().onSurface;
    m_menuButton->setObjectName(QStringLiteral("notificationsMenuButton"));
    m_menuButton->setIcon(core::MaterialIcons::icon(QStringLiteral("more_vert"), ink));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    // QToolButton::setMenu() does not take ownership, so the menu is parented to the button and is
    // destroyed with it.
    auto *menu = new QMenu(m_menuButton);
    QAction *markAllRead =
        menu->addAction(core::MaterialIcons::icon(QStringLiteral("done_all"), ink),
                        QStringLiteral("Mark all as read"));
    markAllRead->setObjectName(QStringLiteral("markAllReadAction"));
    QAction *deleteAll = menu->addAction(core::MaterialIcons::icon(QStringLiteral("delete"), ink),
                                         QStringLiteral("Delete all"));
    deleteAll->setObjectName(QStringLiteral("deleteAllAction"));
    m_menuButton->setMenu(menu);
    // The task object is dropped at once while the coroutine runs on, so _markAllAsRead() has to
    // check for itself that the page still exists.
    connect(markAllRead, &QAction::triggered, this, [this] {
        auto task = _markAllAsRead();
        Q_UNUSED(task);
    });
    connect(deleteAll, &QAction::triggered, this, [this] {
        auto task = _deleteAllNotifications();
        Q_UNUSED(task);
    });
    appBarLayout()->addWidget(m_menuButton);

    // The watch covers later changes only as they come; the direct sync() below draws what the
    // state already holds. Both need m_menuButton, so they come last.
    m_watch = core::ProviderScope::root().watch(notificationsProvider, this, [this] { sync(); });
    sync();
}

NotificationsPage::~NotificationsPage() = default;

// Looks the controller up afresh on each call, so the coroutines need not keep a reference to it
// across a co_await.
NotificationsController &NotificationsPage::controller() const {
    return core::ProviderScope::root().read(notificationsProvider);
}

QCoro::Task<> NotificationsPage::refreshManually() {
    return controller().refreshManually();
}

// The first opening loads the list; once the state is initialized, a later opening keeps the rows
// on screen and refreshes behind them.
void NotificationsPage::openState() {
    NotificationsController &c = controller();
    runQuietly(c.state().initialized ? c.refreshInBackground() : c.ensureLoaded());
}

// Scrolling can report the end repeatedly, so a further page is asked for only when none is on its
// way and the state says there is more.
void NotificationsPage::nearEnd() {
    const NotificationsState &state = controller().state();
    if (!state.isLoadingMore && state.hasMore)
        runQuietly(controller().loadMore());
}

// Reuses the row widget of an id that is still listed, creates rows for new ids and drops the
// rest. With rows A, B, C and items C, A, D, the rows C and A are taken from m_rows and updated, D
// is created, and B is left over and deleted. The layout then gets C at 0, finds A already at 1,
// and gets D at 2.
void NotificationsPage::sync() {
    const NotificationsState &state = controller().state();
    m_menuButton->setVisible(!state.items.isEmpty());
    showBody(state.items.isEmpty(), state.isInitialLoading, state.isLoadingMore);

    QHash<QString, NotificationRow *> kept;
    QList<NotificationRow *> ordered;
    for (const QJsonObject &item : state.items) {
        const QString id = textOf(item.value(QStringLiteral("id")));
        // One id has one row: a repeated id is skipped, so the first item with it wins and no
        // widget is placed twice.
        if (kept.contains(id))
            continue;
        // take() removes the row from m_rows, so whatever remains there after the loop belongs to
        // notices no longer in the state.
        NotificationRow *row = m_rows.take(id);
        if (row) {
            row->setRow(item);
        } else {
            row = new NotificationRow(item);
            // The coroutine receives the row's data by value, because sync() may delete the widget
            // while the backend call is still waiting.
            connect(row, &NotificationRow::tapped, this, [this, row] {
                auto task = _markAsRead(row->row());
                Q_UNUSED(task);
            });
            connect(row, &NotificationRow::swipedAway, this, [this, row] {
                auto task = _deleteNotification(row->id());
                Q_UNUSED(task);
            });
        }
        kept.insert(id, row);
        ordered << row;
    }
    // Deletion is deferred to the event loop, so a row whose own signal led to this sync() is not
    // destroyed while it is still emitting.
    for (NotificationRow *gone : std::as_const(m_rows))
        gone->deleteLater();
    m_rows = kept;
    // Only misplaced rows are moved. Inserting a widget that is already in the layout takes it
    // from its old position first, so it is not listed twice.
    for (int i = 0; i < ordered.size(); ++i)
        if (listLayout()->indexOf(ordered[i]) != i)
            listLayout()->insertWidget(i, ordered[i]);
}

void NotificationsPage::showError(const QString &text) {
    membership_ui::showColoredSnackBar(this, text, membership_ui::kRed, kSnackDuration,
                                       QStringLiteral("notificationErrorSnack"));
}

// Takes charge of `page`: a null page is ignored, and with no navigator to push it to, the page is
// deleted here because nothing else would free it.
void NotificationsPage::open(QWidget *page) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!page)
        return;
    if (!nav) {
        delete page;
        return;
    }
    auto pushed = nav->push(page);
    Q_UNUSED(pushed);
}

QCoro::Task<> NotificationsPage::_markAllAsRead() {
    QPointer<NotificationsPage> self(this);
    QCoro::Task<> marking = notificationActions().markAllAsRead();
    // The local state changes only after this await. If it throws, the lines below are skipped and
    // the rows stay unread.
    co_await marking;
    if (self)
        controller().markAllReadLocal();
}

QCoro::Task<> NotificationsPage::_deleteAllNotifications() {
    QPointer<NotificationsPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QCoro::Task<QVariant> asking = nav->showDialog(clearAllDialog(nav));
    const QVariant answer = co_await asking;
    // A dialog closed without a button gives an invalid QVariant, which converts to false and ends
    // here like Cancel.
    if (!self || answer.toBool() != true)
        co_return;
    QCoro::Task<> deleting = notificationActions().deleteAllNotifications();
    co_await deleting;
    if (self)
        controller().clearAllLocal();
}

// Hides the row at once and settles the outcome later: a refusal brings the row back, while
// success removes the id from the state and leaves the widget to sync().
QCoro::Task<> NotificationsPage::_deleteNotification(QString id) {
    QPointer<NotificationsPage> self(this);
    if (NotificationRow *row = m_rows.value(id))
        row->hide();
    QCoro::Task<std::optional<QString>> deleting = notificationActions().deleteNotification(id);
    const std::optional<QString> failure = co_await deleting;
    if (!self)
        co_return;
    if (failure) {
        // The row is looked up again because a sync() during the wait may have removed it; value()
        // then gives null and only the error is shown.
        if (NotificationRow *row = m_rows.value(id)) {
            row->restore();
            row->show();
        }
        showError(QStringLiteral("Could not delete notification: ") + *failure);
        co_return;
    }
    controller().removeById(id);
}

QCoro::Task<> NotificationsPage::_markAsRead(QJsonObject row) {
    // Only a real JSON true counts as read. A missing field, null or the number 1 is treated as
    // unread and goes on to the backend.
    if (row.value(QStringLiteral("is_read")) == QJsonValue(true))
        co_return;
    QPointer<NotificationsPage> self(this);
    const QString id = textOf(row.value(QStringLiteral("id")));
    QCoro::Task<std::optional<QString>> marking = notificationActions().markAsRead(id);
    const std::optional<QString> failure = co_await marking;
    if (!self)
        co_return;
    // A refusal leaves the local state untouched, so the row still looks unread, but the tap goes
    // on to its target in both cases.
    if (failure)
        showError(QStringLiteral("Could not mark notification as read: ") + *failure);
    else
        controller().markAsReadLocal(id);
    QCoro::Task<> routing = _handleNotificationTap(row);
    co_await routing;
}

// Never fails: an exception while reading the slug yields the member role, so a tap can still be
// routed.
QCoro::Task<ViewerRole> NotificationsPage::_resolveCurrentRole() {
    try {
        QCoro::Task<std::optional<QString>> reading = notificationActions().roleSlug();
        const std::optional<QString> slug = co_await reading;
        co_return viewerRoleFromSlug(slug);
    } catch (...) {
        co_return ViewerRole::member;
    }
}

QCoro::Task<> NotificationsPage::_handleNotificationTap(QJsonObject row) {
    QPointer<NotificationsPage> self(this);
    QCoro::Task<ViewerRole> resolving = _resolveCurrentRole();
    const ViewerRole role = co_await resolving;
    if (!self)
        co_return;
    const NoticeTarget target = noticeTarget(row);
    if (target.kind == NoticeTarget::Kind::Snack) {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->showSnackBarMessage(target.text, kSnackDuration);
        co_return;
    }
    // This kind has no page to open; its text, if there is one, goes to the debug log.
    if (target.kind == NoticeTarget::Kind::None) {
        if (!target.text.isEmpty())
            qCDebug(service_support::debugConsole).noquote()
                << QStringLiteral("Navigate to: ") + target.text;
        co_return;
    }
    open(noticePageFactories().build(target, role));
}

} // namespace kelmar::messaging
