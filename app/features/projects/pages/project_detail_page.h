// One project of the gallery: its cover in a header that shrinks to a bar as the page scrolls,
// its uploader, name, status, facts, description and progress, its contributors, its gallery
// (each picture opens a viewer over the whole window that zooms from 0.5 to 4 times and pans by
// dragging), its likes, and its comments with their likes and a field to write one.
//
// Object names: "ProjectDetailPage" with "detailHeader" (see ProjectCoverHeader),
// "detailUploaderRow" with "detailUploader" ("detailUploaderAvatar", "detailUploaderDate"),
// "detailName", "detailContributors", "detailCompletion", "detailStatus", "detailInfo",
// "detailPicture" (its picture "detailPictureImage"), "detailLike", "detailCommentCount",
// "detailComment" (each with "detailCommentText" and "detailCommentLike"),
// "detailCommentField", "detailCommentSend" (its "detailCommentSending" turning while a comment
// is stored), "detailCommentsLoading", "detailScroll"; the viewer "projectImageViewer". A stored
// comment heads the list and the page glides back to its top.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QLayout;
class QLineEdit;
class QNetworkAccessManager;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelmar {
class BusySpinner;
}

namespace kelmar::documents {

class ProjectCoverHeader;

class ProjectDetailPage final : public QWidget {
    Q_OBJECT
public:
    // How long the page takes back to its top after a comment is stored; 0 jumps at once.
    static inline std::chrono::milliseconds scrollToTopDuration{300};

    ProjectDetailPage(QString projectId, QJsonObject project, QWidget *parent = nullptr);

    int likeCount() const { return m_likeCount; }
    bool isLiked() const { return m_isLiked; }
    int contributorsCount() const { return m_contributors; }
    const QJsonArray &comments() const { return m_comments; }
    int commentLikeCount(const QString &id) const { return m_commentLikes.value(id); }
    bool commentLikedByMe(const QString &id) const { return m_commentLiked.value(id); }
    const QString &currency() const { return m_currency; }
    bool hasCurrentUser() const { return m_userId.has_value(); }

    QCoro::Task<> _loadCurrentUser();
    QCoro::Task<> _loadContributorsCount();
    QCoro::Task<> _loadLikes();
    QCoro::Task<> _loadComments();
    QCoro::Task<> _toggleLike();
    QCoro::Task<> _toggleCommentLike(QString commentId);
    QCoro::Task<> _addComment();
    void _showImageViewer(const QString &imageUrl);

private:
    QCoro::Task<> start();
    void sync();
    void syncComments();
    void scrollToTop();
    QString uploaderName() const;
    QLabel *uploaderAvatar(int side);
    QLayout *uploaderRow();
    void followScroll(int offset);

    QString m_projectId;
    QJsonObject m_project;
    QString m_currency = QStringLiteral("USD");
    std::optional<QString> m_userId;
    QString m_userName;
    QString m_userAvatar;
    int m_likeCount = 0;
    bool m_isLiked = false;
    int m_contributors = 0;
    bool m_likeRunning = false;
    bool m_commentsLoading = true;
    bool m_sending = false;
    QJsonArray m_comments;
    QHash<QString, int> m_commentLikes;
    QHash<QString, bool> m_commentLiked;
    QSet<QString> m_commentLikesRunning;

    QNetworkAccessManager *m_network = nullptr;
    QScrollArea *m_scroll = nullptr;
    ProjectCoverHeader *m_header = nullptr;
    QGraphicsOpacityEffect *m_uploaderFade = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    QVBoxLayout *m_info = nullptr;
    QPushButton *m_like = nullptr;
    QLabel *m_commentCount = nullptr;
    QLabel *m_contributorsLabel = nullptr;
    QVBoxLayout *m_commentList = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_send = nullptr;
    BusySpinner *m_sendSpinner = nullptr;
};

} // namespace kelmar::documents
