// The read-only profile of one association, opened from the association header card: banner,
// avatar, name, type, mission, location, year of establishment, active member count, website
// and e-mail links, the About/Mission/Vision texts, the newest projects and the leaders. A
// process-wide cache keyed by association id shows a page opened again at once and refreshes it
// silently. (The join pages have an unrelated profile page of the same class name in their own
// namespace.)
//
// Object names used by tests: "loadingPanel", "errorPanel" (text "errorText", button
// "retryButton"), "profileContent", "profileName", "headerTitle", "typePill", "tagline",
// "locationItem", "establishedItem", "membersItem", "websiteLink", "emailLink", "aboutText",
// "missionText", "visionText", "projectsHeading", "viewAllProjects", "projectCard",
// "leaderRow" (with "leaderInitial", "leaderName", "leaderRole").
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace associations {

// Empties the profile page cache (sign-out, account deletion).
void clearAssociationProfilePageCache();

class AssociationProfilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowBreakpoint = 600;
    static constexpr int fadeMs = 800;

    // Builds the projects gallery that "View all projects →" pushes; the projects feature
    // installs it, without one the button does nothing.
    static std::function<QWidget *()> &projectsGalleryFactory();

    AssociationProfilePage(QString associationId, core::BackendClient *client = nullptr,
                           QWidget *parent = nullptr);
    ~AssociationProfilePage() override;

    const QString &associationId() const { return m_associationId; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> error() const { return m_error; }
    int memberCount() const { return m_memberCount; }
    const QJsonObject &association() const { return m_association; }
    const QJsonArray &projects() const { return m_projects; }
    const QJsonArray &leaders() const { return m_leaders; }
    // The body's opacity: 1 once the fade has run or the content came from the cache.
    qreal contentOpacity() const { return m_opacity; }
    qreal scrollOffset() const { return m_scrollOffset; }

    QCoro::Task<> _loadAssociationData(bool showLoading);

    // The header's collapse factor for a scroll offset: 0 up to 400, 1 from 440, linear between.
    static qreal collapseFactor(qreal scrollOffset);
    static QString _formatRole(const QString &roleSlug);
    // Opens an address when the platform can; the page passes only the safe links.
    static void _launchUrl(const std::optional<QUrl> &address);

private:
    void _saveCache();
    void _applyCachedState(const QJsonObject &entry);
    void refresh();
    void rebuildContent();
    void applyScroll();
    void startFade();
    core::BackendClient &backend() const;

    QString m_associationId;
    core::BackendClient *m_client;
    QJsonObject m_association;
    QJsonArray m_projects;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    int m_memberCount = 0;
    QJsonArray m_leaders;
    bool m_fadeStarted = false;
    qreal m_opacity = 0.0;
    qreal m_scrollOffset = 0.0;

    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_bigName = nullptr;
};

} // namespace associations
} // namespace kelmar
