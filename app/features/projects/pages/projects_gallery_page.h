// Every active project of the user's association as a grid of tiles, newest first, twelve at a
// time: cover, name, description, status, contributors, progress, likes and comments. A like is
// toggled on the tile. The last state lives in a process-wide cache, shown at once when the
// page opens again and then refreshed quietly.
//
// Object names: "galleryLoading", "galleryError" (with "documentsRetry"), "galleryEmpty",
// "galleryGrid", "galleryTile" (with "galleryTileName", "galleryTileStatus",
// "galleryTileContributors", "galleryTileProgress", "galleryLike", "galleryComments"),
// "galleryLoadingMore", "galleryScroll".
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QGridLayout;
class QNetworkAccessManager;
class QScrollArea;
class QStackedLayout;

namespace kelmar::documents {

// Empties the gallery's process-wide cache (run at sign-out).
void clearProjectsGalleryPageCache();

class ProjectsGalleryPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int threeColumnsWidth = 1200;
    static constexpr int twoColumnsWidth = 800;
    static constexpr int spacing = 16;

    explicit ProjectsGalleryPage(QWidget *parent = nullptr);

    const QJsonArray &projects() const { return m_projects; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }
    int likeCount(const QString &id) const { return m_likesCount.value(id); }
    bool likedByMe(const QString &id) const { return m_userLikes.value(id); }
    int commentCount(const QString &id) const { return m_commentsCount.value(id); }
    int contributorCount(const QString &id) const { return m_contributorCounts.value(id); }
    int columns() const { return m_columnCount; }

    QCoro::Task<> _loadCurrentUser(bool silent = false);
    QCoro::Task<> _loadAssociationId(bool silent);
    QCoro::Task<> _loadProjects(bool nextPage = false, bool showLoader = true);
    QCoro::Task<> _loadMoreProjects();
    QCoro::Task<> _toggleLike(QString projectId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayoutTiles();
    void _onScroll();
    void _applyCachedState();
    void _saveCache();
    void sync();
    QWidget *tile(const QJsonObject &row, int width);

    QJsonArray m_projects;
    QHash<QString, int> m_likesCount;
    QHash<QString, bool> m_userLikes;
    QHash<QString, int> m_commentsCount;
    QHash<QString, int> m_contributorCounts;
    QSet<QString> m_likesRunning;
    bool m_isLoading = true;
    bool m_isLoadingMore = false;
    bool m_hasMore = true;
    bool m_firstPageRunning = false;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    std::optional<QString> m_error;
    int m_columnCount = 0;
    int m_tileWidth = 0;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_more = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace kelmar::documents
