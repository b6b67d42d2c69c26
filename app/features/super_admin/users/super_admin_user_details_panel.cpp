/*
 * Shows one user's details from a watched provider and runs the moderation actions started there.
 * A change of the provider leads to sync(), which empties the layout and puts in a failure card, a
 * busy bar or, through build(), all the sections. The action buttons start coroutines that ask for
 * a reason or a notice, call SuperAdminUserService and then run the refresh callback given by the
 * owner. A dialog or a request can outlast the panel, so the coroutines work with guarded pointers
 * and local copies once they have been suspended.
 */
#include "features/super_admin/users/super_admin_user_details_panel.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/users/super_admin_user_service.h"
#include "features/super_admin/users/super_admin_users_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kelmar::super_admin {

using namespace users_ui;

UserDetailsPanel::UserDetailsPanel(QString userId, bool compact, QWidget *host,
                                   std::function<void()> refresh, QNetworkAccessManager *network)
    : m_host(host)
    , m_userId(std::move(userId))
    , m_compact(compact)
    , m_refresh(std::move(refresh))
    , m_network(network) {
    setObjectName(QStringLiteral("userDetails"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The layout must exist before this point, because sync() fills it.
    m_watch = core::ProviderScope::root().watch(superAdminUserDetailsProvider(m_userId), this,
                                                [this] { sync(); });
    // Fills the panel from the state the provider holds now, without waiting for its next change.
    sync();
}

// Asks for a reason, sends the new status, then refreshes. The user and status come by value
// because the coroutine's frame must own them: a reference could dangle once the caller has
// returned at the first suspension.
QCoro::Task<> UserDetailsPanel::_status(SuperAdminUserSummary user, QString status) {
    QPointer<UserDetailsPanel> self(this);
    const QString title = QStringLiteral("Confirm ") + user_read::humanize(status);
    const QString hint = QStringLiteral("Reason required for Super Admin audit history");
    const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
    // The panel may have gone while the dialog was open, so `self` is tested first. A cancelled
    // dialog or a reason of blanks only ends the action without a request; a reason that passes is
    // sent as typed, untrimmed.
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    // Copied before the request, since the panel may be destroyed while it is awaited. After that
    // await no member may be touched, only these locals.
    const std::function<void()> refresh = m_refresh;
    const QPointer<QWidget> page = m_host;
    try {
        const SuperAdminUserService service;
        co_await service.updateUserStatus(*reason, status, user.id);
        // Inside the try block, so an exception thrown by the callback would be reported as a
        // failed update too.
        if (refresh)
            refresh();
        if (page)
            snack(page, QStringLiteral("User status updated."));
    } catch (...) {
        if (page)
            snack(page,
                  QStringLiteral("Unable to update user: ") + errorText(std::current_exception()));
    }
}

// Follows the same steps and lifetime rules as _status(). A success shows no snack bar here: the
// refresh is the only sign of it, while a failure is reported.
QCoro::Task<> UserDetailsPanel::_verify(SuperAdminUserSummary user, bool verified) {
    QPointer<UserDetailsPanel> self(this);
    const QString title =
        verified ? QStringLiteral("Verify user") : QStringLiteral("Unverify user");
    const QString hint = QStringLiteral("Short reason for audit history");
    const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    const std::function<void()> refresh = m_refresh;
    const QPointer<QWidget> page = m_host;
    try {
        const SuperAdminUserService service;
        co_await service.setUserVerification(*reason, user.id, verified);
        if (refresh)
            refresh();
    } catch (...) {
        if (page)
            snack(page,
                  QStringLiteral("Unable to update user: ") + errorText(std::current_exception()));
    }
}

// Sends a notice under the same lifetime rules as _status(). Only a cancelled dialog is turned
// away here; the texts themselves are not checked for being empty.
QCoro::Task<> UserDetailsPanel::_notice(SuperAdminUserSummary user) {
    QPointer<UserDetailsPanel> self(this);
    const std::optional<std::pair<QString, QString>> notice = co_await _noticeDialog(this);
    if (!self || !notice)
        co_return;
    const std::function<void()> refresh = m_refresh;
    const QPointer<QWidget> page = m_host;
    try {
        const SuperAdminUserService service;
        // The service takes the pair's second text before its first. Both are QString, so the
        // compiler would not notice a swap.
        co_await service.sendPlatformNotice(notice->second, notice->first, user.id);
        if (refresh)
            refresh();
        if (page)
            snack(page, QStringLiteral("Notice sent."));
    } catch (...) {
        if (page)
            snack(page,
                  QStringLiteral("Unable to send notice: ") + errorText(std::current_exception()));
    }
}

void UserDetailsPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Moves the buttons only when the column count changes, not on each resize: 619 pixels give
    // two columns, 620 give three. m_actions is null while the loading or failure card is shown,
    // and then there is nothing to arrange.
    const int perRow = width() >= 620 ? 3 : 2;
    if (m_actions && perRow != m_actionsPerRow)
        layoutActions(perRow);
}

void UserDetailsPanel::sync() {
    const core::AsyncValue<SuperAdminUserDetails> &state =
        core::ProviderScope::root().read(superAdminUserDetailsProvider(m_userId));
    // takeAt() hands the item over, so it is deleted here, but that does not delete its widget.
    // The widget goes through deleteLater() so that a button whose click led here is not destroyed
    // inside its own signal.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These point into the widgets just given up. Clearing them keeps resizeEvent() from arranging
    // dying buttons; m_actionGrid is not reset, so m_actions is the pointer to test before using
    // it.
    m_actions = nullptr;
    m_actionButtons.clear();
    // An error counts only once no load is running, so a retry in progress falls through to the
    // busy bar or to a value still held. A settled error hides even a value that is still there.
    if (state.hasError() && !state.isLoading()) {
        // The retry callback captures a copy of the id rather than the panel, so it does not
        // depend on the panel's lifetime.
        const QString id = m_userId;
        m_layout->addWidget(failurePanel(
            QStringLiteral("detailsFailure"), QStringLiteral("Unable to load user intelligence."),
            state.error(), QStringLiteral("detailsRetry"),
            [id] { core::ProviderScope::root().invalidate(superAdminUserDetailsProvider(id)); }));
        return;
    }
    if (!state.hasValue()) {
        auto *box = card(QStringLiteral("detailsLoading"));
        auto *v = new QVBoxLayout(box);
        auto *spinner = new QProgressBar;
        // An equal minimum and maximum of 0 makes Qt show a busy indicator instead of a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(140);
        v->addWidget(spinner, 0, Qt::AlignCenter);
        m_layout->addWidget(box);
        return;
    }
    build(state.value());
}

// Appends the sections from top to bottom and relies on sync() having emptied the layout. `d`
// refers to the provider's state and is used only during this call, so whatever must last longer,
// such as the user in the button callbacks, is copied.
void UserDetailsPanel::build(const SuperAdminUserDetails &d) {
    const SuperAdminUserSummary &u = d.summary;
    // Header.
    auto *header = card(QStringLiteral("detailsHeader"));
    auto *h = new QHBoxLayout(header);
    h->addWidget(avatar(u, 64, m_network), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plain(u.name(), "heading", QStringLiteral("detailsName")));
    texts->addWidget(plain(u.email, "muted", QString(), false));
    auto *pills = new QHBoxLayout;
    pills->addWidget(pill(user_read::humanize(u.roleSlug), kAccent));
    pills->addWidget(
        pill(user_read::humanize(u.status), _statusColor(u.status, u.isActive), "detailsStatus"));
    pills->addStretch();
    texts->addLayout(pills);
    h->addLayout(texts, 1);
    m_layout->addWidget(header);

    // Intelligence grid: tiles of 150 px in as many columns as fit.
    auto *grid = new QWidget;
    auto *g = new QHBoxLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    auto *flow = new QGridLayout;
    const struct {
        const char *label;
        int value;
    } tiles[] = {{"Payments", u.paymentCount}, {"Attendance", u.attendanceCount},
                 {"Votes", u.voteCount},       {"Live meetings", u.liveMeetingCount},
                 {"Docs", d.documentCount},    {"Unread", d.unreadNotifications}};
    // The count follows the compact flag given at construction, not the current width. With three
    // columns tile 4 ("Docs") lands in row 1, column 1; with two, in row 2, column 0.
    const int perRow = m_compact ? 2 : 3;
    for (int i = 0; i < 6; ++i) {
        auto *tile = card(QStringLiteral("tile_") + QString::fromLatin1(tiles[i].label));
        tile->setFixedWidth(150);
        auto *t = new QVBoxLayout(tile);
        t->addWidget(plain(QString::number(tiles[i].value), "value", QStringLiteral("tileValue")));
        t->addWidget(plain(QString::fromLatin1(tiles[i].label), "muted"));
        flow->addWidget(tile, i / perRow, i % perRow);
    }
    g->addLayout(flow);
    g->addStretch();
    m_layout->addWidget(grid);

    // Actions.
    m_actions = card(QStringLiteral("actionPanel"));
    // Both the status and the flag must say active. A user with status "active" but a cleared flag
    // can therefore be reactivated, while "Disable" is greyed out because isDisabled() is already
    // true.
    const bool restored = u.status == QLatin1String("active") && u.isActive;
    const struct {
        QString label;
        bool enabled;
        std::function<void()> run;
    } actions[] = {
        {QStringLiteral("Reactivate"), !restored,
         [this, u] {
             // Capturing `u` copies the summary, although `u` is a reference in build(). The
             // returned task is dropped; a QCoro coroutine runs on without it.
             _status(u, QStringLiteral("active"));
         }},
        {QStringLiteral("Suspend"), !u.isSuspended(),
         [this, u] {
             _status(u, QStringLiteral("suspended"));
         }},
        {QStringLiteral("Disable"), !u.isDisabled(),
         [this, u] {
             _status(u, QStringLiteral("disabled"));
         }},
        {QStringLiteral("Review"), !u.isUnderReview(),
         [this, u] {
             _status(u, QStringLiteral("under_review"));
         }},
        {u.isEmailVerified ? QStringLiteral("Unverify") : QStringLiteral("Verify"), true,
         [this, u] {
             // Sends the opposite of the flag as it was when the panel was built, which matches
             // the button's label.
             _verify(u, !u.isEmailVerified);
         }},
        {QStringLiteral("Send notice"), true,
         [this, u] {
             _notice(u);
         }},
    };
    for (const auto &a : actions) {
        auto *b = new QPushButton(a.label);
        b->setObjectName(QStringLiteral("action_") + a.label);
        b->setEnabled(a.enabled);
        b->setProperty("action", true);
        connect(b, &QPushButton::clicked, this, a.run);
        m_actionButtons << b;
    }
    auto *actionsLayout = new QVBoxLayout(m_actions);
    actionsLayout->addWidget(plain(QStringLiteral("Moderation actions"), "bold"));
    m_actionGrid = new QGridLayout;
    actionsLayout->addLayout(m_actionGrid);
    m_actionsPerRow = 0;
    // Needs the grid and the buttons made above. When build() runs from the constructor the panel
    // has not been laid out yet, so this width is provisional and resizeEvent() corrects the
    // columns.
    layoutActions(width() >= 620 ? 3 : 2);
    m_layout->addWidget(m_actions);

    // Association relationship.
    auto *relation = new QWidget;
    auto *r = new QVBoxLayout(relation);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(plain(u.associationName, "semibold", QStringLiteral("relationName")));
    r->addWidget(plain(user_read::humanize(u.roleSlug) + QStringLiteral(" \u2022 ") + u.planName +
                           QStringLiteral(" \u2022 ") + user_read::humanize(u.associationStatus),
                       "muted", QStringLiteral("relationLine")));
    auto *open = new QPushButton(QStringLiteral("Open association center"));
    open->setObjectName(QStringLiteral("openAssociationCenter"));
    // Hidden until the associations center is part of the console.
    open->setVisible(bool(consolePage(2)));
    // The factory is looked up again at the click, and both it and the navigator are tested, so
    // without either the click does nothing.
    connect(open, &QPushButton::clicked, this, [this] {
        const ConsolePageFactory factory = consolePage(2);
        core::AppNavigator *nav = core::AppNavigator::of(this);
        if (factory && nav)
            nav->push(factory());
    });
    r->addWidget(open, 0, Qt::AlignLeft);
    m_layout->addWidget(section(QStringLiteral("Association relationship"), relation));

    // Risk signals.
    auto *risks = new QWidget;
    auto *rv = new QVBoxLayout(risks);
    rv->setContentsMargins(0, 0, 0, 0);
    // Not empty for details made by buildUserDetails(): riskSignals() adds a reassuring line when
    // it finds nothing.
    for (const QString &signal : d.riskSignals) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("riskSignal"));
        auto *rh = new QHBoxLayout(row);
        rh->setContentsMargins(0, 2, 0, 2);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("shield"), kAccent).pixmap(18, 18));
        rh->addWidget(icon, 0, Qt::AlignTop);
        auto *t = new QVBoxLayout;
        t->addWidget(plain(signal, "", QStringLiteral("riskText")));
        t->addWidget(plain(QStringLiteral("Operational monitoring"), "small"));
        rh->addLayout(t, 1);
        rv->addWidget(row);
    }
    m_layout->addWidget(section(QStringLiteral("Risk & abuse signals"), risks));

    // Builds a list of at most `shown` rows, or one muted text named after the rows, such as
    // "activityRowEmpty". The details may hold more than is shown: up to 8 activity lines for 5
    // rows, and up to 10 trail lines for 6.
    const auto history = [](const QList<SuperAdminUserActivity> &entries, int shown,
                            const QString &rowName, const QString &empty) {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        if (entries.isEmpty())
            v->addWidget(plain(empty, "muted", rowName + QStringLiteral("Empty")));
        for (int i = 0; i < entries.size() && i < shown; ++i)
            v->addWidget(historyRow(entries[i], rowName));
        return w;
    };
    m_layout->addWidget(
        section(QStringLiteral("Recent activity"),
                history(d.recentActivity, 5, QStringLiteral("activityRow"),
                        QStringLiteral("No recent activity found for this user."))));
    m_layout->addWidget(
        section(QStringLiteral("Moderation audit trail"),
                history(d.moderationTrail, 6, QStringLiteral("trailRow"),
                        QStringLiteral("No Super Admin moderation action recorded yet."))));
}

// Places the buttons row by row in list order: button 4 goes to row 1, column 1 with three
// columns, and to row 2, column 0 with two.
void UserDetailsPanel::layoutActions(int perRow) {
    m_actionsPerRow = perRow;
    for (int i = 0; i < m_actionButtons.size(); ++i) {
        // Takes the button out of its old cell before it gets a new one; the widget itself stays
        // alive. On the first layout there is nothing to remove.
        m_actionGrid->removeWidget(m_actionButtons[i]);
        m_actionGrid->addWidget(m_actionButtons[i], i / perRow, i % perRow);
    }
}

} // namespace kelmar::super_admin
