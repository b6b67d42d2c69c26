// The head of a dashboard's content column: the role's title, the notifications and messages
// buttons with live unread badges, and the signed-in user's avatar (image or initials), which
// opens the profile. It tells its dashboard once that both its first user-data load and its
// first count load have ended, whatever their outcome. Each role's `TopBar` is this bar with its
// title and placeholder; the member's also keeps a per-user cache.
//
// Object names: "topBarTitle", "topBarMenu", "notificationsButton" / "notificationsBadge",
// "messagesButton" / "messagesBadge", "topBarAvatar".
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QToolButton;

namespace kelmar {

namespace core {
class RealtimeChannel;
struct PostgresChangePayload;
} // namespace core

namespace dashboards {

class DashboardTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr auto kNotificationsChannel = "notifications_changes";
    static constexpr auto kMessagesChannel = "messages_count_changes";

    // "" for 0 or less, the digit up to 9, "9+" from 10.
    static QString badgeText(int count);
    // Both first letters upper-cased, else the one present, else `current`.
    static QString initialsFrom(const QString &firstName, const QString &lastName,
                                const QString &current);
    // Whether a change of `notifications`, `messages` or `conversations` concerns `userId`.
    static bool changeConcernsUser(const core::PostgresChangePayload &change,
                                   const QString &userId);

    ~DashboardTopBar() override;

    QString title() const { return m_title; }
    QString initials() const { return m_initials; }
    std::optional<QString> avatarUrl() const { return m_avatarUrl; }
    int unreadNotifications() const { return m_unreadNotifications; }
    int unreadMessages() const { return m_unreadMessages; }
    bool hasReported() const { return m_initialDataReported; }

    QCoro::Task<> _loadUserData();
    QCoro::Task<> _loadUnreadCounts();

protected:
    DashboardTopBar(QString title, QString placeholderInitials, bool isMobile,
                    std::function<void()> onMenuPressed, std::function<void()> onInitialDataLoaded,
                    QWidget *parent);
    // Starts the loads and the channels; the roles call it once their own start is done.
    void start();
    void applyValues(const QString &initials, std::optional<QString> avatarUrl, int notifications,
                     int messages);
    // The member's bar saves its cache here after each load.
    virtual void _saveCache() {}

private:
    void _setupRealtimeSubscriptions();
    void _notifyInitialDataLoadedIfReady();
    void sync();
    QCoro::Task<> openPage(QWidget *page);

    QString m_title;
    QString m_initials;
    std::optional<QString> m_avatarUrl;
    int m_unreadNotifications = 0;
    int m_unreadMessages = 0;
    bool m_userDataLoaded = false;
    bool m_countsLoaded = false;
    bool m_initialDataReported = false;
    std::function<void()> m_onInitialDataLoaded;
    QPointer<core::RealtimeChannel> m_notificationsChannel;
    QPointer<core::RealtimeChannel> m_messagesChannel;
    QString m_shownAvatar;

    QLabel *m_notificationsBadge;
    QLabel *m_messagesBadge;
    QLabel *m_avatar;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace dashboards
} // namespace kelmar
