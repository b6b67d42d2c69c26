/*
 * Shows the title, the unread badges and the avatar, and keeps them current. The constructor lays
 * out placeholders; start() then launches the read of the user's row and of the unread counts side
 * by side and subscribes to table changes. Results go into member values that sync() puts on
 * screen, and the first-load callback runs once when both reads have ended, failed or not. A table
 * change that concerns the user, or a page that closes with a true result, has the counts read
 * again.
 */
#include "features/dashboards/dashboard_top_bar.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/table_channels.h"
#include "core/navigation/app_navigator.h"
#include "core/services/message_service.h"
#include "core/services/notification_service.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/messaging/pages/messaging_pages.h"
#include "features/profile/pages/profile_page.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QToolButton>

namespace kelmar::dashboards {

using core::AppTheme;
using core::IconStyle;
using core::MaterialIcons;
using core::PostgresChangeEvent;
using core::PostgresChangePayload;

namespace {

// A missing key, a null and a number all give an empty string.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The new row's value, or the old row's when the new row lacks it.
QString changedValue(const PostgresChangePayload &change, const char *key) {
    // The test is for the key, not its value: a null in the new row gives an empty string and does
    // not fall back to the old row. Going through QVariant also turns numeric ids into text, which
    // textOf() does not.
    if (change.newRecord.contains(QLatin1String(key)))
        return change.newRecord.value(QLatin1String(key)).toVariant().toString();
    return change.oldRecord.value(QLatin1String(key)).toVariant().toString();
}

QToolButton *iconButton(const QString &objectName, const QString &icon, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    // The colour is fixed when the button is made, so it takes a new bar to show another theme's
    // colour.
    b->setIcon(
        MaterialIcons::icon(icon, AppTheme::current().palette().onSurface, IconStyle::Outlined));
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(40, 40);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The label lies on the button outside any layout: at x 22 with a width of 18 it ends at the
// button's right edge of 40. Mouse events pass through it, so a click on the badge still presses
// the button. It stays hidden until sync() has a count to show.
QLabel *badge(const QString &objectName, const QString &color, QWidget *button) {
    auto *l = new QLabel(button);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:9px;"
                                    "font-size:10px;font-weight:700;padding:0 4px;")
                         .arg(color));
    l->setMinimumSize(18, 18);
    l->move(22, 0);
    l->hide();
    return l;
}

// The avatar circle: a click pushes the profile page.
class AvatarLabel final : public QLabel {
public:
    // The callback is called without a test for empty, so it must be set.
    AvatarLabel(std::function<void()> onTap, QWidget *parent)
        : QLabel(parent)
        , m_onTap(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Letting go outside the circle cancels the click, as with a button.
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Zero and negative counts give an empty text, which hides the badge; 9 gives "9" and 10 gives
// "9+".
QString DashboardTopBar::badgeText(int count) {
    if (count <= 0)
        return {};
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

// "Mia" and "Berg" give "MB", and "Berg" alone gives "B". With both names empty the current
// initials stay, so a row without names does not wipe the placeholder.
QString DashboardTopBar::initialsFrom(const QString &firstName, const QString &lastName,
                                      const QString &current) {
    if (!firstName.isEmpty() && !lastName.isEmpty())
        return (firstName.left(1) + lastName.left(1)).toUpper();
    if (!firstName.isEmpty())
        return firstName.left(1).toUpper();
    if (!lastName.isEmpty())
        return lastName.left(1).toUpper();
    return current;
}

// Decides whether a change can alter this user's unread counts. A new message counts for its
// receiver, not its sender, while an updated conversation counts for both members. Deletions and
// other tables give false.
bool DashboardTopBar::changeConcernsUser(const PostgresChangePayload &change,
                                         const QString &userId) {
    if (change.table == QLatin1String("notifications")) {
        if (change.eventType == PostgresChangeEvent::Insert)
            return textOf(change.newRecord, "user_id") == userId;
        // An update may carry the user id in the old row alone, hence changedValue(); an insert
        // has just the new row to look at.
        return change.eventType == PostgresChangeEvent::Update &&
               changedValue(change, "user_id") == userId;
    }
    if (change.table == QLatin1String("messages"))
        return change.eventType == PostgresChangeEvent::Insert &&
               textOf(change.newRecord, "receiver_id") == userId;
    if (change.table == QLatin1String("conversations"))
        return change.eventType == PostgresChangeEvent::Update &&
               (changedValue(change, "user_one_id") == userId ||
                changedValue(change, "user_two_id") == userId);
    return false;
}

// Loads nothing: until start() or applyValues() is called the bar shows the placeholder initials
// and no badges.
DashboardTopBar::DashboardTopBar(QString title, QString placeholderInitials, bool isMobile,
                                 std::function<void()> onMenuPressed,
                                 std::function<void()> onInitialDataLoaded, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_initials(std::move(placeholderInitials))
    , m_onInitialDataLoaded(std::move(onInitialDataLoaded)) {
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(kHeight);
    const auto &palette = AppTheme::current().palette();
    // A QWidget subclass does not draw its style sheet's border without this attribute. The
    // #TopBar selector below matches the object name set above and keeps the border off the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#TopBar{border-bottom:1px solid %1;}").arg(palette.divider.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(isMobile ? 8 : 24, 0, isMobile ? 12 : 24, 0);
    row->setSpacing(8);
    // The menu button needs both the narrow layout and a handler; the wide layout passes an empty
    // one.
    if (isMobile && onMenuPressed) {
        auto *menu = iconButton(QStringLiteral("topBarMenu"), QStringLiteral("menu"), this);
        connect(menu, &QToolButton::clicked, this, std::move(onMenuPressed));
        row->addWidget(menu);
    }
    auto *label = new QLabel(m_title, this);
    // Keeps a title that contains markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("topBarTitle"));
    label->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:700;").arg(isMobile ? 20 : 24));
    row->addWidget(label, 1);

    QPointer<DashboardTopBar> self(this);
    auto *notifications =
        iconButton(QStringLiteral("notificationsButton"), QStringLiteral("notifications"), this);
    m_notificationsBadge =
        badge(QStringLiteral("notificationsBadge"), QStringLiteral("#EF4444"), notifications);
    connect(notifications, &QToolButton::clicked, this, [self] {
        if (self) {
            auto open = self->openPage(new messaging::NotificationsPage);
            Q_UNUSED(open);
        }
    });
    row->addWidget(notifications);
    auto *messages = iconButton(QStringLiteral("messagesButton"), QStringLiteral("message"), this);
    m_messagesBadge = badge(QStringLiteral("messagesBadge"), QStringLiteral("#7C3AED"), messages);
    connect(messages, &QToolButton::clicked, this, [self] {
        if (self) {
            auto open = self->openPage(new messaging::MessagesPage);
            Q_UNUSED(open);
        }
    });
    row->addWidget(messages);
    m_avatar = new AvatarLabel(
        [self] {
            if (!self)
                return;
            if (auto *nav = core::AppNavigator::of(self))
                nav->push(new profile::ProfilePage);
        },
        this);
    m_avatar->setObjectName(QStringLiteral("topBarAvatar"));
    // Half of 36 is the 18 px corner radius below, which makes the label a full circle.
    m_avatar->setFixedSize(36, 36);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->setStyleSheet(QStringLiteral(
        "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #7C3AED,stop:1 #C4A1FF);"
        "border-radius:18px;color:white;font-size:14px;font-weight:600;"));
    row->addWidget(m_avatar);
    // Puts the placeholder initials on the avatar and keeps both badges hidden while the counts
    // are zero.
    sync();
}

// Ends the subscriptions together with the bar. The channel names are constants, so a replacement
// bar asks for channels of the same names.
DashboardTopBar::~DashboardTopBar() {
    core::closeChannel(m_notificationsChannel);
    core::closeChannel(m_messagesChannel);
}

// The two reads may end in either order; _notifyInitialDataLoadedIfReady() joins them. Neither
// task is awaited, so this returns while they are still under way.
void DashboardTopBar::start() {
    auto user = _loadUserData();
    Q_UNUSED(user);
    auto counts = _loadUnreadCounts();
    Q_UNUSED(counts);
    _setupRealtimeSubscriptions();
}

// Replaces all four values in one go. It leaves the loaded flags alone, so values set here do not
// count as the first load.
void DashboardTopBar::applyValues(const QString &initials, std::optional<QString> avatarUrl,
                                  int notifications, int messages) {
    m_initials = initials;
    m_avatarUrl = std::move(avatarUrl);
    m_unreadNotifications = notifications;
    m_unreadMessages = messages;
    sync();
}

void DashboardTopBar::sync() {
    const QString n = badgeText(m_unreadNotifications);
    m_notificationsBadge->setText(n);
    m_notificationsBadge->setVisible(!n.isEmpty());
    m_notificationsBadge->adjustSize();
    const QString m = badgeText(m_unreadMessages);
    m_messagesBadge->setText(m);
    m_messagesBadge->setVisible(!m.isEmpty());
    m_messagesBadge->adjustSize();
    const QString address = m_avatarUrl.value_or(QString());
    // With an unchanged address the avatar is left alone, so a new count does not load the picture
    // again. Without an address the circle is redrawn each time, which lets changed initials
    // appear.
    if (address != m_shownAvatar || address.isEmpty()) {
        m_shownAvatar = address;
        m_avatar->setPixmap(QPixmap());
        // The initials stand in the circle while the picture is being loaded.
        m_avatar->setText(m_initials);
        if (!address.isEmpty()) {
            if (!m_network)
                m_network = new QNetworkAccessManager(this);
            auto load = NetworkImage::load(m_avatar, address, 18, m_network);
            Q_UNUSED(load);
        }
    }
}

QCoro::Task<> DashboardTopBar::_loadUserData() {
    QPointer<DashboardTopBar> self(this);
    try {
        const auto me = service_support::signedInUserId(nullptr);
        if (me) {
            auto readOwnUserRowTask =
                core::readOwnUserRow(core::BackendClient::instance(), *me,
                                     QStringLiteral("first_name, last_name, avatar_url"));
            const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
            // Without a row the present name and picture stay. The bar may also have been deleted
            // during the wait, so members are reached through `self` from here on.
            if (row && self) {
                const QJsonValue avatar = row->value(QLatin1String("avatar_url"));
                // An address that is not a string, a null for example, clears the picture and
                // brings the initials back.
                self->m_avatarUrl =
                    avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt;
                self->m_initials = initialsFrom(textOf(*row, "first_name"),
                                                textOf(*row, "last_name"), self->m_initials);
                // Makes the comparison in sync() fail, so the picture is loaded again even when
                // its address is the same as before.
                self->m_shownAvatar = QStringLiteral("\x01"); // redraw the circle
                self->sync();
                self->_saveCache();
            }
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user data: "),
                                      std::current_exception());
    }
    if (self) {
        // Reached after a failure and when nobody is signed in as well; otherwise the shell would
        // wait for "topbar" until its time-out.
        self->m_userDataLoaded = true;
        self->_notifyInitialDataLoadedIfReady();
    }
}

QCoro::Task<> DashboardTopBar::_loadUnreadCounts() {
    QPointer<DashboardTopBar> self(this);
    try {
        // Both counts are asked at once.
        QCoro::Task<int> notifications = NotificationService::instance().getUnreadCount();
        QCoro::Task<int> messages = MessageService::instance().getTotalUnreadCount();
        // Both requests are under way by now, so the wait is that of the slower one: 2 s and 3 s
        // take 3 s, not 5. If either fails, both old counts stay.
        const int n = co_await notifications;
        const int m = co_await messages;
        if (self) {
            self->m_unreadNotifications = n;
            self->m_unreadMessages = m;
            self->sync();
            self->_saveCache();
        }
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading unread counts: "),
                                      std::current_exception());
    }
    if (self) {
        // Set after a failure too. Later reloads set it again, which has no effect once the first
        // load is reported.
        self->m_countsLoaded = true;
        self->_notifyInitialDataLoadedIfReady();
    }
}

void DashboardTopBar::_notifyInitialDataLoadedIfReady() {
    if (m_initialDataReported || !m_userDataLoaded || !m_countsLoaded)
        return;
    // Set before the callback runs, so a call that comes back here through it cannot report twice.
    m_initialDataReported = true;
    if (m_onInitialDataLoaded)
        m_onInitialDataLoaded();
}

void DashboardTopBar::_setupRealtimeSubscriptions() {
    const auto me = service_support::signedInUserId(nullptr);
    if (!me)
        return;
    auto &client = core::BackendClient::instance();
    QPointer<DashboardTopBar> self(this);
    // Copied into the handler, which goes on comparing with the user who was signed in when the
    // subscription was made.
    const QString userId = *me;
    // An event is just the cue to read the counts again. Nothing is added to the old numbers, so a
    // repeated event cannot make them drift.
    auto onChange = [self, userId](const PostgresChangePayload &change) {
        if (self && changeConcernsUser(change, userId)) {
            auto reload = self->_loadUnreadCounts();
            Q_UNUSED(reload);
        }
    };
    const QString schema = QStringLiteral("public");
    m_notificationsChannel = client.channel(QString::fromLatin1(kNotificationsChannel));
    m_notificationsChannel
        ->onPostgresChanges(PostgresChangeEvent::Insert, schema, QStringLiteral("notifications"),
                            onChange)
        .onPostgresChanges(PostgresChangeEvent::Update, schema, QStringLiteral("notifications"),
                           onChange)
        .subscribe();
    // Conversations share this channel with messages, and both lead to the same handler, which
    // reads both counts.
    m_messagesChannel = client.channel(QString::fromLatin1(kMessagesChannel));
    m_messagesChannel
        ->onPostgresChanges(PostgresChangeEvent::Insert, schema, QStringLiteral("messages"),
                            onChange)
        .onPostgresChanges(PostgresChangeEvent::Update, schema, QStringLiteral("conversations"),
                           onChange)
        .subscribe();
}

// Takes charge of `page`: it goes to the navigator, or is deleted here when there is none.
QCoro::Task<> DashboardTopBar::openPage(QWidget *page) {
    QPointer<DashboardTopBar> self(this);
    auto *nav = core::AppNavigator::of(this);
    if (!nav) {
        delete page;
        co_return;
    }
    QCoro::Task<QVariant> pushed = nav->push(page);
    // Resumes when the pushed page delivers its result. By then the bar may have been replaced,
    // for instance by a refresh, hence the test of `self`. An empty result converts to false and
    // leaves the counts unread.
    const QVariant result = co_await pushed;
    if (self && result.toBool()) {
        auto reload = self->_loadUnreadCounts();
        Q_UNUSED(reload);
    }
}

} // namespace kelmar::dashboards
