// The community face of one member of the signed-in user's association: cover, avatar, name and
// role, the member's recent posts, their photos and an About section. Others may open a chat with
// the member or block them; on their own profile members write posts and edit their community
// profile (a text about themselves, whether city and country show, a cover image). The last
// state loaded for the same viewer and member shows at once for 25 minutes while a silent
// refresh runs.
#pragma once

#include "features/community/models/community_models.h"
#include "features/community/services/community_service.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace kelmar::community {

class CommunityProfilePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int bioLimit = 500;
    static constexpr int wideTimelineWidth = 720;
    static constexpr int cacheMinutes = 25;

    explicit CommunityProfilePage(QString userId, QWidget *parent = nullptr);
    ~CommunityProfilePage() override;

    QCoro::Task<> _load(bool showSpinner);
    QCoro::Task<> _toggleBlock();
    QCoro::Task<> _editProfile();
    void _openChat();
    void _applyPostChange(std::optional<CommunityPost> updated, std::optional<QString> removedId);

    const QString &userId() const { return m_userId; }
    bool isLoading() const { return m_loading; }
    bool isSelf() const;
    bool isBlocked() const { return m_blocked; }
    bool chatAllowed() const { return m_chatAllowed; }
    bool viewerIsAdmin() const { return m_viewerIsAdmin; }
    const std::optional<QJsonObject> &user() const { return m_user; }
    const std::optional<QJsonObject> &profile() const { return m_profile; }
    const QList<CommunityPost> &posts() const { return m_posts; }
    const std::optional<QString> &error() const { return m_error; }
    QString displayName() const;
    // The location line of the About tab; empty when hidden or unknown.
    QString locationText() const;
    QList<CommunityMedia> photos() const;
    void selectTab(int index);

    static void clearCache();

private:
    void writeCache();
    void sync();
    QWidget *buildHeader();
    QWidget *buildTimeline();
    QWidget *buildAbout();
    QWidget *buildPhotos();
    void snack(const QString &text);

    QString m_userId;
    std::shared_ptr<CommunityService> m_service;
    std::optional<QJsonObject> m_user;
    std::optional<QJsonObject> m_profile;
    QList<CommunityPost> m_posts;
    bool m_loading = true;
    bool m_chatAllowed = false;
    bool m_blocked = false;
    bool m_viewerIsAdmin = false;
    std::optional<QString> m_coverUrl;
    std::optional<QString> m_error;
    int m_tab = 0;

    QVBoxLayout *m_root = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace kelmar::community
