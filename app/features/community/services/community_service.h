// The community's backend access: the merged timeline of an association (its members' posts and
// the platform broadcasts delivered to it) a page at a time, post completion (signed images,
// counts, the caller's reaction, the original of a share), image storage, comments, the member
// rail's list, the administrator test, whether direct chat with a member is allowed, blocks, and
// every community procedure. Holds only the client;
// nothing is cached, and every failure passes to the caller unchanged.
#pragma once

#include "features/community/models/community_models.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::community {

// Where a next page starts: after this entry, by time and then id.
struct TimelineCursor {
    QString createdAtText;
    QDateTime createdAt;
    QString id;

    static TimelineCursor after(const CommunityPost &post) {
        return {post.createdAtText, post.createdAt, post.id};
    }
};

class CommunityService {
public:
    static constexpr int pageSize = 15;
    static constexpr int signedUrlSeconds = 1800;
    static constexpr qint64 maxImageBytes = 10485760;
    static constexpr int broadcastFeedLimit = 50;
    static constexpr int memberRailLimit = 80;
    static inline const QString mediaBucket = QStringLiteral("community-media");
    static inline const QString broadcastBucket = QStringLiteral("platform-broadcast-media");
    static inline const QString publisherId = QStringLiteral("platform-kelmar");

    // Over `client`, else the process-wide one.
    explicit CommunityService(core::BackendClient *client = nullptr);

    // The signed-in user's id; empty when nobody is signed in.
    QString currentUserId() const;

    QCoro::Task<std::optional<QString>> signedUrl(std::optional<QString> path) const;
    QCoro::Task<bool> isAssociationAdmin() const;
    // Whether the signed-in user may send direct messages to `targetUserId`. Throws on failure.
    QCoro::Task<bool> chatAllowed(QString targetUserId) const;
    // Blocks (true) or unblocks the member. Throws on failure.
    QCoro::Task<bool> setBlock(QString targetUserId, bool blocked) const;

    // The newest page, or the page after `after`: the 15 newest live posts older than it (the
    // member's only with `profileUserId`), and without a member the broadcast entries that fall
    // among them, newest first.
    QCoro::Task<CommunityPage>
    loadTimeline(std::optional<TimelineCursor> after = std::nullopt,
                 std::optional<QString> profileUserId = std::nullopt) const;
    QCoro::Task<QList<CommunityMemberPresence>> loadAssociationMembers() const;

    QCoro::Task<QString> uploadImage(QByteArray bytes, QString extension,
                                     QString contentType) const;
    QCoro::Task<> deleteUploads(QStringList paths) const;

    QCoro::Task<QString> createPost(QString body, QList<CommunityUpload> uploads) const;
    QCoro::Task<std::optional<CommunityPost>> getPost(QString postId) const;
    QCoro::Task<QString> sharePost(QString originalPostId, QString body) const;
    QCoro::Task<QString> sharePlatformBroadcast(QString deliveryId, QString body) const;
    QCoro::Task<bool> toggleReaction(QString postId) const;
    QCoro::Task<bool> togglePlatformReaction(QString deliveryId) const;
    QCoro::Task<> updatePost(QString postId, QString body) const;
    QCoro::Task<> deletePost(QString postId) const;

    QCoro::Task<QList<CommunityComment>> loadComments(QString postId) const;
    QCoro::Task<QList<CommunityComment>> loadPlatformComments(QString deliveryId) const;
    QCoro::Task<QString> addComment(QString postId, QString body,
                                    std::optional<QString> parentCommentId) const;
    QCoro::Task<QString> addPlatformComment(QString deliveryId, QString body,
                                            std::optional<QString> parentCommentId) const;

    QCoro::Task<> updateMyProfile(QString bio, std::optional<QString> coverImagePath,
                                  bool showLocation) const;

    // The extension as stored: lower case, letters and digits only.
    static QString normaliseExtension(const QString &extension);
    // Hydrates rows as the timeline reads them (exposed for the benchmark and tests).
    QCoro::Task<QList<CommunityPost>> _hydratePosts(QJsonArray rows) const;

    core::BackendClient &client() const;

private:
    QCoro::Task<QJsonValue> callRpc(QString name, QJsonObject args) const;
    QCoro::Task<CommunityMembership> _myMembership() const;
    QCoro::Task<QList<CommunityPost>> _loadPlatformBroadcasts() const;
    QCoro::Task<QHash<QString, QString>> _signedUrls(QString bucket, QStringList paths) const;
    QCoro::Task<QList<CommunityPost>>
    _hydratePostsShallow(QJsonArray rows, QHash<QString, QString> signedMap,
                         QHash<QString, QJsonArray> mediaByPost) const;

    core::BackendClient *m_client;
};

// Whether entry `a` comes before `b` in a timeline: newer first, then the greater id.
bool timelineBefore(const QDateTime &aTime, const QString &aId, const QDateTime &bTime,
                    const QString &bId);

} // namespace kelmar::community
